// The generated host data: its accounting invariants on both engines, the closings the
// demo promises (passing the closing's own rules), determinism across engines, sizes,
// and the korvo-host init command.
#include "closing/closingrules.h"
#include "db/dataset.h"
#include "db/query.h"
#include "hostdb/generator.h"
#include "hostdb/generator_support.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using db::Query;

namespace {

hostdb::GeneratorOptions tiny(quint32 seed = 1)
{
    hostdb::GeneratorOptions o = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    o.seed = seed;
    o.createSchema = true;
    return o;
}

qint64 scalar(db::Connection& c, const QString& sql)
{
    return Query(c, sql).scalar().toLongLong();
}

// Amount column as whole cents, the same on both engines.
QString cents(const QString& column) { return QStringLiteral("CAST(ROUND(%1 * 100) AS BIGINT)").arg(column); }

// A row of a query as text: dates in ISO form, everything else as its text.
QString rowText(const Query& q)
{
    QStringList parts;
    for (int i = 0; i < q.columnCount(); ++i) {
        const QVariant v = q.value(i);
        if (v.isNull()) parts << QString();
        else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) parts << db::toDate(v).toString(Qt::ISODate);
        else parts << v.toString();
    }
    return parts.join(u'|');
}

std::vector<QString> rows(db::Connection& c, const QString& sql)
{
    Query q(c, sql);
    q.open();
    std::vector<QString> out;
    while (q.next()) out.push_back(rowText(q));
    return out;
}

bool validCnpj(const QString& text)
{
    QString d;
    for (QChar ch : text)
        if (ch.isDigit()) d += ch;
    if (d.size() != 14) return false;
    // Each check digit: weights 2..9 cycling from the right over the digits before it.
    for (int n = 12; n <= 13; ++n) {
        int sum = 0, weight = 2;
        for (int i = n - 1; i >= 0; --i) {
            sum += d[i].digitValue() * weight;
            weight = weight == 9 ? 2 : weight + 1;
        }
        const int digit = sum % 11 < 2 ? 0 : 11 - sum % 11;
        if (d[n].digitValue() != digit) return false;
    }
    return true;
}

class GeneratorTest : public testdb::EngineTest {};

TEST_P(GeneratorTest, DailyTotalsEqualItemSumsAndEveryEntryBalances)
{
    db::Connection& c = connection();
    const hostdb::GeneratedSummary s = hostdb::generate(c, tiny());
    ASSERT_GT(s.items, 2000);

    const auto fromItems = rows(c, QStringLiteral(
        "SELECT I.CODIGO_CONTA_CONTABIL, L.DATA, COALESCE(I.ID_FILIAL, 0),"
        "       SUM(CASE WHEN I.TIPO = 'D' THEN %1 ELSE 0 END), SUM(CASE WHEN I.TIPO = 'C' THEN %1 ELSE 0 END)"
        "  FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I"
        "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL"
        " GROUP BY I.CODIGO_CONTA_CONTABIL, L.DATA, COALESCE(I.ID_FILIAL, 0)"
        " ORDER BY 1, 2, 3").arg(cents(QStringLiteral("I.VALOR"))));
    const auto daily = rows(c, QStringLiteral(
        "SELECT CODIGO_CONTA_CONTABIL, DATA, COALESCE(ID_FILIAL, 0), %1, %2 FROM KORVO_FIS.SALDO_CONTA ORDER BY 1, 2, 3")
        .arg(cents(QStringLiteral("TOTAL_DEBITO")), cents(QStringLiteral("TOTAL_CREDITO"))));
    EXPECT_EQ(static_cast<qint64>(daily.size()), s.dailyTotals);
    EXPECT_TRUE(fromItems == daily) << "daily totals differ from the entry items";

    // Debits equal credits and the entry's VALOR, in every entry and in every branch of it.
    EXPECT_EQ(scalar(c, QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT L.ID_LANCAMENTO_CONTABIL FROM KORVO_FIS.LANCAMENTO_CONTABIL L"
        "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL"
        " GROUP BY L.ID_LANCAMENTO_CONTABIL, L.VALOR"
        " HAVING SUM(CASE WHEN I.TIPO = 'D' THEN %1 ELSE -%1 END) <> 0"
        "     OR SUM(CASE WHEN I.TIPO = 'D' THEN %1 ELSE 0 END) <> %2) X")
        .arg(cents(QStringLiteral("I.VALOR")), cents(QStringLiteral("L.VALOR")))), 0);
    EXPECT_EQ(scalar(c, QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT I.ID_LANCAMENTO_CONTABIL FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I"
        " GROUP BY I.ID_LANCAMENTO_CONTABIL, COALESCE(I.ID_FILIAL, 0)"
        " HAVING SUM(CASE WHEN I.TIPO = 'D' THEN %1 ELSE -%1 END) <> 0) X").arg(cents(QStringLiteral("I.VALOR")))), 0);
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL WHERE VALOR <= 0")), 0);
    // Items only on active leaf accounts of the entry's own company.
    EXPECT_EQ(scalar(c, QStringLiteral(
        "SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I"
        "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL"
        "  JOIN KORVO_FIS.CONTA_CONTABIL A ON A.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL"
        " WHERE A.CODIGO_EMPRESA <> L.CODIGO_EMPRESA OR A.ATIVA <> 1"
        "    OR EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F WHERE F.SEQUENCIAL_PAI = A.CODIGO_CONTA_CONTABIL)")), 0);
    if (c.engine() == db::Engine::SQLite) {
        EXPECT_TRUE(rows(c, QStringLiteral("PRAGMA KORVO_FIS.foreign_key_check")).empty());
    }
}

TEST_P(GeneratorTest, ClosingEntriesBringResultAccountsToZeroOnEveryYearEnd)
{
    db::Connection& c = connection();
    hostdb::generate(c, tiny());
    Query ends(c, QStringLiteral("SELECT C.CODIGO_EMPRESA, E.DATA_BASE FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E"
                                 "  JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO"
                                 " WHERE E.DATA_CANCELAMENTO IS NULL ORDER BY 1, 2"));
    ends.open();
    std::vector<std::pair<qint64, QDate>> closings;
    while (ends.next()) closings.emplace_back(ends.integer(0), ends.date(1));
    ends.close();
    ASSERT_GE(closings.size(), 7u * 2);
    int withEntries = 0;
    for (const auto& [company, date] : closings) {
        Query open(c, QStringList{
            "SELECT COUNT(*) FROM (SELECT S.CODIGO_CONTA_CONTABIL FROM KORVO_FIS.SALDO_CONTA S",
            "  JOIN KORVO_FIS.CONTA_CONTABIL A ON A.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
            " WHERE A.CODIGO_EMPRESA = :e AND A.GRUPO_CONTAS = 4 AND S.DATA <= :d",
            " GROUP BY S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0)",
            " HAVING SUM(" + cents("S.TOTAL_DEBITO") + " - " + cents("S.TOTAL_CREDITO") + ") <> 0) X"});
        open.bind("e", company).bind("d", date);
        EXPECT_EQ(open.scalar().toLongLong(), 0) << "company " << company << " on " << date.toString(Qt::ISODate).toStdString();
        Query closing(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = :e "
                                        "AND DATA = :d AND ORIGEM = 9"));
        closing.bind("e", company).bind("d", date);
        if (closing.scalar().toLongLong() > 0) ++withEntries;
        // Results between two closings really were there to close.
        if (date.year() == 2022 && date.month() == 12) {
            EXPECT_GT(closing.scalar().toLongLong(), 0) << company;
        }
    }
    EXPECT_GE(withEntries, 7 * 2);
}

