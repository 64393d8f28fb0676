// The host's stored routines in C++ (LocalRoutines) on a small hand-worked fixture, on
// SQLite and on PostgreSQL.
#include "hostdb/referential.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"

#include "db/query.h"
#include "testdb.h"

#include <gtest/gtest.h>

using db::Decimal;
using db::Query;
using hostdb::LocalRoutines;

namespace {

// Amounts enter as text and become exact decimals, so an expected value such as 1048.95 is
// compared digit for digit and does not pass through a binary double.
Decimal dec(const char* text) { return Decimal::fromString(QString::fromLatin1(text)); }
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Runs the statements one by one in the order given, so rows that others refer to must come first
// in the list. An error thrown by execute leaves the loop and the rest of the list is not run.
void run(db::Connection& c, const QStringList& statements)
{
    for (const QString& s : statements) c.execute(s);
}

// Reads the single value of a one-row query as an integer. It is meant for SELECT COUNT(*), which
// returns a row even when nothing matches, so an empty table gives 0.
qint64 count(db::Connection& c, const QString& sql) { return Query(c, sql).scalar().toLongLong(); }

// The fixture, worked by hand:
//
// Company 1 (head office) with branch ID_FILIAL 5 (the company record 2), company 3 of
// the same group. Chart of company 1 (key classification group):
//   10 "1" 1, 11 "1.1" 1 (CONTA 1101), 30 "3" 3, 31 "3.1" 3,
//   40 "4" 4, 41 "4.1" 4 revenue, 42 "4.1.01" 4, 43 "4.2" 4, 44 "4.2.01" 4,
//   45 "4.2.02" 4 inactive.
// Daily totals of account 11: 10/01/2023 head D 1000; 10/01/2023 branch 5 D 500 C 200;
// 31/03/2023 head C 300.10; 01/04/2023 branch 5 D 0.05; and ten rows of 0.10 + 0.20
// on 02/01/2023 in branch 5 (exactly 3.00 together).
//
// Result accounts: 2022: 42 C 1000 on 01/05 (head), 44 D 400 on 01/06 (branch 5);
// on 31/12/2022 a sale 11 D 50 / 42 C 50 and the closing entry (ORIGEM 9)
// 42 D 1050 / 44 C 400 / 31 C 650. 2023: 42 C 2000 on 01/03, 44 D 700 on 02/03,
// 45 D 99 on 01/02 (inactive account), closing entry on 31/12/2023
// 42 D 2000 / 44 C 700 / 31 C 1300. Year-end closings: 31/12/2022, 31/12/2023, and a
// cancelled one on 30/06/2023.
void buildFixture(db::Connection& c)
{
    // The tables must exist before the first insert. The fixture adds no TIPO_LANCAMENTO_LALUR,
    // LACS or L210 lines itself, yet the tax-book tests look lines up by code, so those catalogues
    // have to be filled by the set-up that runs up to this point.
    hostdb::createSchema(c);
    run(c, {
        "INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC) VALUES (1, 'Matriz', 'J', '11.222.333/0001-81')",
        "INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC) VALUES (2, 'Filial', 'J', '11.222.333/0002-62')",
        "INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC) VALUES (3, 'Coligada', 'J', '44.555.666/0001-00')",
        "INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA, PADRAO)"
        " VALUES (5, 1, 2, 1, 1, 0, 1)",
    });
    // parent is the key of the account above, with 0 for a top-level account, and ativa is 1 or 0.
    // group is stored in GRUPO_CONTAS, conta is the account number of the company, and cls is the
    // dotted classification.
    struct Account { int key, parent, group, conta, ativa; const char* cls; };
    // Each parent stands before its children, because the rows are inserted in this order and
    // SEQUENCIAL_PAI names a key that must already be there: 40, then 41 under it, then 42 under
    // 41.
    const Account chart[] = {
        {10, 0, 1, 1000, 1, "1"}, {11, 10, 1, 1101, 1, "1.1"}, {30, 0, 3, 3000, 1, "3"}, {31, 30, 3, 3101, 1, "3.1"},
        {40, 0, 4, 4000, 1, "4"}, {41, 40, 4, 4100, 1, "4.1"}, {42, 41, 4, 4101, 1, "4.1.01"},
        {43, 40, 4, 4200, 1, "4.2"}, {44, 43, 4, 4201, 1, "4.2.01"}, {45, 43, 4, 4202, 0, "4.2.02"},
        // Company 3: the same classifications for some accounts, none of them inactive.
        {70, 0, 1, 1000, 1, "1"}, {71, 70, 1, 1101, 1, "1.1"}, {72, 70, 1, 1102, 1, "1.2"},
        {80, 0, 4, 4000, 1, "4"}, {81, 80, 4, 4100, 1, "4.1"}, {82, 81, 4, 4101, 1, "4.1.01"},
    };
    // One statement is prepared and executed once per account. The loop binds all nine parameters
    // again on each pass, so no value of the previous account is carried into the next.
    Query acc(c, QStringList{
                     "INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO,",
                     " DESCRICAO, SEQUENCIAL_PAI, GRUPO_CONTAS, TIPO_CLASSIFICACAO, ATIVA)",
                     "VALUES (:k, :e, :conta, :cls, :descr, :pai, :g, :tc, :ativa)",
                 });
    for (const Account& a : chart) {
        // The key alone decides the company: 42 goes to company 1, and 71 to company 3. A new
        // account of company 1 therefore needs a key below 70. The referential test splits its
        // cases at the same limit.
        acc.bind("k", a.key).bind("e", a.key >= 70 ? 3 : 1).bind("conta", a.conta).bind("cls", a.cls);
        acc.bind("descr", QStringLiteral("Conta %1").arg(a.cls)).bind("g", a.group).bind("ativa", a.ativa);
        // Parent 0 is bound as NULL, since there is no account with key 0 to point to. Only
        // account 41 gets type R; the other accounts, even its child 42, get D.
        acc.bind("pai", a.parent ? QVariant(a.parent) : QVariant()).bind("tc", a.key == 41 ? "R" : "D").exec();
    }

    Query saldo(c, QStringList{
                       "INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO)",
                       "VALUES (:conta, :data, :filial, :deb, :cred)",
                   });
    // Branch 0 is the fixture's shorthand for the head office and is stored as a NULL ID_FILIAL;
    // any other number is stored as the ID_FILIAL itself. The lambda holds the prepared statement
    // by reference, so it can be used only while saldo is in scope.
    auto addSaldo = [&](int conta, QDate data, int filial, const char* deb, const char* cred) {
        saldo.bind("conta", conta).bind("data", data).bind("filial", filial ? QVariant(filial) : QVariant());
        saldo.bind("deb", dec(deb)).bind("cred", dec(cred)).exec();
    };
    // Balances are debits minus credits. This row and the next share account and day and differ
    // only in branch: together they move 1000 + (500 - 200) = 1300, which takes account 11 from 49
    // to 1349 on 10/01/2023.
    addSaldo(11, d(2023, 1, 10), 0, "1000", "0");
    addSaldo(11, d(2023, 1, 10), 5, "500", "200");
    addSaldo(11, d(2023, 3, 31), 0, "0", "300.10");
    // This row falls one day after the credit of 31/03, so the two dates tell "before" from "at":
    // branch 5 stands at 299 before 01/04/2023 and at 299.05 with that day included.
    addSaldo(11, d(2023, 4, 1), 5, "0.05", "0");
    // One row per day, so the unique key holds: ten days of 0.10 + 0.20 = 3.00.
    for (int i = 0; i < 10; ++i) addSaldo(11, d(2022, 1, 2).addDays(i), 5, "0.10", "0.20");

    // The 2022 rows leave the result accounts at zero after the closing: 42 gets -1000 + 1050 - 50
    // = 0 and 44 gets 400 - 400 = 0. That is why the amounts expected for 2023 are the movement of
    // that year alone.
    addSaldo(42, d(2022, 5, 1), 0, "0", "1000");
    addSaldo(44, d(2022, 6, 1), 5, "400", "0");
    // One daily row mixes the sale of the day (C 50) with the closing entry (D 1050). The balance
    // before the closing cannot be read from it alone: with the full row 42 stands at 0, and only
    // taking back the ORIGEM 9 debit gives the expected -1050. This is why the entries of this
    // date are inserted too.
    addSaldo(42, d(2022, 12, 31), 0, "1050", "50");
    addSaldo(44, d(2022, 12, 31), 0, "0", "400");
    addSaldo(31, d(2022, 12, 31), 0, "0", "650");
    addSaldo(11, d(2022, 12, 31), 0, "50", "0");
    addSaldo(42, d(2023, 3, 1), 0, "0", "2000");
    addSaldo(44, d(2023, 3, 2), 0, "700", "0");
    // The inactive account has a movement on purpose. If it were counted, classification 4.2 would
    // come out as 799 for 2023 instead of 700.
    addSaldo(45, d(2023, 2, 1), 0, "99", "0");
    addSaldo(42, d(2023, 12, 31), 0, "2000", "0");
    addSaldo(44, d(2023, 12, 31), 0, "0", "700");
    addSaldo(31, d(2023, 12, 31), 0, "0", "1300");

    // Entries of the closing dates (the other days only need their daily totals here)
    // and of the second quarter of 2023, used by the copies.
    run(c, {
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (100, 1, '2022-12-31', 1, 50)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (101, 1, '2022-12-31', 9, 1050)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (102, 1, '2023-12-31', 9, 2000)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (200, 1, '2023-05-10', 1, 300)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (201, 1, '2023-05-11', 1, 20)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (202, 1, '2023-06-30', 9, 5)",
        "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR) VALUES (203, 1, '2023-02-15', 1, 7)",
    });
    Query item(c, QStringList{
                      "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,",
                      " CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) VALUES (:id, :lanc, :conta, :filial, :tipo, :valor)",
                  });
    // An item holds one amount with a side, D or C, unlike the daily totals, which hold both
    // sides. Branch 0 again becomes NULL. The daily totals and the items are filled separately, so
    // a change to one on a closing date must be repeated by hand in the other.
    auto addItem = [&](int id, int lanc, int conta, int filial, const char* tipo, const char* valor) {
        item.bind("id", id).bind("lanc", lanc).bind("conta", conta).bind("filial", filial ? QVariant(filial) : QVariant());
        item.bind("tipo", tipo).bind("valor", dec(valor)).exec();
    };
    addItem(1, 100, 11, 0, "D", "50");
    addItem(2, 100, 42, 0, "C", "50");
    // The closing entry of 2022 balances: D 1050 against C 400 + 650. With the sale of entry 100
    // it adds up to the daily totals of 31/12/2022, for example 42 with D 1050 and C 50.
    addItem(3, 101, 42, 0, "D", "1050");
    addItem(4, 101, 44, 0, "C", "400");
    addItem(5, 101, 31, 0, "C", "650");
    // The closing entry of 2023, D 2000 against C 700 + 1300, is the whole movement of 31/12/2023.
    // Taking it back leaves 42 at -2000 and 44 at 700.
    addItem(6, 102, 42, 0, "D", "2000");
    addItem(7, 102, 44, 0, "C", "700");
    addItem(8, 102, 31, 0, "C", "1300");
    // The fixture adds no daily totals for entries 200 to 203. The expected balances above, which
    // come from SALDO_CONTA, leave them out, while the period copies find them as entries: 300 -
    // 20 = 280 for account 44.
    addItem(9, 200, 44, 5, "D", "300");   // second quarter: 44 moves D 300 in branch 5,
    addItem(10, 200, 11, 5, "C", "300");
    addItem(11, 201, 44, 0, "C", "20");   // C 20 at the head office,
    addItem(12, 201, 11, 0, "D", "20");
    // Its date, 30/06, lies inside the second quarter, so only its ORIGEM 9 keeps it out. Counted
    // by mistake, it would turn the 280 of account 44 into 275.
    addItem(13, 202, 44, 0, "C", "5");    // and a closing entry that never counts;
    addItem(14, 202, 31, 0, "D", "5");
    // Here it is the date, 15/02, that keeps the entry out of the second quarter; with it the
    // amount would be 287. The source detail of the copy tests is attached to this very entry, so
    // a copy that carried the old entry numbers along would show.
    addItem(15, 203, 44, 0, "D", "7");    // a first-quarter entry.
    addItem(16, 203, 11, 0, "C", "7");

    // The fiscal years come before the closings that point to them. Closing 3 is cancelled and
    // lies between the two valid ones, so a search for the closing before 31/12/2023 meets it
    // first and has to pass over it.
    run(c, {
        "INSERT INTO KORVO_FIS.CONFIGURACAO_EXERCICIO (ID_CONFIGURACAO_EXERCICIO, CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL) VALUES (1, 1, '2022-01-01', '2022-12-31')",
        "INSERT INTO KORVO_FIS.CONFIGURACAO_EXERCICIO (ID_CONFIGURACAO_EXERCICIO, CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL) VALUES (2, 1, '2023-01-01', '2023-12-31')",
        "INSERT INTO KORVO_FIS.ENCERRAMENTO_EXERCICIO (ID_ENCERRAMENTO_EXERCICIO, ID_CONFIGURACAO_EXERCICIO, DATA_BASE) VALUES (1, 1, '2022-12-31')",
        "INSERT INTO KORVO_FIS.ENCERRAMENTO_EXERCICIO (ID_ENCERRAMENTO_EXERCICIO, ID_CONFIGURACAO_EXERCICIO, DATA_BASE) VALUES (2, 2, '2023-12-31')",
        "INSERT INTO KORVO_FIS.ENCERRAMENTO_EXERCICIO (ID_ENCERRAMENTO_EXERCICIO, ID_CONFIGURACAO_EXERCICIO, DATA_BASE, DATA_CANCELAMENTO) VALUES (3, 2, '2023-06-30', '2023-07-05')",
        // Closings: 1000 quarterly 2023, 1001 annual 2024, 1002 a 2023 special situation
        // ending on 30/06/2023.
        "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO) VALUES (1000, 1, '2023-01-01', '2023-12-31', 'T')",
        "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO) VALUES (1001, 1, '2024-01-01', '2024-12-31', 'A')",
        "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO) VALUES (1002, 1, '2023-01-01', '2023-06-30', 'A')",
    });
}

// Parameterised suite whose tests run once per database engine. SetUp builds the full fixture
// before each test, so a test can rely on the keys and amounts worked out above and may change the
// rows it needs.
class RoutinesTest : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        testdb::EngineTest::SetUp();
        // A fatal failure or a skip in the base SetUp ends only that function, not this one.
        // Without the return the fixture would be built on an engine that is not available, and
        // the skip would turn into an error.
        if (HasFatalFailure() || IsSkipped()) return;
        buildFixture(connection());
    }
};

