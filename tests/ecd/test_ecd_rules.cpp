// Books the tax authority's validation program accepts: each rule of its manual that the
// engine keeps, with the case that the rule is about and its counter-case, on small
// hand-worked fixtures.
#include "ecdfixture.h"
#include "testdb.h"

#include "ecd/composition.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ecdtest;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Assets, liabilities with equity under them, and results; a fiscal year 2022 closed on
// 31 December with a closing entry.
void yearWithResults(Fixture& f, qint64 company)
{
    f.account(company, "1", "ATIVO", 1);
    f.account(company, "1.1", "CIRCULANTE", 1);
    f.account(company, "1.1.01", "CAIXA", 1);
    f.account(company, "1.1.02", "BANCOS", 1);
    f.account(company, "2", "PASSIVO", 2);
    f.account(company, "2.1", "CIRCULANTE", 2);
    f.account(company, "2.1.01", "FORNECEDORES", 2);
    f.account(company, "2.3", "PATRIMONIO LIQUIDO", 3);
    f.account(company, "2.3.01", "LUCROS", 3);
    f.account(company, "4", "RESULTADO", 4);
    f.account(company, "4.1", "RECEITAS", 4, "R");
    f.account(company, "4.1.01", "VENDAS", 4, "R");
    f.fiscalYear(company, d(2022, 1, 1), d(2022, 12, 31));
    f.entry(company, d(2022, 3, 10), "V1", {{"1.1.01", 'D', "80.00"}, {"4.1.01", 'C', "80.00"}});
    f.entry(company, d(2022, 12, 31), "E1", {{"4.1.01", 'D', "80.00"}, {"2.3.01", 'C', "80.00"}}, 0, 9);
}

QList<int> booksOf(const QString& form)
{
    if (form == QLatin1String("R") || form == QLatin1String("B")) return {1};
    if (form == QLatin1String("A")) return {11};
    if (form == QLatin1String("Z")) return {12};
    return {};
}

bool has(const QByteArray& book, const char* reg) { return !lines(book, reg).isEmpty(); }

} // namespace

class EcdRules : public testdb::EngineTest {};

// The composition of the books: a form never carries a register the manual marks "not
// applicable" to it. The auxiliary books (A, Z) carry no I052, I350/I355, statements
// (J005, J100, J150) nor block K, even for a consolidated closing with a year-end
// closing in the period; the other forms keep them.
TEST_P(EcdRules, EachFormCarriesOnlyTheRegistersItsCompositionAllows)
{
    struct Case {
        const char* form;
        bool statements;
    };
    const Case cases[] = {{"G", true}, {"R", true}, {"B", true}, {"A", false}, {"Z", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        testdb::FreshDatabase database(engine());
        Fixture f(database.connection());
        const QString form = QString::fromLatin1(c.form);
        f.company(1, "EMPRESA UM LTDA", form);
        f.company(2, "EMPRESA DOIS LTDA", "G");
        yearWithResults(f, 1);
        f.account(2, "1", "ATIVO", 1);
        const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31), true);
        f.exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL,"
               " CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)"
               " VALUES (1, :a, 2, :i, :f, 60, 100)",
               {{"a", closing}, {"i", d(2022, 1, 1)}, {"f", d(2022, 12, 31)}});

        const QByteArray book = f.generate(closing, "1", booksOf(form));
        for (const QString& line : allLines(book)) {
            if (!line.startsWith(u'|') || line.startsWith(QLatin1String("|J801FIM"))) continue;
            EXPECT_NE(ecd::presence(form, line.mid(1, 4).toLatin1().constData()), ecd::Presence::NotApplicable)
                << line.toStdString();
        }
        for (const char* reg : {"I052", "I350", "I355", "J005", "J100", "J150", "K001", "K300"})
            EXPECT_EQ(has(book, reg), c.statements) << reg;
        EXPECT_EQ(lines(book, "0000").value(0).contains("|N|S|0|"), c.statements);  // IND_ESC_CONS
        EXPECT_EQ(structureProblems(book), QStringList());
    }
}

