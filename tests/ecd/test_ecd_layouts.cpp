// The older ECD layouts: each writes a book its own layout accepts, and each difference
// from the next newer layout shows on a small hand-worked fixture, a table per register.
#include "ecdfixture.h"
#include "testdb.h"

#include "ecd/layouts.h"
#include "sped/validate/validator.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ecdtest;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// A company with assets, liabilities, equity and results, two own branches (whose
// companies share one registration), a fiscal year of `year` closed on 31 December with
// a closing entry, and a consolidated closing of that year with a second company.
struct YearBook {
    Fixture f;
    qint64 closing = 0;
    YearBook(db::Connection& c, int year, const QString& form = QStringLiteral("G")) : f(c)
    {
        f.company(1, "EMPRESA UM LTDA", form);
        f.company(2, "EMPRESA DOIS LTDA", "G");
        f.branch(1, 1);
        f.branch(1, 2);
        f.account(1, "1", "ATIVO", 1);
        f.account(1, "1.1", "CIRCULANTE", 1);
        f.account(1, "1.1.01", "CAIXA", 1);
        f.account(1, "2", "PASSIVO", 2);
        f.account(1, "2.1", "CIRCULANTE", 2);
        f.account(1, "2.1.01", "FORNECEDORES", 2);
        f.account(1, "2.3", "PATRIMONIO LIQUIDO", 3);
        f.account(1, "2.3.01", "LUCROS", 3);
        f.account(1, "4", "RESULTADO", 4);
        f.account(1, "4.1", "RECEITAS", 4, "R");
        f.account(1, "4.1.01", "VENDAS", 4, "R");
        f.account(2, "1", "ATIVO", 1);
        // The cash account's referential account, kept by institution "10".
        f.exec("INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO,"
               " COD_INSTITUICAO_RESPONSAVEL, DATA_INICIO_VALIDADE) VALUES (990001, 'T.1.01', 'CAIXA', 'A', '10', :i)",
               {{"i", d(2000, 1, 1)}});
        f.exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL_REFERENCIAL (ID_CONTA_CONTABIL_REFERENCIAL, CODIGO_CONTA_CONTABIL,"
               " ID_PLANO_CONTAS_REFERENCIAL) VALUES (990001, :c, 990001)",
               {{"c", f.accountKey(1, "1.1.01")}});
        // The account's own column names another one (read by 1.00 only).
        f.exec("INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO,"
               " COD_INSTITUICAO_RESPONSAVEL, DATA_INICIO_VALIDADE) VALUES (990002, 'T.1.02', 'CAIXA GERAL', 'A', '10', :i)",
               {{"i", d(2000, 1, 1)}});
        f.exec("UPDATE KORVO_FIS.CONTA_CONTABIL SET ID_PLANO_CONTAS_REFERENCIAL = 990002 WHERE CODIGO_CONTA_CONTABIL = :c",
               {{"c", f.accountKey(1, "1.1.01")}});
        const qint64 sale = f.history(10, "VENDA CONFORME NOTA", true);
        f.fiscalYear(1, d(year, 1, 1), d(year, 12, 31));
        f.entry(1, d(year, 3, 10), "NF1", {{"1.1.01", 'D', "80.00"}, {"4.1.01", 'C', "80.00"}}, sale);
        f.entry(1, d(year, 5, 2), "NF2", {{"1.1.01", 'D', "20.00"}, {"2.1.01", 'C', "20.00"}});
        f.entry(1, d(year, 12, 31), "E1", {{"4.1.01", 'D', "80.00"}, {"2.3.01", 'C', "80.00"}}, 0, 9);
        f.exec("UPDATE KORVO_FIS.CONTA_CONTABIL SET BALANCO_PATRIMONIAL = 1 WHERE GRUPO_CONTAS <= 3");
        closing = f.closing(1, d(year, 1, 1), d(year, 12, 31), true);
        f.exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL,"
               " CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)"
               " VALUES (1, :a, 2, :i, :f, 60, 100)",
               {{"a", closing}, {"i", d(year, 1, 1)}, {"f", d(year, 12, 31)}});
    }
};