TEST_P(GeneratorTest, DemoClosingsCoverEveryFormAndPassTheClosingChecks)
{
    db::Connection& c = connection();
    const hostdb::GeneratedSummary s = hostdb::generate(c, tiny());
    Query q(c, QStringLiteral(
        "SELECT A.ID_APURACAO_CONTABIL, E.FORMA_ESCRITURACAO_SPED, A.DATA_INICIAL, A.DATA_FINAL, A.DATA_FECHAMENTO,"
        "       A.USUARIO_FECHAMENTO, A.ECF_FORMA_APURACAO, A.ECF_FORMA_TRIB_PER, A.ECF_MES_BAL_RED,"
        "       A.ECF_CONTADOR_RESP_LEGAL, A.ECF_PROCURADOR_RESP_LEGAL, A.ECF_CONTADOR_COD_QUALIF, A.ECF_CONTADOR_CRC,"
        "       A.ECF_CONTADOR_CRC_UF, A.ECF_CONTADOR_CRC_DATA, A.ESCRITURACAO_CONSOLIDADA, A.ECD_FINALIDADE_ESCRITURACAO,"
        "       (SELECT V.CODIGO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO V WHERE V.ID_ECF_COD_QUALIFICACAO = A.ID_ECF_COD_QUALIFICACAO),"
        "       (SELECT V.CODIGO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO V WHERE V.ID_ECF_COD_QUALIFICACAO = A.ID_ECF_PROC_COD_QUALIFICACAO),"
        "       A.ECF_PROCURADOR_COD_QUALIF"
        "  FROM KORVO_FIS.APURACAO_CONTABIL A JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = A.CODIGO_EMPRESA"
        " ORDER BY A.ID_APURACAO_CONTABIL"));
    q.open();
    std::set<QString> closedForms, openForms, assessments;
    int consolidated = 0;
    while (q.next()) {
        const QString form = q.text(1);
        const bool closed = !q.isNull(4) && !q.isNull(5);
        SCOPED_TRACE("closing " + q.text(0).toStdString());
        if (closed) {
            EXPECT_EQ(q.date(2), QDate(2022, 1, 1));
            EXPECT_EQ(hostdb::versaoEcd(q.date(2)), "9.00");
            EXPECT_EQ(hostdb::versaoEcf(q.date(2), 0), "0009");
            closedForms.insert(form);
            assessments.insert(q.text(6));
            consolidated += q.integer(15) == 1;
        } else {
            EXPECT_EQ(q.date(2), QDate(2023, 1, 1));
            openForms.insert(form);
        }
        EXPECT_EQ(q.date(3), QDate(q.date(2).year(), 12, 31));
        // What the closing's save requires before it can be closed.
        const QString assessment = q.text(6), perTax = q.text(7), monthly = q.text(8);
        if (assessment == QLatin1String("A")) {
            EXPECT_FALSE(monthly.isEmpty());
            const bool real = QStringLiteral("|R|E|").contains(perTax);
            EXPECT_TRUE(real ? QStringLiteral("|0|E|B|").contains(monthly) : monthly == QLatin1String("0"));
        } else {
            EXPECT_EQ(assessment, "T");
            EXPECT_TRUE(monthly.isEmpty());
        }
        EXPECT_TRUE(q.text(9) == QLatin1String("S") || q.text(10) == QLatin1String("S"));
        EXPECT_EQ(q.integer(11), 900);
        EXPECT_FALSE(q.text(12).isEmpty() || q.text(13).isEmpty() || q.isNull(14));
        EXPECT_EQ(q.integer(16), 0);
        EXPECT_EQ(q.integer(17), q.integer(11));  // the chosen qualification row is the stored code's
        EXPECT_EQ(q.integer(18), q.integer(19));
    }
    const std::set<QString> forms{"G", "R", "A", "B", "Z"};
    EXPECT_EQ(closedForms, forms);
    EXPECT_EQ(openForms, forms);
    EXPECT_EQ(assessments, (std::set<QString>{"A", "T"}));
    EXPECT_EQ(consolidated, 1);
    EXPECT_EQ(s.closings.size(), 10);

    // Identity the files read: postal code with its city's IBGE code, a valid CNPJ,
    // state, registry, and the accountant of each fiscal year.
    Query e(c, QStringLiteral("SELECT E.CODIGO_EMPRESA, E.CGC, E.UF, C.CODIGO_MUNICIPIO_IBGE, C.UF, E.NUMERO_REGISTRO,"
                              "       E.NATUREZA_ESTABELECIMENTO, E.DATA_REGISTRO, E.FORMA_ESCRITURACAO_SPED"
                              "  FROM KORVO_FIS.EMPRESA E"
                              "  LEFT JOIN KORVO_FIN.CEP P ON P.CEP = E.CEP"
                              "  LEFT JOIN KORVO_FIN.CIDADE C ON C.ID_CIDADE = P.CODIGO_CIDADE"));
    e.open();
    int companies = 0;
    while (e.next()) {
        ++companies;
        SCOPED_TRACE("company " + e.text(0).toStdString());
        EXPECT_TRUE(validCnpj(e.text(1))) << e.text(1).toStdString();
        EXPECT_EQ(QString::number(e.integer(3)).size(), 7);
        EXPECT_EQ(e.text(2), e.text(4));
        EXPECT_EQ(e.text(5).size(), 11);  // NIRE
        EXPECT_FALSE(e.isNull(7));
        EXPECT_TRUE(QStringLiteral("GRABZ").contains(e.text(8)) && e.text(8).size() == 1);
    }
    EXPECT_GT(companies, 12);
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.CONFIGURACAO_EXERCICIO "
                                       "WHERE CONTADOR_NOME IS NULL OR CONTADOR_CPF IS NULL")), 0);
}