TEST_P(RoutinesTest, BalancesOfOneAccountBeforeAndAtADateByBranchArgument)
{
    LocalRoutines r(connection());
    // anterior is the balance of the days before data and atual includes the day itself, so the
    // two differ by the movement of that day: 1349 - 300.10 = 1048.9 on 31/03/2023. On a day
    // without rows both are the same.
    struct Case { qint64 conta; QDate data; hostdb::BranchArg filial; const char* anterior; const char* atual; };
    const Case cases[] = {
        // every branch: 50 + 1000 + (500 - 200) + 10 x (0.10 - 0.20) before 31/03; then - 300.10
        {11, d(2023, 3, 31), std::nullopt, "1349", "1048.9"},
        {11, d(2023, 1, 10), std::nullopt, "49", "1349"},  // 2022: 50 at 31/12 and -1.00 in branch 5
        // 1 = head office: the rows without branch only
        {11, d(2023, 3, 31), 1, "1050", "749.9"},
        // ID_FILIAL + 1 = 6: branch 5 only
        {11, d(2023, 3, 31), 6, "299", "299"},
        {11, d(2023, 4, 1), 6, "299", "299.05"},
        // a branch without rows, and a date before every row
        {11, d(2023, 3, 31), 2, "0", "0"},
        {11, d(2021, 1, 1), std::nullopt, "0", "0"},
        // a parent account has no rows of its own: its sub-accounts are not summed
        {10, d(2024, 1, 1), std::nullopt, "0", "0"},
    };
    for (const Case& c : cases) {
        // Names the account, the date and the branch in a failure message; without it a failure in
        // the loop would not tell which row of the table it came from.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.conta).arg(c.data.toString(Qt::ISODate))
                         .arg(c.filial ? QString::number(*c.filial) : QStringLiteral("all")).toStdString());
        EXPECT_EQ(r.SALDO_ANTERIOR(c.conta, c.data, c.filial), dec(c.anterior));
        EXPECT_EQ(r.SALDO_ATUAL(c.conta, c.data, c.filial), dec(c.atual));
    }
    // Ten rows of 0.10 and 0.20 sum to exactly -1.00, with no binary rounding left over.
    EXPECT_EQ(r.SALDO_ATUAL(11, d(2022, 1, 31), 6), dec("-1"));
}

