// The older ECF layouts (0001 to 0008) against the newest, on small closings whose
// lines were worked out by hand, on SQLite and PostgreSQL.
#include "fixture.h"
#include "testdb.h"

#include "db/query.h"
#include "sped/writer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using ecftest::d;
using ecftest::Fixture;

namespace {

class EcfLayouts : public testdb::EngineTest {};

const ecf::LayoutVersion& layout(const char* code) { return *ecf::layoutVersion(QString::fromLatin1(code)); }

// Lines from `from` up to the line before the next line starting with `until`.
QStringList slice(const QStringList& lines, const QString& from, const QString& until)
{
    QStringList out;
    bool inside = false;
    for (const QString& l : lines) {
        if (l == from) inside = true;
        else if (inside && l.startsWith(until)) break;
        if (inside) out << l;
    }
    return out;
}

int fieldCount(const QString& line) { return int(line.count(u'|')) - 1; }  // REG included

// The blocks of a file in order ("0JKL9"), and a problem for every block opening whose
// IND_DAD disagrees with the block's content.
QString blocksOf(const QStringList& lines, QStringList& problems)
{
    QString blocks;
    QString opening;
    int inBlock = 0;
    for (const QString& l : lines) {
        const QString reg = l.mid(1, 4);
        if (reg.endsWith(QLatin1String("001"))) {
            blocks += reg.front();
            opening = l;
            inBlock = 0;
        }
        ++inBlock;
        if (reg.endsWith(QLatin1String("990")) && reg != u"9990") {
            const QString expected = inBlock > 2 ? QStringLiteral("0") : QStringLiteral("1");
            if (opening.section(u'|', 2, 2) != expected) problems << opening + QStringLiteral(" with ") + l;
        }
    }
    return blocks;
}

// A small closing with a bit of everything: a balance-sheet account mapped to a
// referential code, a result account closed at the year end, a signer, the answers that
// make 0021 and the justification lines appear, a LALUR and a LACS entry of the year
// and an L210 value under A12.
void smallClosing(Fixture& f)
{
    f.closing("ECF_MES_BAL_RED", "B");
    f.closing("ECF_IND_PJ_HAB", "S");
    f.closing("ECF_JUSTITICATIVA_DIFERENCA", "Ajuste de arredondamento");
    f.closing("ECF_CONTADOR_NOME", "MARIA DA SILVA");
    f.closing("ECF_CONTADOR_CNPJ_CPF", "12345678909");
    f.closing("ECF_CONTADOR_COD_QUALIF", 900);
    f.closing("ECF_PROCURADOR_NOME", "JOSE DE SOUZA");
    f.closing("ECF_PROCURADOR_COD_QUALIF", 5);
    const qint64 caixa = f.account("1", "CAIXA", 1);
    const qint64 pl = f.account("2", "PATRIMONIO", 3);
    const qint64 receita = f.account("3", "RECEITA", 4);
    f.map(caixa, f.referential("1.01.01.01.01", "CAIXA GERAL"));
    f.map(receita, f.referential("3.01.01.01.01.01", "RECEITA BRUTA"));
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "100", "0");
    f.saldo(caixa, d(10, 2), std::nullopt, "1000", "0");
    f.saldo(receita, d(10, 2), std::nullopt, "0", "1000");
    f.entry(d(10, 2), 1, {{receita, "C", "1000"}, {caixa, "D", "1000"}});
    f.yearEndClosing(d(31, 12), d(1, 1), d(31, 12));
    f.entry(d(31, 12), 9, {{receita, "D", "1000"}, {pl, "C", "1000"}});
    f.bookEntry(false, f.bookLine(false, "2", "Lucro liquido", "L"), d(1, 1), d(31, 12), "1000");
    f.bookEntry(true, f.bookLine(true, "2", "Lucro liquido", "L"), d(1, 1), d(31, 12), "1000");
    f.l210(f.l210Line("2", "Estoque inicial"), d(1, 1), d(31, 12), "500");
}

} // namespace