// The books of the earlier years: for the general journal (G, the consolidating
// company) and the summarised journal (R), a closed closing of every older ECD layout
// the system writes, whose year has the company's entries, its year-end closing and the
// accountant of its fiscal year; the general journal's closings are consolidated with
// their own year's companies. No closing asks for layout 2.00, which has no generator.
TEST_P(GeneratorTest, OlderLayoutsGiveTheJournalsAClosedBookOfEveryOlderEcdLayout)
{
    db::Connection& c = connection();
    hostdb::GeneratorOptions o = tiny();
    o.olderLayouts = true;
    const hostdb::GeneratedSummary s = hostdb::generate(c, o);
    QMap<qint64, QString> formOf;
    for (const hostdb::GeneratedCompany& co : s.companies) formOf[co.code] = co.form;
    // "version form" -> how the year of its closing is kept.
    QMap<QString, QString> seen;
    for (const hostdb::GeneratedClosing& cl : s.closings) {
        EXPECT_NE(cl.ecdLayout, QStringLiteral("2.00")) << cl.id;
        if (!cl.closed || cl.ecdLayout == u"9.00") continue;
        const QString form = formOf.value(cl.company);
        if (form != u"G" && form != u"R") continue;
        const int year = cl.start.year();
        const auto count = [&](const QString& sql) {
            Query q(c, sql);
            q.bind("e", cl.company).bind("i", cl.start).bind("f", cl.end).bind("id", cl.id);
            return q.scalar().toLongLong();
        };
        QStringList kept;
        if (count("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = :e AND DATA BETWEEN :i AND :f "
                  "AND ORIGEM <> 9") > 0)
            kept << "entries";
        if (count("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = :e AND DATA = :f AND ORIGEM = 9") > 0)
            kept << "year-end";
        if (count("SELECT COUNT(*) FROM KORVO_FIS.CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = :e AND DATA_INICIO = :i "
                  "AND DATA_FINAL = :f AND CONTADOR_NOME IS NOT NULL") > 0)
            kept << "accountant";
        if (count("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id "
                  "AND DATA_INICIAL = :i AND DATA_FINAL = :f") == 3
            && count("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id "
                     "AND ESCRITURACAO_CONSOLIDADA = 1") == 1)
            kept << "consolidated";
        seen[cl.ecdLayout + u' ' + form] = QString::number(year) + u' ' + kept.join(u',');
    }
    const QMap<QString, QString> expected{
        {"1.00 G", "2012 entries,year-end,accountant,consolidated"}, {"1.00 R", "2012 entries,year-end,accountant"},
        {"3.00 G", "2014 entries,year-end,accountant,consolidated"}, {"3.00 R", "2014 entries,year-end,accountant"},
        {"4.00 G", "2015 entries,year-end,accountant,consolidated"}, {"4.00 R", "2015 entries,year-end,accountant"},
        {"5.00 G", "2016 entries,year-end,accountant,consolidated"}, {"5.00 R", "2016 entries,year-end,accountant"},
        {"6.00 G", "2017 entries,year-end,accountant,consolidated"}, {"6.00 R", "2017 entries,year-end,accountant"},
        {"7.00 G", "2018 entries,year-end,accountant,consolidated"}, {"7.00 R", "2018 entries,year-end,accountant"},
        {"8.00 G", "2019 entries,year-end,accountant,consolidated"}, {"8.00 R", "2019 entries,year-end,accountant"},
    };
    EXPECT_EQ(seen, expected);
}

// The books of every ECF layout: the annual real-profit company (3, with LALUR, LACS
// and L210 from layout 0006 on) and the quarterly presumed-profit one (5) have a closed
// closing of every year from 2014 to the last year with a layout, each with the
// company's entries, its year-end closing and the accountant of its fiscal year; their
// open closing is of the year after (which has no layout) and comes after every other
// closing, while the other companies keep theirs of the year after the main one.
TEST_P(GeneratorTest, OlderLayoutsGiveTwoCompaniesABookOfEveryEcfLayoutAndAnOpenYearWithout)
{
    db::Connection& c = connection();
    hostdb::GeneratorOptions o = tiny();
    o.olderLayouts = true;
    const hostdb::GeneratedSummary s = hostdb::generate(c, o);
    const int lastYear = hostdb::anosEcf().last;
    ASSERT_GE(lastYear, 2025);
    qint64 lastId = 0;
    for (const hostdb::GeneratedClosing& cl : s.closings) lastId = std::max(lastId, cl.id);
    const auto count = [&](const QString& sql, const hostdb::GeneratedClosing& cl) {
        Query q(c, sql);
        q.bind("e", cl.company).bind("i", cl.start).bind("f", cl.end).bind("id", cl.id);
        return q.scalar().toLongLong();
    };
    QMap<QString, QString> seen, expected;  // "layout company" -> how its year is kept
    QMap<qint64, QString> open;             // company -> year and layout of its open closing
    std::set<qint64> lastTwo;
    for (const hostdb::GeneratedClosing& cl : s.closings) {
        SCOPED_TRACE("closing " + std::to_string(cl.id));
        EXPECT_EQ(cl.ecfLayout, hostdb::versaoEcf(cl.start, 0));
        if (!cl.closed) {
            open[cl.company] = QString::number(cl.start.year()) + u' ' + cl.ecfLayout;
            if (cl.id > lastId - 2) lastTwo.insert(cl.company);
            continue;
        }
        if (cl.company != 3 && cl.company != 5) continue;
        QStringList kept;
        if (count("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = :e AND DATA BETWEEN :i AND :f "
                  "AND ORIGEM <> 9", cl) > 0)
            kept << "entries";
        if (count("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = :e AND DATA = :f AND ORIGEM = 9", cl) > 0
            && count("SELECT COUNT(*) FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C"
                     "  ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO"
                     " WHERE C.CODIGO_EMPRESA = :e AND C.DATA_INICIO = :i AND C.DATA_FINAL = :f AND E.DATA_BASE = :f"
                     "   AND E.DATA_CANCELAMENTO IS NULL", cl) == 1)
            kept << "year-end";
        if (count("SELECT COUNT(*) FROM KORVO_FIS.CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = :e AND DATA_INICIO = :i "
                  "AND DATA_FINAL = :f AND CONTADOR_NOME IS NOT NULL", cl) > 0)
            kept << "accountant";
        // Each book has every line of its catalogue once for the year (the one period of
        // an annual assessment) and nothing else; the LALUR's totals add up.
        const QString books[][2] = {{"APURACAO_LALUR", "TIPO_LANCAMENTO_LALUR"}, {"APURACAO_LACS", "TIPO_LANCAMENTO_LACS"},
                                    {"APURACAO_L210", "TIPO_LANCAMENTO_L210"}};
        int full = 0;
        for (const auto& [book, lines] : books) {
            const qint64 rows = count("SELECT COUNT(*) FROM KORVO_FIS." + book + " WHERE ID_APURACAO_CONTABIL = :id", cl);
            const qint64 inYear = count("SELECT COUNT(DISTINCT ID_" + lines + ") FROM KORVO_FIS." + book +
                                        " WHERE ID_APURACAO_CONTABIL = :id AND DATA_INICIAL = :i AND DATA_FINAL = :f", cl);
            const qint64 catalogue = scalar(c, "SELECT COUNT(*) FROM KORVO_FIS." + lines);
            if (rows > 0) {
                EXPECT_TRUE(rows == catalogue && inYear == catalogue) << book.toStdString() << " " << rows;
            }
            full += rows > 0;
        }
        if (full > 0) {
            EXPECT_EQ(full, 3);
            const auto line = [&](const char* code) {
                return count("SELECT " + cents("B.VALOR") + " FROM KORVO_FIS.APURACAO_LALUR B JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                             "  ON T.ID_TIPO_LANCAMENTO_LALUR = B.ID_TIPO_LANCAMENTO_LALUR"
                             " WHERE B.ID_APURACAO_CONTABIL = :id AND T.CODIGO_LANCAMENTO = '" + QLatin1String(code) + "'", cl);
            };
            EXPECT_NE(line("2"), 0);
            EXPECT_EQ(line("169"), line("2") + line("93") - line("168"));
            EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_APURACAO_CONTABIL = :id", cl), 4);
            kept << "books";
        }
        seen[cl.ecfLayout + u' ' + QString::number(cl.company)] = QString::number(cl.start.year()) + u' ' + kept.join(u',');
    }
    for (int year = 2014; year <= lastYear; ++year) {
        const QString layout = QStringLiteral("%1").arg(year - 2013, 4, 10, QChar(u'0'));
        expected[layout + " 3"] = QString::number(year) + (year >= 2019 ? " entries,year-end,accountant,books" : " entries,year-end,accountant");
        expected[layout + " 5"] = QString::number(year) + " entries,year-end,accountant";
    }
    EXPECT_EQ(seen, expected);
    const QString after = QString::number(lastYear + 1) + u' ';
    EXPECT_EQ(open, (QMap<qint64, QString>{{1, "2023 0010"}, {2, "2023 0010"}, {3, after}, {4, "2023 0010"}, {5, after}}));
    EXPECT_EQ(lastTwo, (std::set<qint64>{3, 5}));
}