// An extemporaneous entry (I200 "X", written on the book's last day, dated in an earlier
// year) is in the movement of the last month (REGRA_VALIDACAO_VALOR_DEB / _CRED: the
// items of a month's entries are the month's debits and credits), and the openings are
// those of the book delivered for the previous period, which did not have it. The
// counter-case: the same entry not declared extemporaneous is part of the openings and
// of no month's movement.
TEST_P(EcdRules, ExtemporaneousEntryMovesInTheLastMonthAndStaysOutOfTheOpenings)
{
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared extemporaneous" : "ordinary entry of the year before");
        testdb::FreshDatabase database(engine());
        Fixture f(database.connection());
        f.company(1, "EMPRESA UM LTDA", "G");
        yearWithResults(f, 1);
        f.entry(1, d(2021, 11, 5), "S0", {{"1.1.01", 'D', "50.00"}, {"2.1.01", 'C', "50.00"}});
        const qint64 late = f.entry(1, d(2021, 12, 20), "X1", {{"1.1.02", 'D', "25.00"}, {"1.1.01", 'C', "25.00"}});
        const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
        if (declared) f.extemporaneous(closing, late, QStringLiteral("Transferência não lançada em 2021"));

        const QByteArray book = f.generate(closing);
        const QStringList i155 = lines(book, "I155");
        const QString id = QString::number(late);
        if (declared) {
            EXPECT_EQ(lines(book, "I200").value(0), "|I200|" + id + "|31122022|25|X|20122021|");
            // January opens as the 2021 book closed: without the entry.
            EXPECT_EQ(i155.mid(0, 2), QStringList({"|I155|1.1.01||50|D|0|0|50|D|", "|I155|2.1.01||50|C|0|0|50|C|"}));
            // December carries it and closes at the true balances.
            EXPECT_TRUE(i155.contains("|I155|1.1.01||130|D|0|25|105|D|")) << i155.join(u'\n').toStdString();
            EXPECT_TRUE(i155.contains("|I155|1.1.02||0|D|25|0|25|D|")) << i155.join(u'\n').toStdString();
            EXPECT_TRUE(lines(book, "J100").contains("|J100|1.1.01|D|3|1.1|A|CAIXA|50|D|105|D||"));
            EXPECT_TRUE(lines(book, "J100").contains("|J100|1.1.02|D|3|1.1|A|BANCOS|0|D|25|D||"));
        } else {
            EXPECT_TRUE(lines(book, "I200").filter("|X|").isEmpty());
            EXPECT_EQ(i155.mid(0, 3), QStringList({"|I155|1.1.01||25|D|0|0|25|D|", "|I155|1.1.02||25|D|0|0|25|D|",
                                                   "|I155|2.1.01||50|C|0|0|50|C|"}));
            EXPECT_TRUE(lines(book, "J100").contains("|J100|1.1.01|D|3|1.1|A|CAIXA|25|D|105|D||"));
        }
        // Either way the months chain, debits equal credits, and the items are the movement.
        EXPECT_EQ(structureProblems(book), QStringList());
        EXPECT_EQ(movementProblems(book), QStringList());
    }
}