TEST_P(EcfLayouts, WorkerChosenFromTheRowOfAVersion)
{
    for (const ecf::LayoutVersion& l : ecf::layoutVersions()) {
        auto worker = ecf::workerFor(QString::fromLatin1(l.code), connection());
        ASSERT_EQ(worker != nullptr, l.built) << l.code;
        if (worker) {
            EXPECT_EQ(worker->name(), QLatin1String(l.worker)) << l.code;
        }
    }
    EXPECT_EQ(ecf::workerFor(QStringLiteral("0013"), connection()), nullptr);
    EXPECT_EQ(ecf::workerFor(QString(), connection()), nullptr);
    EXPECT_EQ(QByteArrayView(layout("0001").worker), "TF_ExportacaoECF");
}

TEST_P(EcfLayouts, BlocksAndOpeningRegistersOfEveryLayout)
{
    Fixture f(connection());
    smallClosing(f);
    struct Case {
        const char* code;
        const char* blocks;
        int fields0010, fields0020;  // REG included
        bool k915, m350, r0021, l210;
        const char* qualifProcurador;
    };
    const Case cases[] = {
        {"0001", "0JKL9", 15, 31, false, false, false, false, "5"},
        {"0002", "0JKL9", 15, 31, false, false, false, false, "5"},
        {"0003", "0JKLW9", 14, 32, false, false, false, false, "5"},
        {"0004", "0JKLVW9", 14, 33, false, false, false, false, "5"},
        {"0005", "0JKLVWY9", 14, 33, true, false, false, false, "5"},
        {"0006", "0JKLMVWY9", 14, 33, true, false, false, false, "5"},
        {"0007", "0JKLMVWY9", 13, 30, true, true, false, false, "5"},
        {"0008", "0JKLMVWY9", 13, 30, true, true, false, false, "005"},
        {"0009", "0JKLMVWY9", 13, 30, true, true, true, true, "005"},
        {"0010", "0JKLMVWY9", 13, 31, true, true, true, true, "005"},
        {"0011", "0JKLMVWY9", 13, 31, true, true, true, true, "005"},
        {"0012", "0JKLMVWY9", 13, 32, true, true, true, true, "005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        f.useLayout(c.code);
        const QByteArray file = f.generate();
        EXPECT_EQ(ecftest::structureProblems(file, layout(c.code)), QStringList());
        QStringList problems;
        EXPECT_EQ(blocksOf(f.lines(), problems), QLatin1String(c.blocks));
        EXPECT_EQ(problems, QStringList());
        EXPECT_TRUE(f.lines().first().startsWith(QStringLiteral("|0000|LECF|%1|").arg(QLatin1String(c.code))));
        ASSERT_EQ(f.lines({"0010"}).size(), 1);
        EXPECT_EQ(fieldCount(f.lines({"0010"}).first()), c.fields0010);
        ASSERT_EQ(f.lines({"0020"}).size(), 1);
        EXPECT_EQ(fieldCount(f.lines({"0020"}).first()), c.fields0020);
        EXPECT_EQ(!f.lines({"K915"}).isEmpty(), c.k915);
        EXPECT_EQ(!f.lines({"K935"}).isEmpty(), c.k915);
        EXPECT_EQ(!f.lines({"M350"}).isEmpty(), c.m350);
        EXPECT_EQ(!f.lines({"0021"}).isEmpty(), c.r0021);
        EXPECT_EQ(!f.lines({"L210"}).isEmpty(), c.l210);
        const QStringList signers = f.lines({"0930"});
        ASSERT_EQ(signers.size(), 2);
        EXPECT_EQ(signers[0].section(u'|', 4, 4), QLatin1String("900"));
        EXPECT_EQ(signers[1].section(u'|', 4, 4), QLatin1String(c.qualifProcurador));
    }
}

// The fields the layouts of 2023 to 2025 added to block 0, worked out by hand from the
// manuals of layouts 11 and 12: an SCP's own book without a special situation answers
// EVENTO_SCP "0" (0012 only); the newer indicators of 0020 that the closing does not keep
// are "N" (IND_PR_TRANSF in 0010 and 0011; POSSUI_CEBAS, with CEBAS empty, in 0012); 0021
// takes the closing's answers by the regime's name in each layout's list.
TEST_P(EcfLayouts, BlockZeroFieldsOfTheLayoutsOf2023To2025)
{
    Fixture f(connection());
    smallClosing(f);
    f.closing("ECF_ECD_TIPO", 2);
    f.closing("ECF_ECD_COD_SCP", "11222333000181");
    f.closing("IND_REPES", "S");
    f.closing("IND_RETID", "S");
    f.closing("IND_OUTROS", "S");
    struct Case { const char* code; const char* tail0000; const char* tail0020; const char* line0021; };
    const Case cases[] = {
        {"0009", "|2|11222333000181|", "|N|N|", "|0021|S|||N||N|N|N||N|N|N|S|N|N|S|"},
        {"0010", "|2|11222333000181|", "|N|N|N|", "|0021|S|||N||N|N|N||N|N|N|S|N|N|S|"},
        {"0011", "|2|11222333000181|", "|N|N|N|", "|0021|S|||||S|N|N|N|N|N|N|N|N|N|N|"},
        {"0012", "|2|11222333000181|0|", "|N|N|N||", "|0021|S|||||S|N|N|N|N|N|N|N|N|N|N|N|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        f.useLayout(c.code);
        f.generate();
        EXPECT_TRUE(f.lines({"0000"}).first().endsWith(QLatin1String(c.tail0000))) << f.lines({"0000"}).first().toStdString();
        EXPECT_TRUE(f.lines({"0020"}).first().endsWith(QLatin1String(c.tail0020))) << f.lines({"0020"}).first().toStdString();
        ASSERT_EQ(f.lines({"0021"}).size(), 1);
        EXPECT_EQ(f.lines({"0021"}).first(), QLatin1String(c.line0021));
    }
    // Only an SCP's own book without a special situation answers the SCP event.
    f.closing("ECF_SIT_ESPECIAL", 1);
    f.closing("ECD_DATA_SIT_ESP", d(31, 12));
    f.useLayout("0012");
    f.generate();
    EXPECT_TRUE(f.lines({"0000"}).first().endsWith(QLatin1String("|2|11222333000181||"))) << f.lines({"0000"}).first().toStdString();
}

TEST_P(EcfLayouts, PeriodCharactersAndTransitionRegimeInOpeningRegister)
{
    Fixture f(connection());
    // Annual from April to September with monthly estimates ("E" in both fields).
    f.closingPeriod(d(1, 4), d(30, 9), "A");
    f.closing("ECF_FORMA_TRIB_PER", "E");
    struct Case { const char* code; const char* mesBalRed; const char* quarters; const char* months; };
    const Case cases[] = {
        {"0001", "E", "EEEE", "EEEEEEEEEEEE"}, {"0003", "E", "EEEE", "EEEEEEEEEEEE"},
        {"0004", "E", "EEE0", "EEEEEEEEE000"}, {"0005", "E", "0EE0", "000EEEEEE000"},
        {"0007", "E", "0EE0", "000EEEEEE000"}, {"0008", "E", "0EE0", "000EEEEEE000"},
        // Without a monthly estimate answer the field is empty in every layout: one
        // character per month or nothing (a few "0" alone are refused by the ECF's
        // program, which takes twelve or, for a quarterly assessment, none).
        {"0002", "", "EEEE", ""}, {"0004", "", "EEE0", ""},
        {"0006", "", "0EE0", ""}, {"0009", "", "0EE0", ""}, {"0012", "", "0EE0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.mesBalRed);
        f.closing("ECF_MES_BAL_RED", *c.mesBalRed ? QVariant(QString::fromLatin1(c.mesBalRed)) : QVariant());
        f.useLayout(c.code);
        f.generate();
        const QStringList fields = f.lines({"0010"}).first().split(u'|');
        const int first = fieldCount(f.lines({"0010"}).first()) == 13 ? 7 : 8;  // FORMA_TRIB_PER
        EXPECT_EQ(fields[first], QLatin1String(c.quarters));
        EXPECT_EQ(fields[first + 1], QLatin1String(c.months));
    }
    // Nor are the quarters' characters written without an answer (an immune entity).
    f.closing("ECF_FORMA_TRIB_PER", QVariant());
    for (const char* code : {"0004", "0006", "0012"}) {
        f.useLayout(code);
        f.generate();
        const QString line = f.lines({"0010"}).first();
        EXPECT_EQ(line.split(u'|')[fieldCount(line) == 13 ? 7 : 8], QString()) << code;
    }
    f.closing("ECF_FORMA_TRIB_PER", "E");

    // OPT_EXT_RTT and DIF_FCONT of the two oldest layouts: the FCONT difference is kept
    // unless the company opted for the end of the transition regime.
    f.closing("ECF_MES_BAL_RED", "E");
    f.closing("ECF_DIF_FCONT", "S");
    struct Rtt { int tributacao; const char* rtt; const char* tail; };
    const Rtt rtts[] = {{1, "N", "|N|S|"}, {1, "S", "|S||"}, {5, "S", "||S|"}};
    for (const char* code : {"0001", "0002"})
        for (const Rtt& r : rtts) {
            SCOPED_TRACE(std::string(code) + " " + r.rtt + " " + std::to_string(r.tributacao));
            f.closing("ECF_FORMA_TRIBUTACAO", r.tributacao);
            f.closing("ECF_OPT_EXT_RTT", r.rtt);
            f.useLayout(code);
            f.generate();
            EXPECT_TRUE(f.lines({"0010"}).first().endsWith(QLatin1String(r.tail))) << f.lines({"0010"}).first().toStdString();
        }
}

TEST_P(EcfLayouts, ReferentialBalancesAndIncomeStatementOfTheOlderLayouts)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    const qint64 balanceSheet = 1;
    f.account("1", "ATIVO", 1);
    const qint64 caixa = f.account("1.1", "CAIXA", 1);
    const qint64 bancos = f.account("1.2", "BANCOS", 1);
    const qint64 estoque = f.account("1.3", "ESTOQUE", 1);
    const qint64 outros = f.account("1.01.02", "OUTROS CREDITOS", 1);  // never mapped, its classification a code
    const qint64 pl = f.account("2", "PATRIMONIO", 3);
    f.account("3", "RESULTADO", 4);
    const qint64 receita = f.account("3.1", "RECEITA", 4);
    for (qint64 a : {caixa, bancos, outros})
        db::Query(connection(), QStringLiteral("UPDATE KORVO_FIS.CONTA_CONTABIL SET BALANCO_PATRIMONIAL = %1 "
                                               "WHERE CODIGO_CONTA_CONTABIL = %2").arg(balanceSheet).arg(a)).exec();
    const qint64 caixaGeral = f.referential("1.01.01.01.01", "CAIXA GERAL");
    f.map(caixa, caixaGeral);
    f.map(bancos, caixaGeral);
    f.map(estoque, f.referential("1.01.03.01.01", "ESTOQUES"));
    f.referential("1.01.02", "OUTROS CREDITOS REF", "S");
    f.map(receita, f.referential("3.01.01.01.01.01", "RECEITA BRUTA"));

    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "100", "0");
    f.saldo(bancos, d(31, 12, 2021), std::nullopt, "200", "0");
    f.saldo(estoque, d(31, 12, 2021), std::nullopt, "70", "0");
    f.saldo(outros, d(31, 12, 2021), std::nullopt, "30", "0");
    // Sales of 1000 in February, 300 in November and 200 on the last day of the year,
    // then the year-end closing entry.
    f.saldo(caixa, d(10, 2), std::nullopt, "1000", "0");
    f.saldo(receita, d(10, 2), std::nullopt, "0", "1000");
    f.entry(d(10, 2), 1, {{receita, "C", "1000"}, {caixa, "D", "1000"}});
    f.saldo(caixa, d(15, 11), std::nullopt, "300", "0");
    f.saldo(receita, d(15, 11), std::nullopt, "0", "300");
    f.entry(d(15, 11), 1, {{receita, "C", "300"}, {caixa, "D", "300"}});
    f.saldo(caixa, d(31, 12), std::nullopt, "200", "0");
    f.saldo(receita, d(31, 12), std::nullopt, "1500", "200");
    f.saldo(pl, d(31, 12), std::nullopt, "0", "1500");
    f.entry(d(31, 12), 1, {{receita, "C", "200"}, {caixa, "D", "200"}});
    f.yearEndClosing(d(31, 12), d(1, 1), d(31, 12));
    f.entry(d(31, 12), 9, {{receita, "D", "1500"}, {pl, "C", "1500"}});

    struct Case {
        const char* code;
        QStringList k156, k356;
        QStringList l100T01;  // under L030 T01
        int l100;             // in the whole file
        QStringList l300;     // in the whole file
    };
    const QString l300Day = "|L300|3.01.01.01.01.01|RECEITA BRUTA|A|6|04||200|C|";
    const QString outrosLine = "|L100|1.01.02|OUTROS CREDITOS REF|S|3|||30|D|30|D|";
    const Case cases[] = {
        // The year-end closing of the closing period dates K356 in every period: the
        // balance before the period's last day plus that day's own movement
        // (-1000 + -200 in T01, -1300 + -200 in T04). L100 and L300 of the whole
        // closing, one L100 line per account; L300 of the closing day.
        {"0001", {"|K156|1.01.01.01.01|1100|D|", "|K156|1.01.01.01.01|1600|D|"},
         {"|K356|3.01.01.01.01.01|1200|C|", "|K356|3.01.01.01.01.01|1500|C|"},
         {"|L100|1.01.01.01.01|CAIXA GERAL|A|5|||100|D|1600|D|", "|L100|1.01.01.01.01|CAIXA GERAL|A|5|||200|D|200|D|",
          outrosLine},
         12, {l300Day, l300Day, l300Day, l300Day}},
        {"0003", {"|K156|1.01.01.01.01|1100|D|", "|K156|1.01.01.01.01|1600|D|"},
         {"|K356|3.01.01.01.01.01|1200|C|", "|K356|3.01.01.01.01.01|1500|C|"},
         {"|L100|1.01.01.01.01|CAIXA GERAL|A|5|||100|D|1600|D|", "|L100|1.01.01.01.01|CAIXA GERAL|A|5|||200|D|200|D|",
          outrosLine},
         12, {l300Day, l300Day, l300Day, l300Day}},
        // L100 per code and per L period, balance-sheet accounts only; L300 of each
        // L030 line's last day (only T04 has a closing entry on it).
        {"0004", {"|K156|1.01.01.01.01|1100|D|", "|K156|1.01.01.01.01|1600|D|"},
         {"|K356|3.01.01.01.01.01|1200|C|", "|K356|3.01.01.01.01.01|1500|C|"},
         {"|L100|1.01.01.01.01|CAIXA GERAL|A|5|||300|D|1300|D|", outrosLine}, 8, {l300Day}},
        // K156 with opening and movement; K356 the period's movement, still dated by the
        // year-end closing of the closing period; L100 of every account, synthetic codes kept.
        {"0005", {"|K156|1.01.01.01.01|100|D|1000|0|1100|D|", "|K156|1.01.01.01.01|1100|D|500|0|1600|D|"},
         {"|K356|3.01.01.01.01.01|1000|C|", "|K356|3.01.01.01.01.01|500|C|"},
         {"|L100|1.01.01.01.01|CAIXA GERAL|A|5|||300|D|1000|0|1300|D|",
          "|L100|1.01.02|OUTROS CREDITOS REF|S|3|||30|D|0|0|30|D|",
          "|L100|1.01.03.01.01|ESTOQUES|A|5|||70|D|0|0|70|D|"},
         12, {l300Day}},
        // K156 under every K155 line, a balance without movement included; K356 under
        // every K355 line and L300 of every L period: each quarter's sales, with or
        // without the year-end closing.
        {"0009",
         {"|K156|1.01.01.01.01|100|D|1000|0|1100|D|", "|K156|1.01.01.01.01|200|D|0|0|200|D|",
          "|K156|1.01.03.01.01|70|D|0|0|70|D|", "|K156|1.01.01.01.01|1100|D|0|0|1100|D|",
          "|K156|1.01.01.01.01|200|D|0|0|200|D|", "|K156|1.01.03.01.01|70|D|0|0|70|D|",
          "|K156|1.01.01.01.01|1100|D|0|0|1100|D|", "|K156|1.01.01.01.01|200|D|0|0|200|D|",
          "|K156|1.01.03.01.01|70|D|0|0|70|D|", "|K156|1.01.01.01.01|1100|D|500|0|1600|D|",
          "|K156|1.01.01.01.01|200|D|0|0|200|D|", "|K156|1.01.03.01.01|70|D|0|0|70|D|"},
         {"|K356|3.01.01.01.01.01|1000|C|", "|K356|3.01.01.01.01.01|500|C|"},
         {"|L100|1.01.01.01.01|CAIXA GERAL|A|5|||300|D|1000|0|1300|D|",
          "|L100|1.01.03.01.01|ESTOQUES|A|5|||70|D|0|0|70|D|"},
         8, {"|L300|3.01.01.01.01.01|RECEITA BRUTA|A|6|04||1000|C|", "|L300|3.01.01.01.01.01|RECEITA BRUTA|A|6|04||500|C|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        f.useLayout(c.code);
        const QByteArray file = f.generate();
        EXPECT_EQ(ecftest::structureProblems(file, layout(c.code)), QStringList());
        EXPECT_EQ(f.lines({"K156"}).join(u'\n').toStdString(), c.k156.join(u'\n').toStdString());
        EXPECT_EQ(f.lines({"K356"}).join(u'\n').toStdString(), c.k356.join(u'\n').toStdString());
        QStringList t01 = slice(f.lines(), "|L030|01012022|31032022|T01|", "|L030");
        t01 = t01.filter(QRegularExpression(QStringLiteral("^\\|L100\\|")));
        EXPECT_EQ(t01, c.l100T01);
        EXPECT_EQ(f.lines({"L100"}).size(), c.l100);
        EXPECT_EQ(f.lines({"L300"}).join(u'\n').toStdString(), c.l300.join(u'\n').toStdString());
    }
}

TEST_P(EcfLayouts, BlockMOfLalurOnlyAndTheDatesOfPartBAccounts)
{
    Fixture f(connection());
    f.partBAccount("PB-CSLL", "C");
    f.bookEntry(false, f.bookLine(false, "2", "Lucro liquido", "L"), d(1, 1), d(31, 3), "100");
    f.bookEntry(false, f.bookLine(false, "3", "Adicao", "A"), d(1, 1), d(31, 12), "40");
    f.bookEntry(true, f.bookLine(true, "2", "Lucro liquido", "L"), d(1, 1), d(31, 12), "100");
    const auto blockM = [&] {
        QStringList out;
        for (const QString& l : f.lines())
            if (l.startsWith(QLatin1String("|M"))) out << l;
        return out;
    };

    // Presumed profit ("P"): layout 0006 has no block M at all, nor a 9900 line for it.
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    f.closing("ECF_FORMA_TRIB_PER", "P");
    f.useLayout("0006");
    QByteArray file = f.generate();
    EXPECT_EQ(blockM(), QStringList());
    EXPECT_TRUE(f.lines({"9900"}).filter(QStringLiteral("|9900|M")).isEmpty());
    EXPECT_EQ(ecftest::structureProblems(file, layout("0006")), QStringList());
    EXPECT_EQ(slice(f.lines(), "|L990|2|", "|W001").first(), "|L990|2|");
    EXPECT_EQ(slice(f.lines(), "|L990|2|", "|W001").last(), "|V990|2|");

    // Real profit per quarter: the four quarters, but LALUR entries only under A00, so none.
    const QString m010Old = "|M010|PB-CSLL|Conta PB-CSLL|31122022|123456|31122026|I|1500|D||";
    f.closing("ECF_FORMA_TRIB_PER", "R");
    file = f.generate();
    EXPECT_EQ(blockM(), (QStringList{"|M001|0|", m010Old, "|M030|01012022|31032022|T01|", "|M030|01042022|30062022|T02|",
                                     "|M030|01072022|30092022|T03|", "|M030|01102022|31122022|T04|", "|M990|7|"}));
    EXPECT_EQ(ecftest::structureProblems(file, layout("0006")), QStringList());

    // Annual with estimates: the LALUR entries of the year under A00, no LACS.
    f.closingPeriod(d(1, 1), d(31, 12), "A");
    f.closing("ECF_FORMA_TRIB_PER", "E");
    f.generate();
    EXPECT_EQ(slice(blockM(), "|M030|01012022|31122022|A00|", "|M030|01012022|31012022|A01|"),
              (QStringList{"|M030|01012022|31122022|A00|", "|M300|3|Adicao|A|4|40||"}));
    EXPECT_EQ(f.lines({"M300"}).size(), 1);
    EXPECT_TRUE(f.lines({"M350"}).isEmpty());

    // 0007: LACS too; the part B account's tax as stored, its date still the closing's end.
    f.useLayout("0007");
    f.generate();
    EXPECT_EQ(f.lines({"M010"}), QStringList{"|M010|PB-CSLL|Conta PB-CSLL|31122022|123456|31122026|C|1500|D||"});
    EXPECT_FALSE(f.lines({"M350"}).isEmpty());
    f.useLayout("0008");
    f.generate();
    EXPECT_EQ(f.lines({"M010"}), QStringList{"|M010|PB-CSLL|Conta PB-CSLL|15032020|123456|31122026|C|1500|D||"});
}

TEST_P(EcfLayouts, FailedRunOfAnOlderLayoutLeavesNoFileAndStoresNothing)
{
    struct Screen : ecf::ClosingScreen {
        QStringList calls;
        void mostraMensagem(bool, const QString&) override { calls << QStringLiteral("mostraMensagem"); }
        void GravaArquivoECF() override { calls << QStringLiteral("GravaArquivoECF"); }
        void informacao(const QString&, const QString&) override { calls << QStringLiteral("informacao"); }
    } screen;
    Fixture f(connection());
    f.useLayout("0003");
    const qint64 caixa = f.account("1", "CAIXA | BANCOS", 1);
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "10", "0");
    const QDir dir(testdb::tempDir());
    for (const QString& name : dir.entryList({QStringLiteral("ECF*")}, QDir::Files)) QFile::remove(dir.filePath(name));
    EXPECT_THROW(f.generate(&screen), sped::ValueError);
    EXPECT_EQ(dir.entryList({QStringLiteral("ECF*")}, QDir::Files), QStringList());
    EXPECT_EQ(screen.calls, QStringList());
}

KORVO_INSTANTIATE_ENGINES(EcfLayouts);