// The first two arguments are a range of CONTA numbers, not account keys, with both ends included,
// and the last one is the company. The date is exclusive: 02/04/2023 is the first date that takes
// in the 0.05 of 01/04, so 50 - 1 + 1300 - 300.10 + 0.05 = 1048.95.
TEST_P(RoutinesTest, LedgerBalanceByAccountNumbersOfTheCompany)
{
    LocalRoutines r(connection());
    EXPECT_EQ(r.SALDO_ANTERIOR_RAZAO(1101, 1101, d(2023, 4, 2), std::nullopt, 1), dec("1048.95"));
    EXPECT_EQ(r.SALDO_ANTERIOR_RAZAO(1101, 1101, d(2023, 4, 2), 1, 1), dec("749.9"));
    // 1101 to 3101 takes accounts 11, 30 and 31: 1048.95 - 650 - 1300
    EXPECT_EQ(r.SALDO_ANTERIOR_RAZAO(1101, 3101, d(2024, 1, 1), std::nullopt, 1), dec("-901.05"));
    // company 3 has an account 1101 too, without rows
    EXPECT_EQ(r.SALDO_ANTERIOR_RAZAO(1101, 1101, d(2024, 1, 1), std::nullopt, 3), dec("0"));
}

TEST_P(RoutinesTest, ChildrenLevelsAndReferentialMapping)
{
    LocalRoutines r(connection());
    // The answer is 1 or 0, not the number of children: 40 has two accounts below it and still
    // gives 1. An unknown key such as 999 gives 0 like a leaf, so 0 does not prove that the
    // account exists.
    EXPECT_EQ(r.POSSUI_FILHOS(40), 1);
    EXPECT_EQ(r.POSSUI_FILHOS(43), 1);
    EXPECT_EQ(r.POSSUI_FILHOS(42), 0);
    EXPECT_EQ(r.POSSUI_FILHOS(999), 0);

    // The level is the number of parts between the dots. Blanks around the text do not count, a
    // final dot opens no further level ("1." is still 1), and an empty text has level 0.
    struct Level { const char* cls; int level; };
    for (const Level& l : {Level{"1", 1}, Level{"1.1.01", 3}, Level{" 4.2.01.003 ", 4}, Level{"1.", 1}, Level{"", 0}})
        EXPECT_EQ(r.NIVEL(QString::fromLatin1(l.cls)), l.level) << l.cls;

    run(connection(), {
        "INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO, DATA_INICIO_VALIDADE) VALUES (900500, 'X.01', 'Receita', 'A', '2014-01-01')",
        "INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO, DATA_INICIO_VALIDADE) VALUES (900501, 'X.01.01', 'Receita', 'A', '2020-01-01')",
        // 42 was mapped to 900500 up to 2019, to 900501 since
        "INSERT INTO KORVO_FIS.CONTA_CONTABIL_REFERENCIAL (ID_CONTA_CONTABIL_REFERENCIAL, CODIGO_CONTA_CONTABIL, ID_PLANO_CONTAS_REFERENCIAL, ANO_FIM) VALUES (1, 42, 900500, '2019')",
        "INSERT INTO KORVO_FIS.CONTA_CONTABIL_REFERENCIAL (ID_CONTA_CONTABIL_REFERENCIAL, CODIGO_CONTA_CONTABIL, ID_PLANO_CONTAS_REFERENCIAL) VALUES (2, 42, 900501)",
    });
    // The end year belongs to the mapping: on 31/12/2019 the one ending in 2019 still holds, and
    // the open one takes over on the next day.
    EXPECT_EQ(r.PLANO_CONTABIL_REFERENCIAL(42, d(2019, 12, 31)), 900500);
    EXPECT_EQ(r.PLANO_CONTABIL_REFERENCIAL(42, d(2020, 1, 1)), 900501);
    EXPECT_EQ(r.PLANO_CONTABIL_REFERENCIAL(42, d(2023, 6, 30)), 900501);
    // Account 44 has no mapping row here, and the routine answers with an empty optional instead
    // of an error or a zero key.
    EXPECT_EQ(r.PLANO_CONTABIL_REFERENCIAL(44, d(2023, 6, 30)), std::nullopt);
}

// The referential mapping rule, one account at a time (the routine) and for a whole
// company at once (what the SPED engines use), on one table of cases.
TEST_P(RoutinesTest, ReferentialMappingCases)
{
    // The five validity windows differ so that each case can turn on one of them: always valid,
    // valid from 2020, up to 2020, from 2021, and not before 2030, which is later than all the
    // dates asked below.
    run(connection(), {
        "INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO, DATA_INICIO_VALIDADE, DATA_FIM_VALIDADE) VALUES"
        " (900600, 'R.600', 'Sempre', 'A', '2014-01-01', NULL),"
        " (900601, 'R.601', 'Desde 2020', 'A', '2020-01-01', NULL),"
        " (900602, 'R.602', 'Até 2020', 'A', '2014-01-01', '2020-12-31'),"
        " (900603, 'R.603', 'Desde 2021', 'A', '2021-01-01', NULL),"
        " (900604, 'R.604', 'Futura', 'A', '2030-01-01', NULL)",
    });
    // endYear has three forms: a year, nullptr for a NULL ANO_FIM, and an empty text. The insert
    // below keeps the last two apart, because a mapping with an empty end year must behave as one
    // without an end.
    struct Mapping { int id, account; qint64 referential; const char* endYear; };
    const Mapping mappings[] = {
        {10, 10, 900600, nullptr},                                 // a grouping account: its children inherit nothing
        {11, 30, 900600, "2019"}, {12, 30, 900601, nullptr},       // replaced from 2020
        {13, 31, 900602, nullptr}, {14, 31, 900603, nullptr},      // the referential account's validity decides
        {15, 40, 900604, nullptr},                                 // not valid yet, but the only one
        {18, 41, 900600, nullptr}, {19, 41, 900604, nullptr},      // the newer is not valid yet
        {20, 42, 900600, nullptr}, {21, 42, 900601, nullptr},      // both valid: the newest
        {22, 43, 900600, "2015"},                                  // ended
        {23, 44, 900600, "2021"}, {24, 44, 900601, "2023"}, {25, 44, 900601, nullptr},  // the soonest end first
        {26, 45, 900600, ""},                                      // an empty end year is no year
        {27, 70, 900603, nullptr},                                 // company 3
    };
    Query ins(connection(), QStringList{
        "INSERT INTO KORVO_FIS.CONTA_CONTABIL_REFERENCIAL (ID_CONTA_CONTABIL_REFERENCIAL, CODIGO_CONTA_CONTABIL, ID_PLANO_CONTAS_REFERENCIAL, ANO_FIM)",
        "VALUES (:id, :conta, :ref, :fim)"});
    for (const Mapping& m : mappings)
        ins.bind("id", m.id).bind("conta", m.account).bind("ref", m.referential)
            .bind("fim", m.endYear ? QVariant(QString::fromLatin1(m.endYear)) : QVariant()).exec();

    struct Case { int account; QDate date; std::optional<qint64> expected; };
    // Account 31 shows validity deciding without any end year: in June 2020 only 900602 is valid,
    // and by 2022 it has expired and 900603 applies. Account 43 shows the edge of an end year:
    // mapped on 31/12/2015, unmapped a day later. Account 11 stays unmapped although its parent 10
    // has a mapping.
    const Case cases[] = {
        {10, d(2022, 12, 31), 900600}, {11, d(2022, 12, 31), std::nullopt},
        {30, d(2018, 6, 30), 900600}, {30, d(2019, 12, 31), 900600}, {30, d(2020, 1, 1), 900601},
        {31, d(2020, 6, 30), 900602}, {31, d(2022, 1, 1), 900603},
        {40, d(2022, 12, 31), 900604},
        {41, d(2022, 12, 31), 900600},
        {42, d(2022, 12, 31), 900601},
        {43, d(2015, 12, 31), 900600}, {43, d(2016, 1, 1), std::nullopt},
        {44, d(2021, 6, 30), 900600}, {44, d(2022, 6, 30), 900601}, {44, d(2024, 1, 1), 900601},
        {45, d(2022, 12, 31), 900600},
        {70, d(2022, 12, 31), 900603},
    };
    LocalRoutines r(connection());
    // The mappings of a company are read once, without a date. referentialsAt then picks from that
    // result for each date and takes no connection, so one read serves all the cases.
    const auto company1 = hostdb::readReferentialMappings(connection(), 1);
    const auto company3 = hostdb::readReferentialMappings(connection(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("conta %1 em %2").arg(c.account).arg(c.date.toString(Qt::ISODate)).toStdString());
        EXPECT_EQ(r.PLANO_CONTABIL_REFERENCIAL(c.account, c.date), c.expected);
        const auto all = hostdb::referentialsAt(c.account >= 70 ? company3 : company1, c.date);
        // The whole-company result leaves an unmapped account out, while the routine returns an
        // empty optional. Turning a missing key into nullopt lets both be checked against the same
        // expected value.
        const auto it = all.find(c.account);
        EXPECT_EQ(it == all.end() ? std::nullopt : std::optional<qint64>(it->second), c.expected);
    }
    // Each company's read holds its own accounts only.
    EXPECT_TRUE(hostdb::mappingsOf(company1, 70).empty());
    EXPECT_EQ(hostdb::mappingsOf(company3, 70).size(), 1u);
}