// Every generated closing passes the closing's own rules as the register applies them:
// the save's checks (and its derivations leave the stored row as it is), no open
// closing of the company before it (it may be closed), and, closed from 2014 on, the
// ECF layout of its period; an open closing of a year without a layout is refused by
// the ECF's generation naming that year.
TEST_P(GeneratorTest, EveryClosingPassesTheClosingRules)
{
    db::Connection& c = connection();
    hostdb::GeneratorOptions o = tiny();
    o.olderLayouts = true;
    const hostdb::GeneratedSummary s = hostdb::generate(c, o);
    hostdb::LocalRoutines routines(c);
    const closing::ClosingRules rules(c, routines);
    std::set<qint64> checked;
    for (const hostdb::GeneratedCompany& co : s.companies) {
        db::UpdateSql upd;
        upd.setModifySql(closing::sqlAltera());
        db::Dataset ds(c);
        ds.setSql(closing::sqlPrincipal());
        ds.setUpdateSql(&upd);
        closing::defineFields(ds);
        ds.bind(QStringLiteral("EMPRESA"), co.code);
        ds.open();
        for (ds.first(); !ds.eof(); ds.next()) {
            const qint64 id = ds.fieldByName(QStringLiteral("ID_APURACAO_CONTABIL")).asInteger();
            SCOPED_TRACE("closing " + std::to_string(id));
            checked.insert(id);
            const auto text = [&](const char* column) { return ds.fieldByName(QLatin1String(column)).asString(); };
            // What the closing screen clears when it shows a closing is not stored: the
            // kind of bookkeeping only for the presumed forms (3, 4, 5, 7), the revenue
            // criterion not for the real, arbitrated, immune and exempt ones.
            const qint64 taxation = ds.fieldByName(QStringLiteral("ECF_FORMA_TRIBUTACAO")).asInteger();
            const bool presumed = taxation == 3 || taxation == 4 || taxation == 5 || taxation == 7;
            if (!presumed) EXPECT_TRUE(text("ECF_TIP_ESC_PRE").isEmpty());
            if (!presumed) EXPECT_TRUE(text("ECF_IND_REC_RECEITA").isEmpty());
            QVariantList before;
            for (int i = 0; i < ds.fieldCount(); ++i) before << ds.field(i).value();
            ds.edit();
            try {
                const closing::Gravacao g{text("ECF_CONTADOR_RESP_LEGAL") == u"S", text("ECF_PROCURADOR_RESP_LEGAL") == u"S", {}};
                rules.antesDeGravar(ds, g);
                // A closed closing's saves do not judge it again: the checks of its closing are asked here.
                if (!ds.fieldByName(QStringLiteral("DATA_FECHAMENTO")).isNull()) closing::ClosingRules::checagensDeFechamento(ds, g);
            } catch (const closing::Recusa& r) {
                ADD_FAILURE() << r.message().toStdString() << " @" << r.column().toStdString();
            }
            for (int i = 0; i < ds.fieldCount(); ++i)
                EXPECT_EQ(ds.field(i).value(), before[i]) << ds.field(i).name().toStdString();
            ds.cancel();
            const QDate start = ds.fieldByName(QStringLiteral("DATA_INICIAL")).asDate();
            EXPECT_FALSE(rules.ExisteApuracaoAnterior(ds.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(), id, start));
            const closing::LeiauteEcf layout = rules.leiauteEcf(start, 0);
            if (rules.ApuracaoFechada(id) && start.year() >= 2014) {
                EXPECT_FALSE(layout.versao.isEmpty());
            } else if (start.year() > hostdb::anosEcf().last) {
                EXPECT_TRUE(layout.versao.isEmpty());
                EXPECT_TRUE(layout.recusa.contains(QStringLiteral("(ano-calendário %1)").arg(start.year())))
                    << layout.recusa.toStdString();
            }
        }
    }
    EXPECT_EQ(checked.size(), static_cast<size_t>(s.closings.size()));
}

TEST_P(GeneratorTest, ConsolidatedClosingHasCompaniesMappingsAndEliminations)
{
    db::Connection& c = connection();
    hostdb::generate(c, tiny());
    const qint64 closing = scalar(c, QStringLiteral("SELECT ID_APURACAO_CONTABIL FROM KORVO_FIS.APURACAO_CONTABIL "
                                                    "WHERE ESCRITURACAO_CONSOLIDADA = 1 AND DATA_FECHAMENTO IS NOT NULL"));
    ASSERT_GT(closing, 0);
    Query members(c, QStringLiteral("SELECT E.CODIGO_EMPRESA, A.CODIGO_EMPRESA FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA E"
                                    "  JOIN KORVO_FIS.APURACAO_CONTABIL A ON A.ID_APURACAO_CONTABIL = E.ID_APURACAO_CONTABIL"
                                    " WHERE E.ID_APURACAO_CONTABIL = :a"));
    members.bind("a", closing).open();
    int own = 0, others = 0;
    while (members.next()) (members.integer(0) == members.integer(1) ? own : others)++;
    EXPECT_EQ(own, 1);
    EXPECT_GE(others, 2);
    // Mappings join an account of the closing company to one of the same classification
    // of the company named in the row; both are active leaves.
    Query map(c, QStringLiteral(
        "SELECT COUNT(*), SUM(CASE WHEN O.CLASSIFICACAO = M.CLASSIFICACAO AND M.CODIGO_EMPRESA = X.CODIGO_EMPRESA"
        "                   AND O.CODIGO_EMPRESA = A.CODIGO_EMPRESA THEN 1 ELSE 0 END)"
        "  FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA X"
        "  JOIN KORVO_FIS.APURACAO_CONTABIL A ON A.ID_APURACAO_CONTABIL = X.ID_APURACAO_CONTABIL"
        "  JOIN KORVO_FIS.CONTA_CONTABIL O ON O.CODIGO_CONTA_CONTABIL = X.CODIGO_CONTA_CONTABIL"
        "  JOIN KORVO_FIS.CONTA_CONTABIL M ON M.CODIGO_CONTA_CONTABIL = X.CONTA_CONSOLIDADA"
        " WHERE X.ID_APURACAO_CONTABIL = :a"));
    map.bind("a", closing).open();
    ASSERT_TRUE(map.next());
    EXPECT_GT(map.integer(0), 50);
    EXPECT_EQ(map.integer(0), map.integer(1));
    map.close();
    // Eliminated values of both types on one account, counterparts in the same company.
    Query both(c, QStringLiteral("SELECT COUNT(*) FROM (SELECT CODIGO_CONTA_CONTABIL FROM KORVO_FIS.ECD_VALOR_ELIMINADO"
                                 " WHERE ID_APURACAO_CONTABIL = :a GROUP BY CODIGO_CONTA_CONTABIL"
                                 " HAVING COUNT(DISTINCT TIPO) = 2) X"));
    both.bind("a", closing);
    EXPECT_EQ(both.scalar().toLongLong(), 1);
    // The open closing of the next year carries the companies and the mapping over
    // (for its own period), not the eliminated values.
    const auto countOf = [&](const char* table, qint64 id, const char* extra = "") {
        Query n(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.%1 WHERE ID_APURACAO_CONTABIL = :a %2")
                       .arg(QLatin1String(table), QLatin1String(extra)));
        n.bind("a", id);
        return n.scalar().toLongLong();
    };
    const qint64 next = scalar(c, QStringLiteral("SELECT ID_APURACAO_CONTABIL FROM KORVO_FIS.APURACAO_CONTABIL "
                                                 "WHERE ESCRITURACAO_CONSOLIDADA = 1 AND DATA_FECHAMENTO IS NULL"));
    EXPECT_EQ(countOf("ECD_EMPRESA_CONSOLIDADA", next, "AND DATA_INICIAL = '2023-01-01'"), own + others);
    EXPECT_EQ(countOf("ECD_CONTA_CONSOLIDADA", next), countOf("ECD_CONTA_CONSOLIDADA", closing));
    EXPECT_EQ(countOf("ECD_VALOR_ELIMINADO", next), 0);
    Query extemporaneous(c, QStringLiteral("SELECT L.DATA FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X"
                                           "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL"
                                           " WHERE X.ID_APURACAO_CONTABIL = :a"));
    extemporaneous.bind("a", closing).open();
    ASSERT_TRUE(extemporaneous.next());
    EXPECT_LT(extemporaneous.date(0), QDate(2022, 1, 1));
}