// An entry declared extemporaneous but dated within the book is an ordinary entry of its
// date (REGRA_DT_LCTO_EXT_INV: the original date lies before the book); one dated after
// the book belongs to a later book; one on a result account is refused before any file
// (REGRA_LANC_EXT_CONTA_RESULTADO).
TEST_P(EcdRules, ExtemporaneousDeclarationsTheBookCannotCarry)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    yearWithResults(f, 1);
    const qint64 inside = f.entry(1, d(2022, 5, 2), "I1", {{"1.1.02", 'D', "7.00"}, {"2.1.01", 'C', "7.00"}});
    const qint64 after = f.entry(1, d(2023, 1, 3), "P1", {{"1.1.02", 'D', "9.00"}, {"2.1.01", 'C', "9.00"}});
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
    f.extemporaneous(closing, inside, QStringLiteral("Dentro do período"));
    f.extemporaneous(closing, after, QStringLiteral("Depois do período"));

    const QByteArray book = f.generate(closing);
    const QStringList i200 = lines(book, "I200");
    EXPECT_TRUE(i200.contains("|I200|" + QString::number(inside) + "|02052022|7|N||")) << i200.join(u'\n').toStdString();
    EXPECT_TRUE(i200.filter("|" + QString::number(after) + "|").isEmpty());
    EXPECT_EQ(movementProblems(book), QStringList());

    const qint64 onResult = f.entry(1, d(2021, 12, 28), "R1", {{"1.1.01", 'D', "3.00"}, {"4.1.01", 'C', "3.00"}});
    f.extemporaneous(closing, onResult, QStringLiteral("Venda esquecida"));
    try {
        f.generate(closing);
        FAIL() << "an extemporaneous entry on a result account was accepted";
    } catch (const ecd::InputError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lançamento extemporâneo %1").arg(onResult))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("conta de resultado 4.1.01"))) << e.message().toStdString();
    }
}

// Codes and empty fields: I015 codes are the trimmed codes of I050; fields the manual
// lets be empty are empty, never a blank (REGRA_CAMPO_OBRIGATORIO reads a blank as
// empty; REGRA_DT_LCTO_EXT_INDEVIDA, REGRA_EXISTE_NOTA_EXPLICATIVA and
// REGRA_CAB_DEM_OBRIGATORIO test whether those fields are filled); and I250 keeps one of
// COD_HIST_PAD and HIST filled (REGRA_HISTORICO_OBRIGATORIO).
TEST_P(EcdRules, CodesAreTrimmedAndOptionalFieldsEmpty)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "R");
    yearWithResults(f, 1);
    const qint64 sale = f.history(10, "VENDA");
    const qint64 withHistory = f.entry(1, d(2022, 4, 1), "N1", {{"1.1.02", 'D', "5.00"}, {"2.1.01", 'C', "5.00"}}, sale);
    const qint64 bare = f.entry(1, d(2022, 4, 2), "N2", {{"1.1.02", 'D', "6.00"}, {"2.1.01", 'C', "6.00"}});
    f.exec("UPDATE KORVO_FIS.LANCAMENTO_CONTABIL SET COMPLEMENTO = 'PAGTO 12' WHERE ID_LANCAMENTO_CONTABIL = :id", {{"id", bare}});
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));

    const QByteArray book = f.generate(closing, "1", {1});
    QStringList analytic;
    for (const QString& line : lines(book, "I050"))
        if (line.section(u'|', 4, 4) == QLatin1String("A")) analytic << "|I015|" + line.section(u'|', 6, 6) + "|";
    EXPECT_EQ(lines(book, "I015"), analytic);
    EXPECT_EQ(lines(book, "0000").value(0).section(u'|', 11, 11), QString());  // IND_SIT_ESP
    EXPECT_EQ(lines(book, "J005"), QStringList({"|J005|01012022|31122022|1||"}));
    for (const QString& line : lines(book, "J100") + lines(book, "J150")) EXPECT_TRUE(line.endsWith("||")) << line.toStdString();
    for (const QString& line : lines(book, "I200")) EXPECT_TRUE(line.endsWith("||")) << line.toStdString();
    const QStringList i250 = lines(book, "I250");
    EXPECT_TRUE(i250.contains("|I250|1.1.02||5|D||10|||")) << i250.join(u'\n').toStdString();
    EXPECT_TRUE(i250.contains("|I250|1.1.02||6|D|||PAGTO 12||")) << i250.join(u'\n').toStdString();
    Q_UNUSED(withHistory);

    // Special situation set: IND_SIT_ESP carries its code.
    f.exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_SIT_ESPECIAL = 2, ECD_DATA_SIT_ESP = :d WHERE ID_APURACAO_CONTABIL = :id",
           {{"d", d(2022, 12, 31)}, {"id", closing}});
    EXPECT_EQ(lines(f.generate(closing, "1", {1}), "0000").value(0).section(u'|', 11, 11), QStringLiteral("2"));
}

