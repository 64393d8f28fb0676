#include "ecdfixture.h"

#include "ecd/layouts.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "sped/cp1252.h"
#include "testdb.h"

#include <QFile>
#include <QSet>

namespace ecdtest {

using db::Decimal;
using db::Query;

Fixture::Fixture(db::Connection& c) : m_c(c) { hostdb::createSchema(c); }

void Fixture::exec(const QString& sql, const QVariantMap& values)
{
    Query q(m_c, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it) q.bind(it.key(), it.value());
    q.exec();
}

void Fixture::company(qint64 code, const QString& name, const QString& form)
{
    // One city and postal code shared by every company of the fixture.
    if (Query(m_c, "SELECT COUNT(*) FROM KORVO_FIN.CIDADE WHERE ID_CIDADE = 1").scalar().toInt() == 0) {
        exec("INSERT INTO KORVO_FIN.CIDADE (ID_CIDADE, NOME, UF, CODIGO_MUNICIPIO_IBGE) VALUES (1, 'Curitiba', 'PR', 4106902)");
        exec("INSERT INTO KORVO_FIN.CEP (CEP, CODIGO_CIDADE) VALUES ('80010-000', 1)");
    }
    exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, UF, INSCRICAO_ESTADUAL, INSCRICAO_MUNICIPAL,"
         " NUMERO_REGISTRO, DATA_REGISTRO, CIDADE, CEP, ID_PAIS, EMPRESA_GRANDE_PORTE, FORMA_ESCRITURACAO_SPED)"
         " VALUES (:c, :n, :cgc, 'PR', '90.123.456-7', '12345', '41200012345', :dr, 'Curitiba', '80010-000', 1, 0, :f)",
         {{"c", code}, {"n", name}, {"cgc", QStringLiteral("12.345.678/0001-%1").arg(code, 2, 10, QLatin1Char('0'))},
          {"dr", QDate(2010, 5, 4)}, {"f", form}});
}

qint64 Fixture::branch(qint64 company, qint64 branchCode)
{
    const qint64 id = m_nextBranch++;
    const qint64 branchCompany = 100 + id;
    exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, UF, INSCRICAO_ESTADUAL, CEP, ID_PAIS)"
         " VALUES (:c, :n, :cgc, 'SC', '25.555.666', '80010-000', 1)",
         {{"c", branchCompany}, {"n", QStringLiteral("FILIAL %1").arg(branchCode)},
          {"cgc", QStringLiteral("12.345.678/%1-99").arg(branchCode + 1, 4, 10, QLatin1Char('0'))}});
    exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA, PADRAO)"
         " VALUES (:id, :e, :ef, :cf, 1, 0, 0)",
         {{"id", id}, {"e", company}, {"ef", branchCompany}, {"cf", branchCode}});
    return id;
}

qint64 Fixture::account(qint64 company, const QString& classification, const QString& description, int group,
                        const QString& resultType)
{
    const qint64 key = m_nextAccount++;
    const qsizetype dot = classification.lastIndexOf(u'.');
    QVariant parent;
    if (dot > 0) parent = accountKey(company, classification.left(dot));
    exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO,"
         " SEQUENCIAL_PAI, GRUPO_CONTAS, TIPO_CLASSIFICACAO, ATIVA, DATA_CRIACAO)"
         " VALUES (:k, :e, :conta, :cl, :d, :pai, :g, :t, 1, :dc)",
         {{"k", key}, {"e", company}, {"conta", key}, {"cl", classification}, {"d", description}, {"pai", parent},
          {"g", group}, {"t", resultType.isEmpty() ? QVariant() : QVariant(resultType)}, {"dc", QDate(2015, 1, 2)}});
    m_accounts.insert({company, classification}, key);
    return key;
}

qint64 Fixture::accountKey(qint64 company, const QString& classification) const
{
    return m_accounts.value({company, classification}, 0);
}

qint64 Fixture::history(int code, const QString& text, bool sendsDocument)
{
    const qint64 id = m_nextHistory++;
    exec("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES,"
         " ENVIA_NUM_LANC_ECD) VALUES (:id, :c, :d, 'A', 0, :s)",
         {{"id", id}, {"c", code}, {"d", text}, {"s", sendsDocument ? 1 : 0}});
    return id;
}