// Rows of keys 20 and 21 for one closing date, as classification -> amount.
std::map<QString, Decimal> dreRows(db::Connection& c, int chave, const QDate& data)
{
    // In these rows CARACTER holds the classification, NUMERO the amount and DATA the closing
    // date.
    Query q(c, QStringList{"SELECT CARACTER, NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = :chave AND DATA = :data"});
    q.bind("chave", chave).bind("data", data).open();
    std::map<QString, Decimal> out;
    while (q.next()) {
        // The map would hide a repeated classification by overwriting its amount, so the check has
        // to come before the assignment. It is an EXPECT because the ASSERT macros return without
        // a value and do not compile in a function that returns one.
        EXPECT_FALSE(out.count(q.text(0))) << "twice: " << q.text(0).toStdString();
        out[q.text(0)] = q.decimal(1);
    }
    return out;
}

TEST_P(RoutinesTest, ResultAmountsPerClosingUnderKeys20And21)
{
    auto& c = connection();
    LocalRoutines r(c);
    // A row of another list stays untouched.
    run(c, {"INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 5)"});

    // The first two arguments bound the closings to write, and the third is the company. The
    // amounts come out as debits minus credits, so revenue is negative and expense positive: 4 is
    // -1050 + 400 = -650 for 2022.
    r.SALDO_CONTA_DRE(d(2022, 1, 1), d(2022, 12, 31), 1);
    r.SALDO_CONTA_DRE(d(2023, 1, 1), d(2023, 12, 31), 1);
    r.SALDO_CONTA_DRE(d(2023, 1, 1), d(2023, 12, 31), 1);  // again: replaces, never doubles

    using Rows = std::map<QString, Decimal>;
    // 31/12/2022 before the closing entry: 42 = -1000 - 50 (the sale of the day), 44 = 400.
    EXPECT_EQ(dreRows(c, 20, d(2022, 12, 31)),
              (Rows{{"4", dec("-650")}, {"4.1", dec("-1050")}, {"4.1.01", dec("-1050")}, {"4.2", dec("400")},
                    {"4.2.01", dec("400")}}));
    // There is no closing before 31/12/2022. Key 21 then still gets one row per classification,
    // with amount 0, so both keys list the same classifications for a closing date.
    EXPECT_EQ(dreRows(c, 21, d(2022, 12, 31)),
              (Rows{{"4", dec("0")}, {"4.1", dec("0")}, {"4.1.01", dec("0")}, {"4.2", dec("0")}, {"4.2.01", dec("0")}}));
    // 31/12/2023: the year's own movement (the 2022 closing zeroed the accounts); the
    // inactive 4.2.02 neither appears nor counts in 4.2. Key 21 holds the amounts of
    // the closing before (31/12/2022; the cancelled 30/06/2023 does not count).
    EXPECT_EQ(dreRows(c, 20, d(2023, 12, 31)),
              (Rows{{"4", dec("-1300")}, {"4.1", dec("-2000")}, {"4.1.01", dec("-2000")}, {"4.2", dec("700")},
                    {"4.2.01", dec("700")}}));
    EXPECT_EQ(dreRows(c, 21, d(2023, 12, 31)), dreRows(c, 20, d(2022, 12, 31)));
    // Two closing dates, two keys and five classifications make 20 rows. If the repeated call for
    // 2023 had added rows instead of replacing them, there would be 30.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE IN (20, 21)"), 20);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3"), 1);

    // A period without closings writes nothing.
    r.SALDO_CONTA_DRE(d(2021, 1, 1), d(2021, 12, 31), 1);
    // The count is still 20: the call for 2021 adds nothing and leaves the rows of the other
    // periods in place.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE IN (20, 21)"), 20);
}

// The arguments are the entry and one of its items; the answer is the classification of the
// account on the opposite side. It is not symmetric: in entry 101 the debit of 42 faces two
// credits and gives DIVERSOS, while the credit of 44 faces one debit and gives 4.1.01.
TEST_P(RoutinesTest, CounterpartOfAnItem)
{
    auto& c = connection();
    LocalRoutines r(c);
    EXPECT_EQ(r.CONTRA_PARTIDA(100, 1), "4.1.01");    // one account on the other side
    EXPECT_EQ(r.CONTRA_PARTIDA(100, 2), "1.1");
    EXPECT_EQ(r.CONTRA_PARTIDA(101, 3), "DIVERSOS");  // 44 and 31 on the credit side
    EXPECT_EQ(r.CONTRA_PARTIDA(101, 4), "4.1.01");
    EXPECT_EQ(r.CONTRA_PARTIDA(101, 99), "");         // no such item
}