TEST_P(GeneratorTest, ChartHasFiveLevelsAndMapsEveryActiveLeafToAnAnalyticReferentialAccount)
{
    db::Connection& c = connection();
    hostdb::generate(c, tiny());
    Query q(c, QStringLiteral(
        "SELECT A.CODIGO_EMPRESA, A.CODIGO_CONTA_CONTABIL, A.CLASSIFICACAO, A.SEQUENCIAL_PAI, A.GRUPO_CONTAS, A.ATIVA,"
        "       (SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL F WHERE F.SEQUENCIAL_PAI = A.CODIGO_CONTA_CONTABIL),"
        "       (SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R"
        "          JOIN KORVO_FIS.PLANO_CONTAS_REFERENCIAL P ON P.ID_PLANO_CONTAS_REFERENCIAL = R.ID_PLANO_CONTAS_REFERENCIAL"
        "         WHERE R.CODIGO_CONTA_CONTABIL = A.CODIGO_CONTA_CONTABIL AND R.ANO_FIM IS NULL AND P.TIPO = 'A'"
        "           AND SUBSTR(P.CODIGO, 1, 1) = CASE A.GRUPO_CONTAS WHEN 1 THEN '1' WHEN 4 THEN '3' ELSE '2' END)"
        "  FROM KORVO_FIS.CONTA_CONTABIL A ORDER BY A.CODIGO_EMPRESA, A.CLASSIFICACAO"));
    q.open();
    std::map<std::pair<qint64, QString>, qint64> keyOf;
    int deepest = 0, leaves = 0;
    while (q.next()) {
        const QString cls = q.text(2);
        const int level = cls.count(u'.') + 1;
        deepest = std::max(deepest, level);
        keyOf[{q.integer(0), cls}] = q.integer(1);
        const QString parent = cls.left(std::max(0, static_cast<int>(cls.lastIndexOf(u'.'))));
        const qint64 parentKey = level == 1 ? 0 : keyOf[{q.integer(0), parent}];
        EXPECT_EQ(q.isNull(3) ? 0 : q.integer(3), parentKey) << cls.toStdString();
        // The group follows the top level, except equity, which the balance sheet puts
        // under the liabilities (2.3).
        EXPECT_EQ(q.integer(4), cls.startsWith(QLatin1String("2.3")) ? 3 : cls.left(1).toInt()) << cls.toStdString();
        if (q.integer(6) == 0 && q.integer(5) == 1) {
            ++leaves;
            EXPECT_EQ(q.integer(7), 1) << "leaf " << cls.toStdString() << " of company " << q.integer(0);
        }
    }
    EXPECT_EQ(deepest, 5);
    EXPECT_GE(leaves, 7 * 35);  // every company has leaves of every kind of account
}