void Fixture::costObject(int code, const QString& text)
{
    exec("INSERT INTO KORVO_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO) VALUES (:c, :d)", {{"c", code}, {"d", text}});
}

qint64 Fixture::entry(qint64 company, QDate date, const QVariant& document, const std::vector<Item>& items,
                      qint64 historyId, int origin)
{
    const qint64 id = m_nextEntry++;
    Decimal total;
    for (const Item& i : items)
        if (i.type == 'D') total += Decimal::fromString(QString::fromLatin1(i.value));
    Query(m_c, "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM,"
               " SEQUENCIAL_DIA, DOCUMENTO, ID_HISTORICO, VALOR) VALUES (:id, :e, :d, :o, :s, :doc, :h, :v)")
        .bind("id", id).bind("e", company).bind("d", date).bind("o", origin).bind("s", id).bind("doc", document)
        .bind("h", historyId ? QVariant(historyId) : QVariant()).bind("v", total).exec();
    for (const Item& i : items) {
        const Decimal v = Decimal::fromString(QString::fromLatin1(i.value));
        const qint64 account = accountKey(company, i.account);
        Query(m_c, "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,"
                   " CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO) VALUES (:i, :l, :c, :f, :t, :v, :o)")
            .bind("i", m_nextItem++).bind("l", id).bind("c", account)
            .bind("f", i.branch ? QVariant(i.branch) : QVariant()).bind("t", QString(QChar::fromLatin1(i.type)))
            .bind("v", v).bind("o", i.costObject).exec();
        auto& b = m_balances[{account, date, i.branch}];
        (i.type == 'D' ? b.first : b.second) += v;
    }
    m_balancesDirty = true;
    return id;
}

void Fixture::writeBalances()
{
    if (!m_balancesDirty) return;
    exec("DELETE FROM KORVO_FIS.SALDO_CONTA");
    Query q(m_c, "INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO)"
                 " VALUES (:c, :d, :f, :deb, :cred)");
    for (const auto& [key, dc] : m_balances) {
        const auto& [account, date, branch] = key;
        q.bind("c", account).bind("d", date).bind("f", branch ? QVariant(branch) : QVariant())
            .bind("deb", dc.first).bind("cred", dc.second).exec();
    }
    m_balancesDirty = false;
}

void Fixture::fiscalYear(qint64 company, QDate from, QDate to, QDate closingDate, bool cancelled)
{
    const qint64 id = m_nextYear++;
    exec("INSERT INTO KORVO_FIS.CONFIGURACAO_EXERCICIO (ID_CONFIGURACAO_EXERCICIO, CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL,"
         " CONTADOR_NOME, CONTADOR_CPF) VALUES (:id, :e, :a, :b, 'MARIA CONTADORA', '12345678901')",
         {{"id", id}, {"e", company}, {"a", from}, {"b", to}});
    exec("INSERT INTO KORVO_FIS.ENCERRAMENTO_EXERCICIO (ID_ENCERRAMENTO_EXERCICIO, ID_CONFIGURACAO_EXERCICIO, DATA_BASE,"
         " DATA_CANCELAMENTO) VALUES (:id, :c, :d, :x)",
         {{"id", id}, {"c", id}, {"d", closingDate.isValid() ? closingDate : to},
          {"x", cancelled ? QVariant(to) : QVariant()}});
}

qint64 Fixture::closing(qint64 company, QDate from, QDate to, bool consolidated)
{
    const qint64 id = m_nextClosing++;
    exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
         " ECF_SIT_ESPECIAL, ECF_IND_SIT_INI_PER, ECF_ECD_TIPO, ECD_FINALIDADE_ESCRITURACAO, ESCRITURACAO_CONSOLIDADA,"
         " INDICADOR_MUDANCA_PLANO_CONTAS, CODIGO_PLANO_REFERENCIAL, ECF_FORMA_APURACAO)"
         " VALUES (:id, :e, :a, :b, 0, 0, 0, 0, :cons, 0, 1, 'A')",
         {{"id", id}, {"e", company}, {"a", from}, {"b", to}, {"cons", consolidated ? 1 : 0}});
    return id;
}