// A plain TEST, since the layout functions take only dates and codes and need no database; it runs
// once and not per engine.
TEST(LayoutVersions, FollowTheCalendarAtTheYearBoundaries)
{
    struct Ecd { QDate date; const char* version; };
    const Ecd ecd[] = {
        {d(2008, 1, 1), "1.00"}, {d(2012, 12, 31), "1.00"}, {d(2013, 1, 1), "2.00"}, {d(2013, 12, 31), "2.00"},
        {d(2014, 1, 1), "3.00"}, {d(2015, 6, 30), "4.00"}, {d(2016, 1, 1), "5.00"}, {d(2017, 1, 1), "6.00"},
        {d(2018, 12, 31), "7.00"}, {d(2019, 1, 1), "8.00"}, {d(2019, 12, 31), "8.00"}, {d(2020, 1, 1), "9.00"},
        {d(2024, 7, 1), "9.00"},
    };
    for (const Ecd& e : ecd) EXPECT_EQ(hostdb::versaoEcd(e.date), e.version) << e.date.toString().toStdString();
    // An invalid date gives an empty version, the same answer the ECF function gives for years
    // without a layout, so callers must be ready for an empty text.
    EXPECT_EQ(hostdb::versaoEcd(QDate()), "");

    // From 2014 to 2025 the version is the year less 2013: 2019 gives 0006. For situations 1, 2, 3
    // and 6 the year before counts: 2023 gives 0009 and 2026 gives 0012, but 2027 gives nothing,
    // because 2026 has no layout either. An event in 2014 keeps 0001, and one in 2012 stays empty.
    struct Ecf { QDate date; int situacao; const char* version; };
    const Ecf ecf[] = {
        // no ECF before 2014, and no layout yet for the years after the last published one
        {d(2013, 12, 31), 0, ""}, {d(2012, 1, 1), 2, ""}, {d(2026, 1, 1), 0, ""}, {d(2027, 1, 1), 3, ""},
        {d(2014, 1, 1), 0, "0001"}, {d(2014, 12, 31), 0, "0001"},
        {d(2015, 1, 1), 0, "0002"}, {d(2019, 12, 31), 0, "0006"}, {d(2020, 1, 1), 0, "0007"},
        {d(2021, 1, 1), 0, "0008"}, {d(2022, 1, 1), 0, "0009"}, {d(2022, 12, 31), 0, "0009"},
        {d(2023, 1, 1), 0, "0010"}, {d(2024, 6, 30), 0, "0011"}, {d(2025, 1, 1), 0, "0012"}, {d(2025, 12, 31), 0, "0012"},
        // extinction, merger, incorporation, split: the layout of the year before (the
        // first layout for an event of the ECF's first year)
        {d(2023, 1, 1), 1, "0009"}, {d(2022, 1, 1), 3, "0008"}, {d(2015, 1, 1), 6, "0001"}, {d(2014, 1, 1), 2, "0001"},
        {d(2026, 3, 1), 1, "0012"}, {d(2026, 1, 1), 6, "0012"},
        // the other situations are delivered with the year's normal books
        {d(2022, 1, 1), 7, "0009"}, {d(2022, 1, 1), 9, "0009"}, {d(2016, 1, 1), 8, "0003"}, {d(2026, 1, 1), 7, ""},
    };
    for (const Ecf& e : ecf)
        EXPECT_EQ(hostdb::versaoEcf(e.date, e.situacao), e.version)
            << e.date.toString().toStdString() << " situação " << e.situacao;
}

TEST(TextFunctions, DigitsFormatsAndNumbers)
{
    // One input is put through three functions. The formats work on the digits alone and fill up
    // with zeros on the left, to 14 for cnpj and 11 for cpf: 12345678909 as cnpj becomes
    // 00012345678909 and then 00.012.345/6789-09. Too many digits return the input with its own
    // punctuation, and no digits at all give an empty text.
    struct Fmt { const char* in; const char* digits; const char* cnpj; const char* cpf; };
    const Fmt fmt[] = {
        {"11.222.333/0001-81", "11222333000181", "11.222.333/0001-81", "11.222.333/0001-81"},
        {"11222333000181", "11222333000181", "11.222.333/0001-81", "11222333000181"},
        {"1222333000181", "1222333000181", "01.222.333/0001-81", "1222333000181"},  // leading zero lost in a number
        {"123.456.789-09", "12345678909", "00.012.345/6789-09", "123.456.789-09"},
        {"1234567890", "1234567890", "00.001.234/5678-90", "012.345.678-90"},
        {"ISENTO", "", "", ""},
        {"", "", "", ""},
        {"123456789012345", "123456789012345", "123456789012345", "123456789012345"},  // too long: as it came
    };
    for (const Fmt& f : fmt) {
        const QString in = QString::fromLatin1(f.in);
        EXPECT_EQ(hostdb::soNumero(in), f.digits) << f.in;
        EXPECT_EQ(hostdb::formataCnpj(in), f.cnpj) << f.in;
        EXPECT_EQ(hostdb::formataCpf(in), f.cpf) << f.in;
    }

    struct Num { const char* in; const char* value; };  // nullptr: no number
    // Comma and point are both read as the decimal mark, and one of them may stand without digits
    // before it. A text with both is refused, so 1.234,56 gives no number instead of a guess about
    // thousands. Blanks are dropped at the ends but refused between digits.
    const Num nums[] = {
        {"2", "2"}, {" 93 ", "93"}, {"181,01", "181.01"}, {"181.01", "181.01"}, {"-4,5", "-4.5"}, {"+7", "7"},
        {",5", "0.5"}, {"266,01", "266.01"}, {"0007", "7"},
        {"", nullptr}, {"  ", nullptr}, {"-", nullptr}, {",", nullptr}, {"1.234,56", nullptr}, {"1e3", nullptr},
        {"12a", nullptr}, {"A", nullptr}, {"1 2", nullptr},
        {"12345678901234567890123456789", nullptr},  // beyond the exact range: no number rather than a wrong one
    };
    for (const Num& n : nums) {
        const auto v = hostdb::safeToNumber(QString::fromLatin1(n.in));
        if (n.value) {
            // ASSERT and not EXPECT, because the next line dereferences the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(v.has_value()) << n.in;
            EXPECT_EQ(*v, dec(n.value)) << n.in;
        } else {
            EXPECT_FALSE(v.has_value()) << n.in;
        }
    }
}

TEST_P(RoutinesTest, ErrorTextsForTheEnginesOwnMessages)
{
    auto& c = connection();
    LocalRoutines r(c);
    // Provokes a real error and returns the text the engine gave, so the translation is tried on
    // the wording of each engine and not on a copied sample. If the statement succeeds, the test
    // is marked as failed and goes on with an empty text.
    auto messageOf = [&](const char* sql) -> QString {
        try {
            c.execute(QString::fromLatin1(sql));
        } catch (const db::DatabaseError& e) {
            return e.message();
        }
        ADD_FAILURE() << "no error: " << sql;
        return {};
    };
    const QString duplicate = messageOf("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'X')");
    EXPECT_EQ(r.MENSAGEM_ERRO(duplicate), "Registro já cadastrado! Por favor, verifique.") << duplicate.toStdString();
    const QString missing = messageOf("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (9)");
    EXPECT_EQ(r.MENSAGEM_ERRO(missing), "Campo obrigatório não informado: RAZAO_SOCIAL.") << missing.toStdString();
    // Account 11 is still used by daily totals and entry items, so the foreign keys refuse the
    // delete.
    const QString referenced = messageOf("DELETE FROM KORVO_FIS.CONTA_CONTABIL WHERE CODIGO_CONTA_CONTABIL = 11");
    const QString shown = r.MENSAGEM_ERRO(referenced);
    // A message the routine does not recognise comes back trimmed but otherwise unchanged, as the
    // last check shows. A text equal to the trimmed original would therefore mean that the foreign
    // key error was not recognised.
    EXPECT_NE(shown, referenced.trimmed());
    // Two openings are accepted because the engines tell different amounts: SQLite reports a
    // failed foreign key without saying which table or which kind of statement was involved, while
    // PostgreSQL names them.
    EXPECT_TRUE(shown.startsWith("Registro não pode ser excluído") || shown.startsWith("Operação não permitida"))
        << shown.toStdString();

    // Oracle style text: the ORA-20001 prefix and the whole ORA-06512 line with the call position
    // are removed, and only the sentence meant for the user is left.
    EXPECT_EQ(r.MENSAGEM_ERRO("ORA-20001: Período fechado para lançamentos\nORA-06512: at line 3"),
              "Período fechado para lançamentos");
    EXPECT_EQ(r.MENSAGEM_ERRO("  Algo inesperado aconteceu  "), "Algo inesperado aconteceu");
}