QStringList fieldsOf(const QString& line) { return line.mid(1, line.size() - 2).split(u'|'); }

// The structural check of the finished file, against the layout its I010 names.
// The errors of the check but those of entries dated after the period the header states:
// the books of 1.00 to 4.00 state the period typed on their screen in 0000 yet carry the
// entries of the closing's whole year (here the year-end closing of 31 December), which
// the check rightly reports (REGRA_DATA_INTERVALO_DO_ARQUIVO). Every other error counts.
QStringList checkProblemsButEntriesAfterTheHeader(const QString& path);

QStringList checkProblems(const QString& path)
{
    const sped::validate::Report report = sped::validate::checkFile(path);
    QStringList out;
    for (const sped::validate::Problem& p : report.problems())
        if (p.severity == sped::validate::Severity::Error) out << p.toText();
    return out;
}

QStringList checkProblemsButEntriesAfterTheHeader(const QString& path)
{
    QStringList out;
    for (const QString& p : checkProblems(path))
        if (!(p.contains(QStringLiteral(": erro: I200 DT_LCTO: lançamento de 31/12/"))
              && p.contains(QStringLiteral("fora do período da escrituração"))))
            out << p;
    return out;
}

} // namespace

class EcdLayouts : public testdb::EngineTest {};

// One book per built layout, from a closing in a year of that layout: the version in
// I010, the header's length, block K only where the layout has it (a consolidated
// closing asks for it), the 9900 line for 9900 with the number of 9900 lines (written
// as a placeholder and substituted in some layouts), and no problem in the structural
// check of the layout.
TEST_P(EcdLayouts, EachLayoutWritesABookItsLayoutAccepts)
{
    struct Case {
        int year;
        const char* version;
        int header;  // fields of 0000, REG included
        bool blockK;
    };
    const Case cases[] = {
        {2020, "9.00", 23, true},
        {2019, "8.00", 23, true},
        {2018, "7.00", 20, true},
        {2017, "6.00", 20, true},
        {2016, "5.00", 20, false},
        {2015, "4.00", 20, false},
        {2014, "3.00", 19, false},
        {2012, "1.00", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(ecd::layoutFor(QString::fromLatin1(c.version)));
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        const QByteArray book = b.f.generate(b.closing);
        EXPECT_EQ(b.f.lastResult().layout, QLatin1String(c.version));
        EXPECT_EQ(fieldsOf(lines(book, "I010").value(0)).value(2), QLatin1String(c.version));
        EXPECT_EQ(fieldsOf(lines(book, "0000").value(0)).size(), c.header);
        EXPECT_EQ(!lines(book, "K001").isEmpty(), c.blockK);
        const QStringList nineHundred = lines(book, "9900");
        EXPECT_TRUE(nineHundred.contains(QStringLiteral("|9900|9900|%1|").arg(nineHundred.size())));
        EXPECT_FALSE(book.contains("QTD_LIN"));
        EXPECT_EQ(checkProblems(b.f.lastResult().path), QStringList());
    }
}

// 0007: the registrations of the branches' companies. Layout 9.00 finds the companies
// sharing the CNPJ of a selected branch's company and writes each pair once; 8.00 and
// older take the branches' own companies and write a pair as often as a branch has it.
// I051: 7.00 names the first character of the referential chart's institution first,
// 4.00 the whole institution code; 1.00 takes the referential account the account names
// in its own column instead of its mapping.
// I100: 1.00 dates a cost object by its creation, when that lies within the book's
// reach; the others by the book's start.
// I250: the document follows the history text in 9.00 only; 6.00 and older have no text.
TEST_P(EcdLayouts, RegistrationsReferentialAccountsCostObjectsAndEntryHistoriesOfTheLayout)
{
    struct Case {
        int year;
        QStringList registrations;
        QString referential;
        QStringList costObjectDates;  // DT_ALT of cost objects created in March, after the book, never
        QString history;
    };
    const QStringList grouped{"|0007|PR|901234567|", "|0007|SC|25555666|"};
    const QStringList asTheyCome{"|0007|PR|901234567|", "|0007|SC|25555666|", "|0007|SC|25555666|"};
    const Case cases[] = {
        {2020, grouped, "|I051||T.1.01|", {"01012020", "01012020", "01012020"}, "NF1"},
        {2019, asTheyCome, "|I051||T.1.01|", {"01012019", "01012019", "01012019"}, ""},
        {2018, asTheyCome, "|I051|1||T.1.01|", {"01012018", "01012018", "01012018"}, ""},
        {2017, asTheyCome, "|I051|1||T.1.01|", {"01012017", "01012017", "01012017"}, ""},
        {2015, asTheyCome, "|I051|10||T.1.01|", {"01012015", "01012015", "01012015"}, ""},
        {2012, asTheyCome, "|I051|10||T.1.02|", {"15032012", "01012012", "01012012"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        const QVariant created[] = {d(c.year, 3, 15), d(c.year + 1, 2, 1), QVariant()};
        for (int i = 0; i < 3; ++i)
            b.f.exec("INSERT INTO KORVO_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, DATA_CRIACAO) VALUES (:c, 'OBRA', :d)",
                     {{"c", i + 1}, {"d", created[i]}});
        const QByteArray book = b.f.generate(b.closing);
        EXPECT_EQ(lines(book, "0007"), c.registrations);
        EXPECT_EQ(lines(book, "I051"), QStringList{c.referential});
        QStringList costObjectDates;
        for (const QString& line : lines(book, "I100")) costObjectDates << fieldsOf(line).value(1);
        EXPECT_EQ(costObjectDates, c.costObjectDates);
        const QStringList items = lines(book, "I250");
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(fieldsOf(items.first()).value(7), c.history) << items.first().toStdString();
    }
}

// J100, J150 and the J005 periods of a book whose previous year was closed too. 9.00
// and 8.00 carry the previous year's results into J150's openings; 7.00 selects the
// current period only and writes the final amount alone (the parent's code before the
// level); 6.00 lists the balance sheet's accounts with the final amount first and the
// accounts of the closing entries with what each closed ("R" a credit of an account
// without children); 5.00 the same without the notes; 3.00 without the previous amounts.
TEST_P(EcdLayouts, StatementsOfTheLayout)
{
    struct Case {
        int year;
        QStringList periods;  // J005
        QString cash;         // J100 of 1.1.01
        QString sale;         // J150 of 4.1.01
    };
    const Case cases[] = {
        {2020, {"|J005|01012020|31122020|1||"}, "|J100|1.1.01|D|3|1.1|A|CAIXA|50|D|150|D||",
         "|J150|3|4.1.01|D|3|4.1|VENDAS|50|C|80|C|R||"},
        {2019, {"|J005|01012019|31122019|1||"}, "|J100|1.1.01|D|3|1.1|A|CAIXA|50|D|150|D||",
         "|J150|3|4.1.01|D|3|4.1|VENDAS|50|C|80|C|R||"},
        {2018, {"|J005|01012018|31122018|1||"}, "|J100|1.1.01|D|3|1.1|A|CAIXA|50|D|150|D||",
         "|J150|4.1.01|D|4.1|3|VENDAS|80|C|R||"},
        {2017, {"|J005|01012017|31122017|1||"}, "|J100|1.1.01|3|1|CAIXA|150|D|50|D||", "|J150|4.1.01|3|VENDAS|80|R||||"},
        {2016, {"|J005|01012016|31122016|1||"}, "|J100|1.1.01|3|1|CAIXA|150|D|50|D|", "|J150|4.1.01|3|VENDAS|80|R|||"},
        {2015, {"|J005|01012015|31122015|1||"}, "|J100|1.1.01|3|1|CAIXA|150|D|50|D|", "|J150|4.1.01|3|VENDAS|80|R|||"},
        {2014, {"|J005|01012014|31122014|1||"}, "|J100|1.1.01|3|1|CAIXA|150|D|50|D|", "|J150|4.1.01|3|VENDAS|80|R|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        b.f.fiscalYear(1, d(c.year - 1, 1, 1), d(c.year - 1, 12, 31));
        b.f.entry(1, d(c.year - 1, 6, 1), "NF0", {{"1.1.01", 'D', "50.00"}, {"4.1.01", 'C', "50.00"}});
        b.f.entry(1, d(c.year - 1, 12, 31), "E0", {{"4.1.01", 'D', "50.00"}, {"2.3.01", 'C', "50.00"}}, 0, 9);
        const QByteArray book = b.f.generate(b.closing);
        EXPECT_EQ(lines(book, "J005"), c.periods);
        EXPECT_TRUE(lines(book, "J100").contains(c.cash)) << lines(book, "J100").join(u'\n').toStdString();
        EXPECT_TRUE(lines(book, "J150").contains(c.sale)) << lines(book, "J150").join(u'\n').toStdString();
        EXPECT_EQ(checkProblems(b.f.lastResult().path), QStringList());
    }
}

// 4.00 takes the book's header from its screen, not from the closing (which here asks
// for a replacement book): dates, purpose, hash, type and SCP code, and the company's
// registration as NIRE_SUBST only for "3 - Substituta com troca de NIRE". There is no
// J801 then, and J930 names the accountant and the director of the accounting year's
// configuration, each person once, by name. Without the accountant's name the run
// stops before any file.
TEST_P(EcdLayouts, Layout400HeaderAndSignatoriesFromTheScreenAndTheYear)
{
    struct Case {
        ecd::ScreenHeader header;
        QStringList header0000;  // DT_INI, DT_FIN, then IND_SIT_ESP to IDENT_MF
    };
    ecd::ScreenHeader changedNire;
    changedNire.start = d(2015, 1, 1);
    changedNire.end = d(2015, 6, 30);
    changedNire.purpose = 3;
    changedNire.replacedHash = QStringLiteral("ABC123");
    changedNire.type = 2;
    changedNire.scpCode = QStringLiteral("12345678000199");
    ecd::ScreenHeader sameNire = changedNire;
    sameNire.purpose = 1;
    const Case cases[] = {
        {ecd::ScreenHeader{}, {"01012015", "31122015", "", "0", "1", "0", "", "", "0", "0", "", "N"}},
        {changedNire, {"01012015", "30062015", "", "0", "1", "3", "ABC123", "41200012345", "0", "2", "12345678000199", "N"}},
        {sameNire, {"01012015", "30062015", "", "0", "1", "1", "ABC123", "", "0", "2", "12345678000199", "N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header0000.join(u' ').toStdString());
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), 2015);
        b.f.exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECD_FINALIDADE_ESCRITURACAO = 1");
        b.f.exec("UPDATE KORVO_FIS.CONFIGURACAO_EXERCICIO SET CONTADOR_NOME = ' MARIA CONTADORA ',"
                 " CONTADOR_CPF = '123.456.789-01', CONTADOR_CRC = '12345', CONTADOR_UF = 'PR',"
                 " CONTADOR_DATA_VALID_CRC = :v, DIRETOR_NOME = 'JOAO DIRETOR', DIRETOR_CPF = '987.654.321-00'",
                 {{"v", d(2016, 3, 31)}});
        // A second configuration within the period with the same accountant and no director.
        b.f.exec("INSERT INTO KORVO_FIS.CONFIGURACAO_EXERCICIO (ID_CONFIGURACAO_EXERCICIO, CODIGO_EMPRESA, DATA_INICIO,"
                 " DATA_FINAL, CONTADOR_NOME, CONTADOR_CPF, CONTADOR_CRC, CONTADOR_UF, CONTADOR_DATA_VALID_CRC)"
                 " VALUES (900, 1, :a, :b, 'MARIA CONTADORA', '12345678901', '12345', 'PR', :v)",
                 {{"a", d(2015, 12, 1)}, {"b", d(2015, 12, 31)}, {"v", d(2016, 3, 31)}});
        b.f.header = c.header;
        const QByteArray book = b.f.generate(b.closing);
        const QStringList header = fieldsOf(lines(book, "0000").value(0));
        EXPECT_EQ(QStringList(header.mid(2, 2)) + header.mid(10), c.header0000);
        EXPECT_TRUE(lines(book, "J801").isEmpty());
        EXPECT_EQ(lines(book, "J930"),
                  QStringList({"|J930|JOAO DIRETOR|98765432100|Diretor|203|||||||",
                               "|J930|MARIA CONTADORA|12345678901|Contabilista|900|12345|||PR|PR/2016/12345|31032016|"}));
        EXPECT_TRUE(lines(book, "9900").contains(QStringLiteral("|9900|J930|2|")));
        EXPECT_EQ(checkProblemsButEntriesAfterTheHeader(b.f.lastResult().path), QStringList());
    }

    testdb::FreshDatabase database(engine());
    YearBook b(database.connection(), 2015);
    b.f.exec("UPDATE KORVO_FIS.CONFIGURACAO_EXERCICIO SET CONTADOR_NOME = '  '");
    const QString path = testdb::tempDir() + QStringLiteral("/ECD.txt");
    QFile::remove(path);
    try {
        b.f.generate(b.closing, "1", {}, std::nullopt, path);
        ADD_FAILURE() << "generated";
    } catch (const ecd::InputError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("É necessário informar o nome do Contador no Cadastro de Configuração do "
                                              "Exercício Contábil ou o período de configuração do exercício não é "
                                              "mesmo da geração do arquivo, para a Empresa 1!"));
    }
    EXPECT_FALSE(QFile::exists(path));
}

// 1.00 takes the book's dates from its screen (whose other inputs, institution and
// decentralisation, are not in the file) and ends 0000 at IND_SIT_ESP, left empty: its
// table has no code for "no special situation". J930 names the accounting year's
// accountant and director up to IND_CRC. The accountant is needed only by the forms
// whose books carry the accountant's digest (R and B), and its absence is told in 1.00's
// own words.
TEST_P(EcdLayouts, Layout100HeaderSignatoriesAndAccountantCheck)
{
    {
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), 2012, QStringLiteral("R"));
        b.f.exec("UPDATE KORVO_FIS.CONFIGURACAO_EXERCICIO SET CONTADOR_CRC = '12345', CONTADOR_UF = 'PR',"
                 " CONTADOR_DATA_VALID_CRC = :v, DIRETOR_NOME = 'JOAO DIRETOR', DIRETOR_CPF = '987.654.321-00'",
                 {{"v", d(2013, 3, 31)}});
        b.f.header.start = d(2012, 1, 1);
        b.f.header.end = d(2012, 6, 30);
        b.f.header.institution = 2;
        b.f.header.branchBookkeeping = true;
        const QByteArray book = b.f.generate(b.closing, "1", {1});
        EXPECT_EQ(lines(book, "0000"),
                  QStringList{"|0000|LECD|01012012|30062012|EMPRESA UM LTDA|12345678000101|PR|901234567|4106902|12345||"});
        EXPECT_EQ(lines(book, "J930"), QStringList({"|J930|JOAO DIRETOR|98765432100|Diretor|203||",
                                                    "|J930|MARIA CONTADORA|12345678901|Contabilista|900|12345|"}));
        EXPECT_EQ(fieldsOf(lines(book, "I030").value(0)).size(), 11);
        EXPECT_EQ(checkProblemsButEntriesAfterTheHeader(b.f.lastResult().path), QStringList());
    }
    struct Case {
        const char* form;
        QList<int> books;
        bool refused;
    };
    const Case cases[] = {{"G", {}, false}, {"R", {1}, true}, {"B", {1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), 2012, QString::fromLatin1(c.form));
        b.f.exec("UPDATE KORVO_FIS.CONFIGURACAO_EXERCICIO SET CONTADOR_NOME = '  '");
        const QString path = testdb::tempDir() + QStringLiteral("/ECD.txt");
        QFile::remove(path);
        QString message;
        try {
            b.f.generate(b.closing, "1", c.books, std::nullopt, path);
        } catch (const ecd::InputError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.refused ? QStringLiteral("É necessário informar o nome do Contador no Cadastro de Configuração "
                                                      "do Exercício Contábil, para a Empresa 1!")
                                     : QString());
        EXPECT_EQ(QFile::exists(path), !c.refused);
    }
}

// I150: the months of a period from 15 March to 20 October. 9.00 starts the first month
// on the book's first day and ends the last on its final day; 6.00 and older take the
// whole months of the year that begin within the period.
TEST_P(EcdLayouts, MonthsOfTheLayout)
{
    struct Case {
        int year;
        int count;
        QString first, last;
    };
    const Case cases[] = {
        {2020, 8, "|I150|15032020|31032020|", "|I150|01102020|20102020|"},
        {2017, 7, "|I150|01042017|30042017|", "|I150|01102017|31102017|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        b.f.exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_INICIAL = :i, DATA_FINAL = :f",
                 {{"i", d(c.year, 3, 15)}, {"f", d(c.year, 10, 20)}});
        const QStringList months = lines(b.f.generate(b.closing), "I150");
        EXPECT_EQ(months.size(), c.count);
        EXPECT_EQ(months.value(0), c.first);
        EXPECT_EQ(months.value(months.size() - 1), c.last);
    }
}

// A run of an older layout that fails (a history text the file cannot hold) stops with
// the register, field and record named and leaves the previous book as it was: the file
// is written under a working name and replaces the book only once complete.
TEST_P(EcdLayouts, FailedRunKeepsThePreviousBook)
{
    for (const int year : {2018, 2016, 2012}) {
        SCOPED_TRACE(year);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), year);
        b.f.exec("UPDATE KORVO_FIS.HISTORICO SET DESCRICAO = 'VENDA | PRAZO'");
        const QString path = testdb::tempDir() + QStringLiteral("/ECD.txt");
        {
            QFile previous(path);
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
            previous.write("livro anterior\r\n");
        }
        try {
            b.f.generate(b.closing, "1", {}, std::nullopt, path);
            ADD_FAILURE() << "generated";
        } catch (const korvo::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("o campo DESCR_HIST do registro I075 (histórico 10)")))
                << e.message().toStdString();
        }
        QFile book(path);
        ASSERT_TRUE(book.open(QIODevice::ReadOnly));
        EXPECT_EQ(book.readAll(), QByteArray("livro anterior\r\n"));
    }
}

// The period check of each layout's screen and run: 3.00 to 9.00 refuse a period that
// starts or ends before 2014, with the message naming the last day allowed; 1.00 has none.
TEST(EcdLayoutTable, PeriodCheckOfEachLayout)
{
    const QString refusal = QStringLiteral("Período não permitido nesta versão. Para datas até 31/12/2013 utilizar a "
                                           "versão anterior específica para o período!");
    for (const ecd::LayoutTraits* l : ecd::layouts()) {
        SCOPED_TRACE(l->version.toStdString());
        const bool checked = l->version != QLatin1String("1.00");
        EXPECT_EQ(ecd::periodRefusal(*l, d(2013, 7, 1), d(2014, 6, 30)), checked ? refusal : QString());
        EXPECT_EQ(ecd::periodRefusal(*l, d(2014, 7, 1), d(2013, 6, 30)), checked ? refusal : QString());
        EXPECT_EQ(ecd::periodRefusal(*l, d(2014, 1, 1), d(2014, 12, 31)), QString());
    }
}

KORVO_INSTANTIATE_ENGINES(EcdLayouts);