void Fixture::extemporaneous(qint64 closing, qint64 entry, const QString& reason)
{
    exec("INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL,"
         " ID_LANCAMENTO_CONTABIL, MOTIVO) VALUES (:id, :a, :l, :m)",
         {{"id", m_nextExt++}, {"a", closing}, {"l", entry}, {"m", reason}});
}

QByteArray Fixture::generate(qint64 closing, const QString& order, const QList<int>& books,
                             std::optional<QStringList> branches, QString path, sped::Progress* progress)
{
    writeBalances();
    if (path.isEmpty()) path = testdb::tempDir() + QStringLiteral("/ECD.txt");
    hostdb::LocalRoutines routines(m_c);
    ecd::Request r;
    r.closingId = closing;
    r.order = order;
    r.books = books;
    r.branchCodes = branches;
    r.path = path;
    r.header = header;
    m_result = ecd::Generator(m_c, routines, progress).run(r);
    QFile f(m_result.path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QStringList allLines(const QByteArray& file)
{
    QStringList out = sped::cp1252::decode(file).split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

QStringList lines(const QByteArray& file, const char* reg)
{
    const QString prefix = QStringLiteral("|%1|").arg(QLatin1String(reg));
    QStringList out;
    for (const QString& l : allLines(file))
        if (l.startsWith(prefix)) out << l;
    return out;
}

QStringList movementProblems(const QByteArray& file)
{
    QStringList problems;
    auto amount = [](const QString& text, const QString& indicator) {
        const Decimal v = Decimal::fromString(QString(text).replace(u',', u'.'));
        return indicator == QLatin1String("C") ? -v : v;
    };
    auto ddmmyyyy = [](const QString& t) { return QDate::fromString(t, QStringLiteral("ddMMyyyy")); };
    // Items of the entries by date and account.
    std::map<std::pair<QDate, QString>, std::pair<Decimal, Decimal>> items;
    QDate entryDate;
    for (const QString& line : allLines(file)) {
        const QStringList f = line.split(u'|');
        if (f.value(1) == QLatin1String("I200")) entryDate = ddmmyyyy(f.value(3));
        if (f.value(1) == QLatin1String("I250")) {
            auto& dc = items[{entryDate, f.value(2)}];
            (f.value(5) == QLatin1String("D") ? dc.first : dc.second) += amount(f.value(4), QString());
        }
    }
    QDate from, to;
    std::map<QString, Decimal> lastClosing;
    Decimal monthDebits, monthCredits;
    auto endMonth = [&]() {
        if (from.isValid() && monthDebits != monthCredits)
            problems << QStringLiteral("month %1: debits %2, credits %3").arg(from.toString("MM/yyyy"), monthDebits.toString(), monthCredits.toString());
        monthDebits = monthCredits = Decimal();
    };
    for (const QString& line : allLines(file)) {
        const QStringList f = line.split(u'|');
        if (f.value(1) == QLatin1String("I150")) {
            endMonth();
            from = ddmmyyyy(f.value(2));
            to = ddmmyyyy(f.value(3));
            continue;
        }
        if (f.value(1) != QLatin1String("I155")) continue;
        const QString account = f.value(2);
        const Decimal opening = amount(f.value(4), f.value(5)), closing = amount(f.value(8), f.value(9));
        const Decimal debit = amount(f.value(6), QString()), credit = amount(f.value(7), QString());
        monthDebits += debit;
        monthCredits += credit;
        Decimal itemDebits, itemCredits;
        for (auto it = items.lower_bound({from, QString()}); it != items.end() && it->first.first <= to; ++it)
            if (it->first.second == account) {
                itemDebits += it->second.first;
                itemCredits += it->second.second;
            }
        if (itemDebits != debit || itemCredits != credit)
            problems << QStringLiteral("%1: items %2/%3").arg(line, itemDebits.toString(), itemCredits.toString());
        if (opening + debit - credit != closing) problems << line + QStringLiteral(": closing is not opening plus movement");
        const auto last = lastClosing.find(account);
        if (last != lastClosing.end() && last->second != opening)
            problems << QStringLiteral("%1: the month before closed at %2").arg(line, last->second.toString());
        lastClosing[account] = closing;
    }
    endMonth();
    return problems;
}

QStringList structureProblems(const QByteArray& file)
{
    QStringList problems;
    if (file.contains("QTD_LIN_")) problems << QStringLiteral("placeholder left in the file");
    if (!file.endsWith("\r\n")) problems << QStringLiteral("file does not end with CR LF");
    // Logical registers: a J801 document spans physical lines up to its closing mark.
    QStringList registers;
    const QStringList physical = allLines(file);
    for (int i = 0; i < physical.size(); ++i) {
        QString line = physical[i];
        if (line.startsWith(QLatin1String("|J801|")))
            while (!line.endsWith(QLatin1String("|J801FIM|")) && i + 1 < physical.size()) line += QStringLiteral("\n") + physical[++i];
        registers << line;
    }
    const sped::Layout& layout = *ecd::layoutFor(QStringLiteral("9.00"))->fields;
    QMap<QString, int> perType;
    QMap<QChar, int> perBlock;
    QMap<QString, QStringList> firstOf;
    for (const QString& r : registers) {
        if (!r.startsWith(u'|') || !r.endsWith(u'|') || r.size() < 6) {
            problems << QStringLiteral("bad line: %1").arg(r.left(60));
            continue;
        }
        QStringList f = r.mid(1, r.size() - 2).split(u'|');
        const QString reg = f.takeFirst();
        const auto* fields = layout.fields(reg.toLatin1().constData());
        if (!fields) problems << QStringLiteral("register %1 not in the layout").arg(reg);
        else if (f.size() != fields->size())
            problems << QStringLiteral("%1 has %2 fields, not %3: %4").arg(reg).arg(f.size()).arg(fields->size()).arg(r.left(80));
        ++perType[reg];
        ++perBlock[reg[0]];
        if (!firstOf.contains(reg)) firstOf.insert(reg, f);
    }
    const int total = registers.size();
    auto expect = [&](const QString& what, const QString& got, qint64 want) {
        if (got != QString::number(want)) problems << QStringLiteral("%1 is %2, expected %3").arg(what, got).arg(want);
    };
    for (const char* close : {"0990", "I990", "J990", "K990"})
        if (firstOf.contains(QLatin1String(close))) {
            const QString c = QLatin1String(close);
            expect(c, firstOf[c].value(0), perBlock[c[0]]);
        }
    if (!firstOf.contains(QStringLiteral("K001")) && firstOf.contains(QStringLiteral("K990"))) problems << QStringLiteral("K990 without K001");
    QSet<QString> listed;
    int nineHundred = 0;
    for (const QString& r : registers)
        if (r.startsWith(QLatin1String("|9900|"))) {
            const QStringList f = r.split(u'|');
            ++nineHundred;
            listed.insert(f.value(2));
            expect(QStringLiteral("9900 of ") + f.value(2), f.value(3), perType.value(f.value(2)));
        }
    for (auto it = perType.cbegin(); it != perType.cend(); ++it)
        if (!listed.contains(it.key())) problems << QStringLiteral("type %1 missing from 9900").arg(it.key());
    expect(QStringLiteral("9900 lines"), QString::number(nineHundred), perType.value(QStringLiteral("9900")));
    expect(QStringLiteral("9990"), firstOf.value(QStringLiteral("9990")).value(0), perBlock[u'9']);
    expect(QStringLiteral("9999"), firstOf.value(QStringLiteral("9999")).value(0), total);
    expect(QStringLiteral("I030 QTD_LIN"), firstOf.value(QStringLiteral("I030")).value(3), total);
    expect(QStringLiteral("J900 QTD_LIN"), firstOf.value(QStringLiteral("J900")).value(4), total);
    expect(QStringLiteral("I990"), firstOf.value(QStringLiteral("I990")).value(0), perBlock[u'I']);
    if (registers.value(0).left(6) != QLatin1String("|0000|")) problems << QStringLiteral("first line is not 0000");
    if (registers.value(registers.size() - 1).left(6) != QLatin1String("|9999|")) problems << QStringLiteral("last line is not 9999");
    return problems;
}

} // namespace ecdtest