TEST_P(RoutinesTest, InconsistenciesAreWrittenOnceAndForgotten)
{
    auto& c = connection();
    LocalRoutines r(c);
    // registraInconsistencia only collects; nothing is expected in the table until
    // grava_inconsistencia runs. The next record has no date and an empty text field, and it must
    // be written as well.
    r.registraInconsistencia({1, d(2023, 5, 10), "200", "LC", "NF 12", "Conta 4.2.01 sem centro de custo"});
    r.registraInconsistencia({1, QDate(), "201", "LC", "", "Histórico inexistente"});
    // The collected records belong to the session of the connection, not to the object: r collects
    // them and a second LocalRoutines on the same connection writes them.
    LocalRoutines sameSession(c);
    sameSession.grava_inconsistencia();
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO"), 2);
    EXPECT_EQ(Query(c, "SELECT DESCRICAO_ERRO FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE CHAVE = '200'")
                  .scalar().toString(),
              "Conta 4.2.01 sem centro de custo");
    r.grava_inconsistencia();  // nothing new collected
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO"), 2);

    r.registraInconsistencia({1, d(2023, 5, 11), "202", "LC", "", "x"});
    // Drops what was collected but not yet written, so record 202 does not reach the table. The
    // two rows written before stay there, which is why the count remains 2.
    r.zera_inconsistencia();
    r.grava_inconsistencia();
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO"), 2);
}

TEST_P(RoutinesTest, SessionCompanyBelongsToTheConnectionAndCompaniesNeedPermission)
{
    auto& c = connection();
    LocalRoutines r(c);
    // 0 means that no company has been chosen yet. The value is kept per connection, as the second
    // connection below shows by still reading 0 after company 3 was set here.
    EXPECT_EQ(r.GET_EMPRESA(), 0);
    r.setEmpresa(3);
    EXPECT_EQ(LocalRoutines(c).GET_EMPRESA(), 3);  // same connection, same session
    auto other = database().openAnother();
    EXPECT_EQ(LocalRoutines(*other).GET_EMPRESA(), 0);

    EXPECT_EQ(r.PERMISSAO_EMPRESA(1), 0);  // nothing granted: nothing seen
    run(c, {"INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1)"});
    EXPECT_EQ(r.PERMISSAO_EMPRESA(1), 1);
    // Company 3 is the current company of this session and is still refused: choosing a company
    // grants nothing, only a row in EMPRESAS_PERMITIDAS does.
    EXPECT_EQ(r.PERMISSAO_EMPRESA(3), 0);
}

// --- Tax-book procedures ----------------------------------------------------------

// The LALUR (or LACS, L210) row of a closing's period for the catalogue line code.
qint64 lineRow(db::Connection& c, const char* book, qint64 closing, const QDate& start, const char* code)
{
    // The book name becomes part of table and column names, which cannot be bound as parameters;
    // the closing, the date and the line code are bound.
    const QString b = QString::fromLatin1(book);
    Query q(c, QStringList{
                   QStringLiteral("SELECT A.ID_APURACAO_%1 FROM KORVO_FIS.APURACAO_%1 A").arg(b),
                   QStringLiteral("  JOIN KORVO_FIS.TIPO_LANCAMENTO_%1 T ON T.ID_TIPO_LANCAMENTO_%1 = A.ID_TIPO_LANCAMENTO_%1").arg(b),
                   " WHERE A.ID_APURACAO_CONTABIL = :id AND A.DATA_INICIAL = :inicio AND T.CODIGO_LANCAMENTO = :codigo",
               });
    q.bind("id", closing).bind("inicio", start).bind("codigo", QString::fromLatin1(code));
    const QVariant v = q.scalar();
    // 0 stands for "no such row", so the period rows must have been created before this is called.
    // An UPDATE built on a 0 would match no row and raise no error, and the mistake would show
    // only in a later check.
    return v.isValid() ? v.toLongLong() : 0;
}

// Returns the raw value so that a caller can tell NULL, which label lines hold, from the 0 that
// the other lines start with.
QVariant lineValue(db::Connection& c, const char* book, qint64 row)
{
    const QString b = QString::fromLatin1(book);
    Query q(c, QStringLiteral("SELECT VALOR FROM KORVO_FIS.APURACAO_%1 WHERE ID_APURACAO_%1 = :id").arg(b));
    q.bind("id", row);
    return q.scalar();
}

TEST_P(RoutinesTest, PeriodRowsAreCreatedOncePerCatalogueLineAndDeletedWithTheirDetail)
{
    auto& c = connection();
    LocalRoutines r(c);
    // The expected counts come from the catalogue itself, so the test keeps working when lines are
    // added to it.
    const qint64 lalurLines = count(c, "SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_LALUR");
    const qint64 l210Lines = count(c, "SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_L210");
    // With an empty catalogue the later counts would compare 0 with 0 and prove nothing, so the
    // test stops here in that case.
    ASSERT_GT(lalurLines, 10);

    // The second argument chooses the kind of period: 1 makes the four quarters, 0 makes a single
    // period, and 2 is refused at the end of this test.
    r.InserePeriodosLalur(1000, 1, d(2023, 1, 1));
    r.InserePeriodosLalur(1000, 1, d(2023, 1, 1));  // a second call adds nothing
    r.INSERE_PERIODOS_L210(1000, 1, d(2023, 1, 1));
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 1000"), 4 * lalurLines);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_L210"), 4 * l210Lines);
    // The lines of a quarter share its dates, so DISTINCT brings the table down to one row per
    // period.
    Query periods(c, "SELECT DISTINCT DATA_INICIAL, DATA_FINAL FROM KORVO_FIS.APURACAO_LALUR ORDER BY DATA_INICIAL");
    periods.open();
    QStringList seen;
    while (periods.next()) seen << periods.date(0).toString("dd/MM") + "-" + periods.date(1).toString("dd/MM");
    EXPECT_EQ(seen, (QStringList{"01/01-31/03", "01/04-30/06", "01/07-30/09", "01/10-31/12"}));
    // Label lines start empty, the others at 0.
    EXPECT_TRUE(lineValue(c, "LALUR", lineRow(c, "LALUR", 1000, d(2023, 4, 1), "1")).isNull());
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", lineRow(c, "LALUR", 1000, d(2023, 4, 1), "2"))), Decimal());

    // Detail under a line goes with the line; the part B account and the other books stay.
    const qint64 line = lineRow(c, "LALUR", 1000, d(2023, 1, 1), "92");
    // The detail hangs in two chains: line, account 9000, entry 203; and line, part B launch 9000,
    // part B account 9100. The inserts follow the references, so the part B account comes before
    // the launch that uses it.
    run(c, {
        "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, SALDO_INICIAL, TIPO, TIPO_TRIBUTO) VALUES (9100, 1000, 'PB1', 'Prejuizo', 0, 'D', 'I')",
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL, VALOR, TIPO) VALUES (9000, %1, 44, 7, 'D')").arg(line),
        "INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO) VALUES (9000, 9000, 203)",
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANC_PARTEB (ID_APURACAO_LALUR_LANC_PARTEB, ID_APURACAO_LALUR, ID_APURACAO_LALUR_C_PARTEB, VALOR, TIPO) VALUES (9000, %1, 9100, 50, 'C')").arg(line),
    });
    r.apagaperiodoslalur(1000, d(2023, 1, 1));
    // The call names only the first day of the year, yet no row of any quarter is left: the
    // deletion covers the four periods together.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR"), 0);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS"), 0);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS"), 0);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB"), 0);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_L210"), 4 * l210Lines);

    // Annual now: one period, the closing's; a closing ended by a special situation
    // ends its period on its final date.
    r.InserePeriodosLalur(1000, 0, d(2023, 1, 1));
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE DATA_INICIAL = '2023-01-01' AND DATA_FINAL = '2023-12-31'"),
              lalurLines);
    r.InserePeriodosLacs(1002, 0, d(2023, 1, 1));
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LACS WHERE ID_APURACAO_CONTABIL = 1002 AND DATA_FINAL = '2023-06-30'"),
              count(c, "SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_LACS"));

    EXPECT_THROW(r.InserePeriodosLalur(4242, 0, d(2023, 1, 1)), korvo::Error);
    EXPECT_THROW(r.InserePeriodosLalur(1000, 2, d(2023, 1, 1)), korvo::Error);
}