TEST_P(GeneratorTest, TaxBookLinesFollowTheEntries)
{
    db::Connection& c = connection();
    hostdb::generate(c, tiny());
    // Line 2 of the LALUR and of the LACS from the entries of each period, as the
    // closing screen's balance query takes them (result accounts, no closing entries).
    const auto movement = [&](qint64 closing, const QDate& from, const QDate& to, const char* prefix) {
        Query m(c, QStringList{
            "SELECT COALESCE(SUM(CASE WHEN V.TIPO = 'C' THEN -" + cents("V.VALOR_ITEM") + " ELSE " + cents("V.VALOR_ITEM") + " END), 0)",
            "  FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
            "  JOIN KORVO_FIS.APURACAO_CONTABIL A ON A.CODIGO_EMPRESA = V.CODIGO_EMPRESA",
            " WHERE A.ID_APURACAO_CONTABIL = :a AND V.DATA BETWEEN :i AND :f AND V.ORIGEM <> 9",
            "   AND V.GRUPO_CONTAS = 4 AND SUBSTR(V.CONTA_REFERENCIAL, 1, " + QString::number(qstrlen(prefix)) + ") = :p"});
        m.bind("a", closing).bind("i", from).bind("f", to).bind("p", QString::fromLatin1(prefix));
        return m.scalar().toLongLong();
    };
    const auto line = [&](const char* book, qint64 closing, const QDate& from, const char* code) {
        Query l(c, QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_%2 B JOIN KORVO_FIS.TIPO_LANCAMENTO_%2 T"
                                  "  ON T.ID_TIPO_LANCAMENTO_%2 = B.ID_TIPO_LANCAMENTO_%2"
                                  " WHERE B.ID_APURACAO_CONTABIL = :a AND B.DATA_INICIAL = :i AND T.CODIGO_LANCAMENTO = :c")
                       .arg(cents(QStringLiteral("B.VALOR")), QLatin1String(book)));
        l.bind("a", closing).bind("i", from).bind("c", QString::fromLatin1(code));
        return l.scalar().toLongLong();
    };
    Query periods(c, QStringLiteral("SELECT DISTINCT ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL FROM KORVO_FIS.APURACAO_LALUR "
                                    "ORDER BY 1, 2"));
    periods.open();
    std::vector<std::tuple<qint64, QDate, QDate>> list;
    while (periods.next()) list.emplace_back(periods.integer(0), periods.date(1), periods.date(2));
    periods.close();
    ASSERT_EQ(list.size(), 3u + 4u);  // three annual closings and one quarterly
    const qint64 lalurLines = scalar(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_LALUR"));
    for (const auto& [closing, from, to] : list) {
        SCOPED_TRACE(QStringLiteral("closing %1 from %2").arg(closing).arg(from.toString(Qt::ISODate)).toStdString());
        Query n(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = :a AND DATA_INICIAL = :i"));
        n.bind("a", closing).bind("i", from);
        EXPECT_EQ(n.scalar().toLongLong(), lalurLines);
        const qint64 general = movement(closing, from, to, "3.01"), csll = movement(closing, from, to, "3.02.01.01.01.01");
        EXPECT_NE(general, 0);
        EXPECT_EQ(line("LALUR", closing, from, "2"), -(general + csll));
        EXPECT_EQ(line("LALUR", closing, from, "9"), std::max<qint64>(0, csll));
        EXPECT_EQ(line("LACS", closing, from, "2"), -general);
        EXPECT_EQ(line("LALUR", closing, from, "169"),
                  line("LALUR", closing, from, "2") + line("LALUR", closing, from, "93") - line("LALUR", closing, from, "168"));
    }
    // The entries behind an account of a line (M312) are exactly the entries of the
    // period with an item on that account, each once, and the account's value is their sum.
    Query m312(c, QStringLiteral(
        "SELECT X.ID_APURACAO_LALUR_CONTAS, %1, B.DATA_INICIAL, B.DATA_FINAL, X.CODIGO_CONTA_CONTABIL,"
        "       (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS Y WHERE Y.ID_APURACAO_LALUR_CONTAS = X.ID_APURACAO_LALUR_CONTAS)"
        "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS X JOIN KORVO_FIS.APURACAO_LALUR B ON B.ID_APURACAO_LALUR = X.ID_APURACAO_LALUR")
                   .arg(cents(QStringLiteral("X.VALOR"))));
    m312.open();
    struct AccountRow { qint64 value; QDate from, to; qint64 account, entries; };
    std::vector<AccountRow> accountRows;
    while (m312.next())
        accountRows.push_back({m312.integer(1), m312.date(2), m312.date(3), m312.integer(4), m312.integer(5)});
    m312.close();  // PostgreSQL reads one statement at a time
    for (const AccountRow& r : accountRows) {
        Query e(c, QStringList{
            "SELECT COUNT(DISTINCT I.ID_LANCAMENTO_CONTABIL), ABS(SUM(CASE WHEN I.TIPO = 'C' THEN -" + cents("I.VALOR") + " ELSE " + cents("I.VALOR") + " END))",
            "  FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I",
            "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL",
            " WHERE I.CODIGO_CONTA_CONTABIL = :conta AND L.DATA BETWEEN :i AND :f AND L.ORIGEM <> 9"});
        e.bind("conta", r.account).bind("i", r.from).bind("f", r.to).open();
        ASSERT_TRUE(e.next());
        EXPECT_EQ(e.integer(0), r.entries);
        EXPECT_EQ(e.integer(1), r.value);
    }
    EXPECT_EQ(accountRows.size(), 7u);
}

TEST_P(GeneratorTest, RefusesADatabaseThatHoldsDataAndMovesTheSequencesPastItsKeys)
{
    db::Connection& c = connection();
    EXPECT_FALSE(hostdb::hasData(c));
    hostdb::generate(c, tiny());
    EXPECT_TRUE(hostdb::hasData(c));
    const qint64 entries = scalar(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL"));
    EXPECT_THROW(hostdb::generate(c, tiny(2)), korvo::Error);
    hostdb::GeneratorOptions again = tiny(2);
    again.createSchema = false;
    EXPECT_THROW(hostdb::generate(c, again), korvo::Error);
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL")), entries);

    struct Key { const char* sequence; const char* table; const char* column; };
    const Key keys[] = {
        {"SQ_LANCAMENTO_CONTABIL", "LANCAMENTO_CONTABIL", "ID_LANCAMENTO_CONTABIL"},
        {"SQ_ITEM_LANCAMENTO_CONTABIL", "ITEM_LANCAMENTO_CONTABIL", "ID_ITEM_LANCAMENTO"},
        {"SQ_APURACAO_CONTABIL", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL"},
        {"SQ_HISTORICO", "HISTORICO", "ID_HISTORICO"},
        {"SQ_CONTA_CONTABIL", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL"},
        {"SQ_FILIAL", "FILIAL", "ID_FILIAL"},
        {"SQ_APURACAO_LALUR", "APURACAO_LALUR", "ID_APURACAO_LALUR"},
        {"SQ_APURACAO_LALUR_CONTAS", "APURACAO_LALUR_CONTAS_PARTEB", "ID_LALUR_CONTAS_PARTEB"},
        {"SQ_APURACAO_LALUR_CONTAS", "APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS"},
        {"SQ_ECD_VALOR_ELIMINADO", "ECD_VALOR_ELIMINADO", "ID_ECD_VALOR_ELIMINADO"},
        {"SQ_ENCERRAMENTO_EXERCICIO", "ENCERRAMENTO_EXERCICIO", "ID_ENCERRAMENTO_EXERCICIO"},
    };
    for (const Key& k : keys) {
        const qint64 used = scalar(c, QStringLiteral("SELECT MAX(%1) FROM KORVO_FIS.%2").arg(QLatin1String(k.column), QLatin1String(k.table)));
        const qint64 next = scalar(c, c.dialect().nextSequenceValueSql(QStringLiteral("KORVO_FIS.%1").arg(QLatin1String(k.sequence))));
        EXPECT_GT(used, 0) << k.table;
        EXPECT_GT(next, used) << k.sequence;
    }
}

TEST_P(GeneratorTest, BulkInsertKeepsEveryValueAcrossBatches)
{
    db::Connection& c = connection();
    const QString table = c.engine() == db::Engine::PostgreSQL ? QStringLiteral("public.T_BULK") : QStringLiteral("main.T_BULK");
    c.execute(QStringLiteral("CREATE TABLE %1 (ID BIGINT, TXT VARCHAR(40), D DATE, V NUMERIC(18,2))").arg(table));
    const QVariant texts[] = {QStringLiteral("a\"b"), QStringLiteral("c\\d"), QStringLiteral("x,y"), QStringLiteral("{z}"),
                              QStringLiteral("ação | 'aspas'"), QString(""), QVariant(), QStringLiteral("NULL"),
                              QStringLiteral(" NULL "), QStringLiteral("fim")};
    const qint64 amounts[] = {12345, -5, 0, 100, 99999999, 1, -100000, 7, 10, 20};
    {
        hostdb::gen::BulkInsert ins(c, table, {"ID", "TXT", "D", "V"}, 3);  // three full batches and one row
        for (int i = 0; i < 10; ++i) {
            ins << i << texts[i] << (i == 4 ? QVariant() : QVariant(QDate(2022, 1, 1).addDays(i)));
            ins.cents(amounts[i]);
        }
        ins.flush();
        EXPECT_EQ(ins.rows(), 10);
    }
    Query q(c, QStringLiteral("SELECT ID, TXT, D, %1 FROM %2 ORDER BY ID").arg(cents(QStringLiteral("V")), table));
    q.open();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.integer(0), i);
        EXPECT_EQ(q.isNull(1), texts[i].isNull()) << i;
        EXPECT_EQ(q.text(1), texts[i].toString()) << i;
        EXPECT_EQ(q.date(2), i == 4 ? QDate() : QDate(2022, 1, 1).addDays(i));
        EXPECT_EQ(q.integer(3), amounts[i]);
    }
    EXPECT_FALSE(q.next());
}

KORVO_INSTANTIATE_ENGINES(GeneratorTest);

// The rows that the files are made of, as text, in key order.
QByteArray fingerprint(db::Connection& c)
{
    const QString statements[] = {
        "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, INSCRICAO_ESTADUAL, UF, CEP, NUMERO_REGISTRO, DATA_REGISTRO FROM KORVO_FIS.EMPRESA ORDER BY 1",
        "SELECT ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA FROM KORVO_FIS.FILIAL ORDER BY 1",
        "SELECT CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA, DATA_CRIACAO FROM KORVO_FIS.CONTA_CONTABIL ORDER BY 1",
        "SELECT ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, SEQUENCIAL_DIA, DOCUMENTO, ID_HISTORICO, COMPLEMENTO, " + cents("VALOR") + " FROM KORVO_FIS.LANCAMENTO_CONTABIL ORDER BY 1",
        "SELECT ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, " + cents("VALOR") + ", CODIGO_OBJETO_CUSTO, CODIGO_ANALITICO FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL ORDER BY 1",
        "SELECT CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, " + cents("TOTAL_DEBITO") + ", " + cents("TOTAL_CREDITO") + " FROM KORVO_FIS.SALDO_CONTA ORDER BY 1, 2, COALESCE(ID_FILIAL, 0)",
        "SELECT ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FECHAMENTO, ECF_FORMA_APURACAO, ECF_CONTADOR_NOME, ECF_CONTADOR_CNPJ_CPF FROM KORVO_FIS.APURACAO_CONTABIL ORDER BY 1",
        "SELECT ID_APURACAO_LALUR, ID_APURACAO_CONTABIL, DATA_INICIAL, ID_TIPO_LANCAMENTO_LALUR, " + cents("VALOR") + ", HISTORICO FROM KORVO_FIS.APURACAO_LALUR ORDER BY 1",
        "SELECT ID_APURACAO_L210, " + cents("VALOR") + " FROM KORVO_FIS.APURACAO_L210 ORDER BY 1",
        "SELECT ID_ECD_VALOR_ELIMINADO, CODIGO_CONTA_CONTABIL, CONTRA_PARTIDA, " + cents("VALOR") + ", TIPO FROM KORVO_FIS.ECD_VALOR_ELIMINADO ORDER BY 1",
    };
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& sql : statements)
        for (const QString& r : rows(c, sql)) hash.addData((r + u'\n').toUtf8());
    return hash.result().toHex();
}

TEST(GeneratorDeterminism, SameSeedGivesTheSameRowsOnBothEnginesAndAnotherSeedOthers)
{
    testdb::FreshDatabase lite(db::Engine::SQLite);
    hostdb::generate(lite.connection(), tiny(7));
    const QByteArray sqlite = fingerprint(lite.connection());
    testdb::FreshDatabase other(db::Engine::SQLite);
    hostdb::generate(other.connection(), tiny(8));
    EXPECT_NE(fingerprint(other.connection()), sqlite);
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    testdb::FreshDatabase pg(db::Engine::PostgreSQL);
    hostdb::generate(pg.connection(), tiny(7));
    EXPECT_EQ(fingerprint(pg.connection()), sqlite);
}

TEST(GeneratorSize, MainCompanyGetsExactlyTheItemsAskedForAndSizesParse)
{
    for (qint64 n : {qint64(101), qint64(257), qint64(1000)}) {
        testdb::FreshDatabase d(db::Engine::SQLite);
        hostdb::GeneratorOptions o = tiny();
        o.items = n;
        hostdb::generate(d.connection(), o);
        EXPECT_EQ(scalar(d.connection(), QStringLiteral(
                      "SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I"
                      "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL"
                      " WHERE L.CODIGO_EMPRESA = 1 AND L.ORIGEM <> 9 AND L.DATA >= '2022-01-01'")),
                  n);
    }
    using hostdb::GeneratorOptions;
    EXPECT_GE(GeneratorOptions::forSize("large").items, 1000000);
    const GeneratorOptions five = GeneratorOptions::forSize("5000000");
    EXPECT_EQ(five.items, 5000000);
    EXPECT_EQ(five.accounts, 2000);
    EXPECT_EQ(five.branches, 10);
    EXPECT_LT(GeneratorOptions::forSize("tiny").items, GeneratorOptions::forSize("demo").items);
    for (const char* bad : {"huge", "0", "-5", "12abc", ""}) EXPECT_THROW(GeneratorOptions::forSize(bad), korvo::Error) << bad;
}

// --- korvo-host init ---------------------------------------------------------------

struct InitRun {
    int code = -1;
    QString output;  // stdout and stderr
};

QString hostProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../apps/korvo-host/korvo-host"));
}