// The auxiliary ledger declares its date column as wide as the dates I550 writes
// ("DD/MM/YYYY").
TEST_P(EcdRules, AuxiliaryLedgerDeclaresTheWidthOfItsDates)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "Z");
    yearWithResults(f, 1);
    const qint64 sale = f.history(10, "VENDA");
    f.entry(1, d(2022, 2, 1), "D1", {{"1.1.01", 'D', "100.00"}, {"2.1.01", 'C', "100.00"}}, sale);
    const QByteArray book = f.generate(f.closing(1, d(2022, 1, 1), d(2022, 12, 31)), "1", {12});
    EXPECT_EQ(lines(book, "I510").value(1), QStringLiteral("|I510|DATA|Data|C|10|0|9|"));
    const QStringList i550 = lines(book, "I550");
    ASSERT_FALSE(i550.isEmpty());
    for (const QString& line : i550) EXPECT_EQ(line.section(u'|', 3, 3).size(), 10) << line.toStdString();
}

// J935 names the independent auditors when 0000 says the company is subject to them
// (IND_GRANDE_PORTE 1): from the closing's auditors whose engagement covers the book. A
// large company without them, or an individual auditor without the CVM registration, is
// refused before any file; a company that is not large writes no J935.
TEST_P(EcdRules, LargeCompanyNamesItsAuditors)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    yearWithResults(f, 1);
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
    const QString path = testdb::tempDir() + "/J935.txt";
    const QString insert = "INSERT INTO KORVO_FIS.APURACAO_CONTABIL_AUDITOR (ID_APURACAO_CONTABIL_AUDITOR, ID_APURACAO_CONTABIL,"
                           " CPF_CNPJ, NOME, REGISTRO_CVM, DATA_INICIO, DATA_FIM) VALUES (:k, :a, :doc, :nome, :cvm, :i, :f)";
    f.exec(insert, {{"k", 1}, {"a", closing}, {"doc", "61.234.567/0001-58"}, {"nome", "AUDITORES S/S"}, {"cvm", "10456"},
                    {"i", d(2020, 1, 1)}, {"f", QVariant()}});
    f.exec(insert, {{"k", 2}, {"a", closing}, {"doc", "111.222.333-96"}, {"nome", "ANTIGO AUDITOR"}, {"cvm", "77"},
                    {"i", d(2019, 1, 1)}, {"f", d(2021, 12, 31)}});

    // Not a large company: no J935, whatever the closing holds.
    EXPECT_FALSE(has(f.generate(closing), "J935"));

    f.exec("UPDATE KORVO_FIS.EMPRESA SET EMPRESA_GRANDE_PORTE = 1 WHERE CODIGO_EMPRESA = 1");
    const QByteArray book = f.generate(closing);
    EXPECT_EQ(lines(book, "J935"), QStringList({"|J935|61234567000158|AUDITORES S/S|10456|"}));
    EXPECT_TRUE(lines(book, "0000").value(0).contains("|1|0||N|N|")) << lines(book, "0000").value(0).toStdString();
    EXPECT_EQ(structureProblems(book), QStringList());

    struct Refusal {
        const char* name;
        const char* change;
        const char* message;
    };
    const Refusal refusals[] = {
        {"an individual auditor without the CVM registration",
         "UPDATE KORVO_FIS.APURACAO_CONTABIL_AUDITOR SET CPF_CNPJ = '11122233396', REGISTRO_CVM = NULL WHERE ID_APURACAO_CONTABIL_AUDITOR = 1",
         "(pessoa física) não tem o registro na CVM"},
        {"no auditor for the book's period",
         "DELETE FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR WHERE ID_APURACAO_CONTABIL_AUDITOR = 1",
         "é de grande porte (sujeita a auditoria independente) e a apuração não tem auditor independente para o período"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        f.exec(QString::fromUtf8(r.change));
        QFile::remove(path);
        try {
            f.generate(closing, "1", {}, std::nullopt, path);
            ADD_FAILURE() << "accepted";
        } catch (const ecd::InputError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(r.message))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

KORVO_INSTANTIATE_ENGINES(EcdRules);