// Quarterly closing 1000 with LALUR rows, part B account 9100, and in the first quarter:
// line 14 (addition) 123.45 with a history and no detail; line 92 (addition) with
// account 44 (D 7, entry 203) and a part B launch C 50; line 103 (exclusion) with
// account 44. The second quarter's line 92 holds an account 42 of its own.
void buildFirstQuarter(db::Connection& c, LocalRoutines& r)
{
    // Creates the rows of the four quarters; the lookups below would return 0 without them.
    r.InserePeriodosLalur(1000, 1, d(2023, 1, 1));
    const qint64 l14 = lineRow(c, "LALUR", 1000, d(2023, 1, 1), "14");
    const qint64 l92 = lineRow(c, "LALUR", 1000, d(2023, 1, 1), "92");
    const qint64 l103 = lineRow(c, "LALUR", 1000, d(2023, 1, 1), "103");
    const qint64 t2l92 = lineRow(c, "LALUR", 1000, d(2023, 4, 1), "92");
    run(c, {
        QStringLiteral("UPDATE KORVO_FIS.APURACAO_LALUR SET VALOR = 123.45, HISTORICO = 'Almoços' WHERE ID_APURACAO_LALUR = %1").arg(l14),
        QStringLiteral("UPDATE KORVO_FIS.APURACAO_LALUR SET VALOR = -43, HISTORICO = 'Brindes' WHERE ID_APURACAO_LALUR = %1").arg(l92),
        "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, SALDO_INICIAL, TIPO, TIPO_TRIBUTO) VALUES (9100, 1000, 'PB1', 'Prejuizo', 10, 'D', 'I')",
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL, VALOR, TIPO) VALUES (9000, %1, 44, 7, 'D')").arg(l92),
        "INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO) VALUES (9000, 9000, 203)",
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANC_PARTEB (ID_APURACAO_LALUR_LANC_PARTEB, ID_APURACAO_LALUR, ID_APURACAO_LALUR_C_PARTEB, VALOR, TIPO) VALUES (9000, %1, 9100, 50, 'C')").arg(l92),
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL, VALOR, TIPO) VALUES (9001, %1, 44, 7, 'D')").arg(l103),
        QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL, VALOR, TIPO) VALUES (9002, %1, 42, 1, 'C')").arg(t2l92),
    });
}

TEST_P(RoutinesTest, CopyOfAQuarterTakesTheDestinationPeriodsMovement)
{
    auto& c = connection();
    LocalRoutines r(c);
    buildFirstQuarter(c, r);
    // Source and destination are each a closing and a period, T1 to T4 for quarters or A for a
    // whole year. Here both are in closing 1000, whose second-quarter rows already exist, so they
    // are filled and not created.
    r.COPIAPERIODOLALUR(1000, "T1", 1000, "T2");

    const qint64 l14 = lineRow(c, "LALUR", 1000, d(2023, 4, 1), "14");
    const qint64 l92 = lineRow(c, "LALUR", 1000, d(2023, 4, 1), "92");
    const qint64 l103 = lineRow(c, "LALUR", 1000, d(2023, 4, 1), "103");
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", l14)), dec("123.45"));
    EXPECT_EQ(Query(c, QStringLiteral("SELECT HISTORICO FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_LALUR = %1").arg(l14))
                  .scalar().toString(),
              QStringLiteral("Almoços"));

    // Account 44 in the second quarter: D 300 (branch 5) - C 20 (head office); the
    // closing entry of 30/06 does not count. Its entries 200 and 201 are attached.
    Query acc(c, QStringLiteral("SELECT ID_APURACAO_LALUR_CONTAS, CODIGO_CONTA_CONTABIL, VALOR, TIPO "
                                "FROM KORVO_FIS.APURACAO_LALUR_CONTAS WHERE ID_APURACAO_LALUR = %1").arg(l92));
    acc.open();
    // Stops the test when there is no row, since the reads below need a current one.
    ASSERT_TRUE(acc.next());
    const qint64 accountRow = acc.integer(0);
    EXPECT_EQ(acc.integer(1), 44);
    EXPECT_EQ(acc.decimal(2), dec("280"));
    EXPECT_EQ(acc.text(3), "D");
    EXPECT_FALSE(acc.next()) << "the destination's own account 42 is replaced";
    acc.close();
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS WHERE "
                                      "ID_APURACAO_LALUR_CONTAS = %1 AND NUMERO_LANCAMENTO IN (200, 201)").arg(accountRow)),
              2);
    // The first count shows that entries 200 and 201 are attached and this one that nothing else
    // is: neither 202, the closing entry, nor 203, which belonged to the source quarter.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS WHERE "
                                      "ID_APURACAO_LALUR_CONTAS = %1").arg(accountRow)),
              2);
    // Accounts are recalculated for the new period, but a part B launch is copied with its own
    // amount and side. As both quarters belong to closing 1000, it still points to account 9100.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB WHERE "
                                      "ID_APURACAO_LALUR = %1 AND ID_APURACAO_LALUR_C_PARTEB = 9100 AND VALOR = 50 AND TIPO = 'C'").arg(l92)),
              1);
    // Values from the detail, as the line dialog computes them: addition 280 - 50,
    // exclusion -280.
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", l92)), dec("230"));
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", l103)), dec("-280"));
    // The source is untouched.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS WHERE ID_APURACAO_LALUR_CONTAS IN (9000, 9001)"), 2);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS WHERE ID_APURACAO_LALUR_CONTAS = 9000"), 1);
}

TEST_P(RoutinesTest, CopyToAnotherClosingCreatesItsRowsAndItsPartBAccount)
{
    auto& c = connection();
    LocalRoutines r(c);
    buildFirstQuarter(c, r);
    // Closing 1001 has no LALUR rows yet and none are created here first, so the copy itself must
    // add a full set of lines before it can fill them.
    r.COPIAPERIODOLALUR(1000, "T1", 1001, "A");

    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 1001 "
                       "AND DATA_INICIAL = '2024-01-01' AND DATA_FINAL = '2024-12-31'"),
              count(c, "SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_LALUR"));
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", lineRow(c, "LALUR", 1001, d(2024, 1, 1), "14"))), dec("123.45"));
    // No movement of 44 in 2024: the account is kept with 0; the launch goes to a copy
    // of the part B account in closing 1001.
    const qint64 l92 = lineRow(c, "LALUR", 1001, d(2024, 1, 1), "92");
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS WHERE ID_APURACAO_LALUR = %1 "
                                      "AND CODIGO_CONTA_CONTABIL = 44 AND VALOR = 0 AND TIPO = 'D'").arg(l92)),
              1);
    // Part B accounts belong to one closing, so closing 1001 needs its own PB1, with the tax type
    // and the opening balance taken over from 9100.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_APURACAO_CONTABIL = 1001 "
                       "AND CODIGO_CONTA = 'PB1' AND TIPO_TRIBUTO = 'I' AND SALDO_INICIAL = 10"),
              1);
    // The join follows the copied launch to its part B account and requires closing 1001 there; a
    // launch still tied to 9100 of closing 1000 would give 0.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB L "
                                      "JOIN KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P ON P.ID_LALUR_CONTAS_PARTEB = L.ID_APURACAO_LALUR_C_PARTEB "
                                      "WHERE L.ID_APURACAO_LALUR = %1 AND P.ID_APURACAO_CONTABIL = 1001").arg(l92)),
              1);
    // Account 44 now adds 0, so only the part B launch is left: 0 - 50 = -50.
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "LALUR", l92)), dec("-50"));
    // A second copy reuses the destination's part B account.
    r.COPIAPERIODOLALUR(1000, "T1", 1001, "A");
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_APURACAO_CONTABIL = 1001"), 1);
}