InitRun init(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(hostProgram(), QStringList{QStringLiteral("init")} + args);
    p.waitForFinished(180000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

QString mainCnpj(const QString& target)
{
    auto c = db::Connection::open(target);
    return Query(*c, QStringLiteral("SELECT CGC FROM KORVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")).scalar().toString();
}

class InitCommand : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override
    {
        if (!QFile::exists(hostProgram())) GTEST_SKIP() << "korvo-host is not built next to the tests";
        if (!testdb::requireEngine(GetParam())) return;
        if (GetParam() == db::Engine::SQLite) {
            m_target = testdb::tempDir() + QStringLiteral("/host");
        } else {
            m_db = std::make_unique<testdb::FreshDatabase>(db::Engine::PostgreSQL);
            m_target = m_db->target();
        }
    }
    std::unique_ptr<testdb::FreshDatabase> m_db;
    QString m_target;
};

TEST_P(InitCommand, CreatesRefusesATargetWithDataAndRecreatesItWithForce)
{
    const InitRun first = init({"--db", m_target, "--size", "tiny", "--seed", "3"});
    ASSERT_EQ(first.code, 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("id 1  empresa 01  01/01/2022 a 31/12/2022  fechada")));
    EXPECT_TRUE(first.output.contains(QStringLiteral("leiautes ECD 9.00 e ECF 0009")));
    const QString cnpj = mainCnpj(m_target);

    const InitRun again = init({"--db", m_target, "--size", "tiny", "--seed", "4"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("já contém"))) << again.output.toStdString();
    EXPECT_EQ(mainCnpj(m_target), cnpj);

    const InitRun forced = init({"--db", m_target, "--size", "tiny", "--seed", "4", "--force"});
    ASSERT_EQ(forced.code, 0) << forced.output.toStdString();
    EXPECT_NE(mainCnpj(m_target), cnpj);
}

INSTANTIATE_TEST_SUITE_P(Engines, InitCommand, ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL),
                         testdb::engineName);

TEST(InitCommandInput, RefusesAPasswordInTheAddressWithoutShowingItAndBadArguments)
{
    if (!QFile::exists(hostProgram())) GTEST_SKIP() << "korvo-host is not built next to the tests";
    const InitRun withPassword = init({"--db", "postgresql://korvo:S3gredo-Xyz@localhost:5432/host", "--size", "tiny"});
    EXPECT_EQ(withPassword.code, 1);
    EXPECT_FALSE(withPassword.output.contains(QStringLiteral("S3gredo-Xyz"))) << withPassword.output.toStdString();
    EXPECT_TRUE(withPassword.output.contains(QStringLiteral("PGPASSWORD")));

    const QString file = testdb::tempDir() + QStringLiteral("/not-a-folder");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(init({"--db", file, "--size", "tiny"}).code, 1);
    EXPECT_EQ(init({"--db", testdb::tempDir(), "--size", "enorme"}).code, 1);
    EXPECT_EQ(init({"--size", "tiny"}).code, 2);
    EXPECT_EQ(init({"--db", testdb::tempDir(), "--password", "x"}).code, 2);
}