TEST_P(RoutinesTest, L210CopyRefusalsAndTheCallersTransaction)
{
    auto& c = connection();
    LocalRoutines r(c);
    r.INSERE_PERIODOS_L210(1000, 1, d(2023, 1, 1));
    run(c, {
        QStringLiteral("UPDATE KORVO_FIS.APURACAO_L210 SET VALOR = 500 WHERE ID_APURACAO_L210 = %1").arg(lineRow(c, "L210", 1000, d(2023, 1, 1), "2")),
        QStringLiteral("UPDATE KORVO_FIS.APURACAO_L210 SET VALOR = 100 WHERE ID_APURACAO_L210 = %1").arg(lineRow(c, "L210", 1000, d(2023, 1, 1), "30")),
    });
    // The third quarter starts on 01/07, which is the date used to find the copied rows.
    r.Copia_Periodos_L210(1000, "T1", 1000, "T3");
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "L210", lineRow(c, "L210", 1000, d(2023, 7, 1), "2"))), dec("500"));
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "L210", lineRow(c, "L210", 1000, d(2023, 7, 1), "30"))), dec("100"));

    // The refusals cover a quarter that does not exist, a code without a quarter number, a copy
    // onto itself, a period kind that does not fit the source or the destination closing, and an
    // unknown closing.
    EXPECT_THROW(r.Copia_Periodos_L210(1000, "T5", 1000, "T2"), korvo::Error);
    EXPECT_THROW(r.Copia_Periodos_L210(1000, "T", 1000, "T2"), korvo::Error);
    EXPECT_THROW(r.Copia_Periodos_L210(1000, "T1", 1000, "T1"), korvo::Error);
    EXPECT_THROW(r.Copia_Periodos_L210(1000, "A", 1000, "T2"), korvo::Error);   // 1000 is quarterly
    EXPECT_THROW(r.Copia_Periodos_L210(1000, "T1", 1001, "T1"), korvo::Error);  // 1001 is annual
    EXPECT_THROW(r.COPIAPERIODOLACS(1000, "T1", 4242, "A"), korvo::Error);

    // Inside the caller's transaction the copy is the caller's to commit or undo.
    const qint64 t4 = lineRow(c, "L210", 1000, d(2023, 10, 1), "2");
    // The caller opens the transaction here, and the copy must neither commit nor end it. A commit
    // inside the copy would make the rollback below useless and leave 500 in the fourth quarter.
    c.begin();
    r.Copia_Periodos_L210(1000, "T1", 1000, "T4");
    EXPECT_TRUE(c.inTransaction());
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "L210", t4)), dec("500"));
    c.rollback();
    // The row was created before the transaction, so the rollback brings back its starting value 0
    // and does not remove the row.
    EXPECT_EQ(Decimal::fromVariant(lineValue(c, "L210", t4)), Decimal());
}

// --- Consolidation ---------------------------------------------------------------

TEST_P(RoutinesTest, ConsolidationRowsArePreparedAndCarriedOver)
{
    auto& c = connection();
    LocalRoutines r(c);
    // Prepares closing 1000 with company 3 as a consolidated company at 50 percent and one
    // eliminated amount. The amount is there to show later that it is not carried over.
    run(c, {
        "INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO) VALUES (900, 1000, 3, '2023-01-01', '2023-12-31', 50, 100)",
        "INSERT INTO KORVO_FIS.ECD_VALOR_ELIMINADO (ID_ECD_VALOR_ELIMINADO, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL, EMPRESA_PARTICIPANTE, CONTRA_PARTIDA, VALOR, TIPO) VALUES (900, 1000, 42, 3, 44, 10, 'D')",
    });
    // Adds the row of the company itself, at 100 percent, and proposes account pairs for the other
    // company by equal classification.
    r.geraempresaconsolidada(1000, 1, d(2023, 1, 1), d(2023, 12, 31));
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1000 "
                       "AND CODIGO_EMPRESA = 1 AND PARTICIPACAO = 100 AND PERCENTUAL_CONSOLIDACAO = 100 "
                       "AND DATA_INICIAL = '2023-01-01' AND DATA_FINAL = '2023-12-31'"),
              1);
    // Leaves of the same classification: 1.1 (11 - 71) and 4.1.01 (42 - 82); 1.2 of
    // company 3 has no partner, 4.2.02 of company 1 is inactive.
    Query m(c, "SELECT CODIGO_CONTA_CONTABIL, CONTA_CONSOLIDADA FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA "
               "WHERE ID_APURACAO_CONTABIL = 1000 AND CODIGO_EMPRESA = 3 ORDER BY CODIGO_CONTA_CONTABIL");
    m.open();
    QStringList pairs;
    while (m.next()) pairs << QStringLiteral("%1-%2").arg(m.integer(0)).arg(m.integer(1));
    m.close();
    EXPECT_EQ(pairs, (QStringList{"11-71", "42-82"}));

    // A mapping the user removed stays removed; the own company is not added twice.
    run(c, {"DELETE FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CODIGO_CONTA_CONTABIL = 42"});
    r.geraempresaconsolidada(1000, 1, d(2023, 1, 1), d(2023, 12, 31));
    // Only 11-71 is left. Pairs exist already for company 3, so the second call does not propose
    // 42-82 again.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1000"), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1000"), 2);

    // Carries the set-up of closing 1000 over to 1001 with the new dates. The repeated call must
    // find the rows there and add none.
    r.geranovoregistro(1000, 1001, d(2024, 1, 1), d(2024, 12, 31));
    r.geranovoregistro(1000, 1001, d(2024, 1, 1), d(2024, 12, 31));  // nothing more
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1001 "
                       "AND DATA_INICIAL = '2024-01-01' AND DATA_FINAL = '2024-12-31'"),
              2);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1001 "
                       "AND CODIGO_EMPRESA = 3 AND PARTICIPACAO = 50"),
              1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1001 "
                       "AND CODIGO_CONTA_CONTABIL = 11 AND CONTA_CONSOLIDADA = 71"),
              1);
    // The single pair is 11-71: what is carried over is the list as the user left it, without the
    // removed 42-82.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1001"), 1);
    // Eliminated amounts belong to the period they were entered for, so the one of closing 1000 is
    // not expected in 1001.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE ID_APURACAO_CONTABIL = 1001"), 0);
}

TEST_P(RoutinesTest, WithdrawnRightsOfTheCurrentProgram)
{
    auto& c = connection();
    LocalRoutines r(c);
    // In this table 1 means that the right is withdrawn and 0 that it is kept.
    run(c, {"INSERT INTO KORVO.DIREITO_PROGRAMA (PROGRAMA, NO_INSERT, NO_UPDATE, NO_DELETE) VALUES ('Apuracao', 1, 0, 1)"});
    // No program has been set yet, so the row above applies to nobody and no right is withdrawn.
    EXPECT_EQ(std::make_tuple(r.get_NO_INSERT(), r.get_NO_UPDATE(), r.get_NO_DELETE()), std::make_tuple(0, 0, 0));
    // The program is found without regard to upper and lower case: the row says Apuracao.
    r.setPrograma("apuracao");
    EXPECT_EQ(std::make_tuple(r.get_NO_INSERT(), r.get_NO_UPDATE(), r.get_NO_DELETE()), std::make_tuple(1, 0, 1));
    // The same state read through the base class, whose getters answer with bool where the
    // routines answer with 0 or 1.
    hostdb::Routines& asInterface = r;
    EXPECT_EQ(std::make_tuple(asInterface.getNoInsert(), asInterface.getNoUpdate(), asInterface.getNoDelete()),
              std::make_tuple(true, false, true));
    r.setPrograma("HISTORICO");  // no row: every right kept
    EXPECT_EQ(std::make_tuple(r.get_NO_INSERT(), r.get_NO_UPDATE(), r.get_NO_DELETE()), std::make_tuple(0, 0, 0));
}

// Runs the parameterised tests above on the engines; without an instantiation GoogleTest would not
// run a TEST_P at all. The plain TESTs do not depend on it.
KORVO_INSTANTIATE_ENGINES(RoutinesTest);

} // namespace