// --- korvo-host init on a damaged folder ------------------------------------------

void writeAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void cutTo(const QString& path, qint64 size) { ASSERT_TRUE(QFile::resize(path, size)) << path.toStdString(); }

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Whatever happened to the files of a SQLite host database, `init --force` leaves a sound
// database in the folder and keeps the user's own files there; without --force init
// refuses in one line and the folder stays exactly as it was.
TEST(InitCommandDamage, ForceRecoversADamagedFolderAndWithoutItNothingChanges)
{
    if (!QFile::exists(hostProgram())) GTEST_SKIP() << "korvo-host is not built next to the tests";
    const QString pristine = testdb::tempDir() + QStringLiteral("/pristine");
    const InitRun made = init({"--db", pristine, "--size", "tiny", "--seed", "3"});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    const QByteArray garbage = QByteArray("not a page of any database; ").repeated(300);

    struct Case {
        const char* name;
        std::function<void(const QDir&)> damage;
    };
    const Case cases[] = {
        {"garbage in host.db", [&](const QDir& d) { cutTo(d.filePath("host.db"), 0); writeAt(d.filePath("host.db"), 0, garbage); }},
        {"garbage over a schema file's header", [&](const QDir& d) { writeAt(d.filePath("korvo_fis.db"), 0, garbage.left(100)); }},
        {"garbage over pages inside a schema file", [&](const QDir& d) { writeAt(d.filePath("korvo_fis.db"), 4096, garbage); }},
        {"truncated schema file",
         [&](const QDir& d) { cutTo(d.filePath("korvo_fis.db"), QFileInfo(d.filePath("korvo_fis.db")).size() / 2 + 100); }},
        {"schema file cut at a page boundary", [&](const QDir& d) { cutTo(d.filePath("korvo_fis.db"), 8192); }},
        {"schema file cut inside its header", [&](const QDir& d) { cutTo(d.filePath("korvo.db"), 40); }},
        {"zero-length schema file", [&](const QDir& d) { cutTo(d.filePath("korvo_ger.db"), 0); }},
        {"stale rollback journal", [&](const QDir& d) { writeAt(d.filePath("korvo_fis.db-journal"), 0, garbage); }},
        {"stale write-ahead log", [&](const QDir& d) { writeAt(d.filePath("korvo.db-wal"), 0, garbage); }},
        {"schema file missing", [&](const QDir& d) { ASSERT_TRUE(QFile::remove(d.filePath("korvo_mat.db"))); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QDir folder(testdb::tempDir() + QStringLiteral("/host"));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        for (const QString& f : QDir(pristine).entryList(QDir::Files)) ASSERT_TRUE(QFile::copy(pristine + u'/' + f, folder.filePath(f)));
        // The user's own files beside the database.
        const QByteArray notes("a user's notes\n");
        writeAt(folder.filePath("notas.txt"), 0, notes);
        ASSERT_TRUE(QFile::copy(pristine + QStringLiteral("/korvo_fis.db"), folder.filePath("korvo_fis.db.bak")));
        k.damage(folder);
        if (::testing::Test::HasFatalFailure()) return;

        const QStringList before = testdb::folderSnapshot(folder.path());
        const InitRun refused = init({"--db", folder.path(), "--size", "tiny"});
        EXPECT_EQ(refused.code, 1) << refused.output.toStdString();
        EXPECT_FALSE(refused.output.trimmed().contains(u'\n')) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains(QStringLiteral("nada foi alterado"))) << refused.output.toStdString();
        EXPECT_EQ(testdb::folderSnapshot(folder.path()), before);

        const InitRun forced = init({"--db", folder.path(), "--size", "tiny", "--seed", "4", "--force"});
        EXPECT_EQ(forced.code, 0) << forced.output.toStdString();
        if (forced.code == 0) {
            auto c = db::Connection::open(folder.path());
            for (const QString& schema : db::Connection::schemaNames())
                EXPECT_EQ(Query(*c, QStringLiteral("PRAGMA %1.integrity_check").arg(schema)).scalar().toString(), QStringLiteral("ok"))
                    << schema.toStdString();
            EXPECT_EQ(hostdb::storedSchemaVersion(*c), hostdb::schemaVersion());
            EXPECT_GT(Query(*c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL")).scalar().toLongLong(), 0);
        }
        EXPECT_EQ(contentOf(folder.filePath("notas.txt")), notes);
        EXPECT_EQ(contentOf(folder.filePath("korvo_fis.db.bak")), contentOf(pristine + QStringLiteral("/korvo_fis.db")));
        for (const QString& f : folder.entryList(QDir::Files))
            EXPECT_FALSE(f.endsWith(QLatin1String("-wal")) || f.endsWith(QLatin1String("-journal"))) << f.toStdString();
        QDir(folder).removeRecursively();
    }
}

// A PostgreSQL database whose host schema is only partly there (a table dropped by hand,
// the version table among them) is refused without --force and made whole with it.
TEST(InitCommandDamage, ForceRecoversAPostgresDatabaseMissingATable)
{
    if (!QFile::exists(hostProgram())) GTEST_SKIP() << "korvo-host is not built next to the tests";
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    for (const char* table : {"KORVO.VERSAO_ESQUEMA", "KORVO_FIS.ITEM_LANCAMENTO_CONTABIL"}) {
        SCOPED_TRACE(table);
        testdb::FreshDatabase database(db::Engine::PostgreSQL);
        const InitRun made = init({"--db", database.target(), "--size", "tiny", "--seed", "3"});
        ASSERT_EQ(made.code, 0) << made.output.toStdString();
        database.connection().execute(QStringLiteral("DROP TABLE %1 CASCADE").arg(QLatin1String(table)));
        const auto tables = [&] {
            return Query(database.connection(), QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema LIKE 'korvo%'"))
                .scalar()
                .toLongLong();
        };
        const qint64 left = tables();

        const InitRun refused = init({"--db", database.target(), "--size", "tiny"});
        EXPECT_EQ(refused.code, 1) << refused.output.toStdString();
        EXPECT_FALSE(refused.output.trimmed().contains(u'\n')) << refused.output.toStdString();
        EXPECT_TRUE(refused.output.contains(QStringLiteral("nada foi alterado"))) << refused.output.toStdString();
        EXPECT_EQ(tables(), left);

        const InitRun forced = init({"--db", database.target(), "--size", "tiny", "--seed", "4", "--force"});
        ASSERT_EQ(forced.code, 0) << forced.output.toStdString();
        EXPECT_GT(tables(), left);
        EXPECT_EQ(hostdb::storedSchemaVersion(database.connection()), hostdb::schemaVersion());
        EXPECT_GT(Query(database.connection(), QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL")).scalar().toLongLong(), 0);
    }
}

} // namespace
