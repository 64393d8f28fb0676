// Part A: the signed movement of an account, the entries attached to a line's account
// row, the value of a line from its detail, and the edit of a line with its totals.
#include "bookfixture.h"
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "taxbooks/parta.h"

#include <gtest/gtest.h>

using namespace booktest;
using db::Decimal;
using taxbooks::PartA;

namespace {

// Runs PartA against the rows that the Books fixture writes on each configured engine. The tests
// post accounting entries, link accounts and part B amounts to LALUR and LACS lines, then compare
// both what PartA returns and what the tables hold afterwards. Rows of a book exist only after
// prepare(), so catalogue lines and the quarterly setting come before it and links come after.
// Most checks run in both books, since each has its own tables and its own PartA methods.
class PartATest : public testdb::EngineTest {};

// Goes through text, so an expected amount such as 1234.56 never passes through a binary double.
Decimal dec(const char* v) { return Decimal::fromString(QString::fromLatin1(v)); }

qint64 count(db::Connection& c, const QString& sql)
{
    db::Query q(c, sql);
    return q.scalar().toLongLong();
}

} // namespace

TEST_P(PartATest, SignedMovementOfAnAccount)
{
    Books b(connection());
    const Books::Accounts a = b.resultChart();
    // Branch 7 is the company's own default branch, branch 8 another company's.
    b.f.company(2, QStringLiteral("OUTRA EMPRESA"));
    b.f.branch(7, 1, 1, 1, 0);
    b.f.branch(8, 2, 2, 1, 0);
    // There is no WHERE, so both branches become defaults and only their company tells them apart.
    connection().execute(QStringLiteral("UPDATE KORVO_FIS.FILIAL SET PADRAO = 1"));
    PartA p(connection());
    // With no entries yet the movement is zero, and zero carries the sign D.
    EXPECT_EQ(p.ValorMovimentadoPorContaContabilPeriodo(1, a.receita, d(1, 1), d(31, 12)).Valor, Decimal());
    EXPECT_EQ(p.ValorMovimentadoPorContaContabilPeriodo(1, a.receita, d(1, 1), d(31, 12)).Sigla, "D");

    b.f.entry(d(5, 2), 1, {{a.receita, "D", "1000"}, {a.caixa, "C", "1000"}});
    const qint64 credit = b.f.entry(d(6, 2), 1, {{a.caixa, "D", "1500"}, {a.receita, "C", "1500"}});
    // Origin 9 has to stay out of the sum: counted, its 500 would turn the balance of 460 C into
    // 40 D.
    b.f.entry(d(31, 12), 9, {{a.receita, "D", "500"}, {a.passivo, "C", "500"}});       // closing entry
    const qint64 own = b.f.entry(d(7, 2), 1, {{a.receita, "D", "40"}, {a.caixa, "C", "40"}});
    const qint64 other = b.f.entry(d(8, 2), 1, {{a.receita, "D", "60"}, {a.caixa, "C", "60"}});
    b.f.entry(d(9, 2, 2023), 1, {{a.receita, "D", "70"}, {a.caixa, "C", "70"}});       // another period
    // One prepared statement, bound twice, moves all items of an entry to a branch: entry own to
    // branch 7, which still counts for company 1, and entry other to branch 8, which does not.
    db::Query branch(connection(), QStringLiteral("UPDATE KORVO_FIS.ITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = :f"
                                                  " WHERE ID_LANCAMENTO_CONTABIL = :e"));
    branch.bind("f", 7).bind("e", own).exec();
    branch.bind("f", 8).bind("e", other).exec();
    Q_UNUSED(credit);

    // Debits less credits give 1040 - 1500 = -460. Valor holds the amount without its sign and
    // Sigla tells the side.
    const taxbooks::SignedMovement m = p.ValorMovimentadoPorContaContabilPeriodo(1, a.receita, d(1, 1), d(31, 12));
    EXPECT_EQ(m.Valor, dec("460"));  // 1000 + 40 - 1500
    EXPECT_EQ(m.Sigla, "C");
    // The same entries seen from the other side: 1500 debited less 1040 credited leaves 460 D.
    EXPECT_EQ(p.ValorMovimentadoPorContaContabilPeriodo(1, a.caixa, d(1, 1), d(31, 12)).Sigla, "D");
}

TEST_P(PartATest, EntriesAreAttachedOncePerAccountRow)
{
    Books b(connection());
    b.standardCatalogues();
    b.prepare();
    const Books::Accounts a = b.resultChart();
    // Two items of one entry hit the same account, yet the entry must be attached only once.
    const qint64 twice = b.f.entry(d(5, 2), 1, {{a.receita, "D", "10"}, {a.receita, "D", "5"}, {a.caixa, "C", "15"}});
    const qint64 once = b.f.entry(d(6, 2), 1, {{a.receita, "D", "20"}, {a.caixa, "C", "20"}});
    // A closing entry on the same account, which must not be attached; the counts below would be
    // one higher with it.
    b.f.entry(d(31, 12), 9, {{a.receita, "D", "1"}, {a.passivo, "C", "1"}});
    const qint64 line = b.row(Book::Lalur, "14", year2022());
    const qint64 accountRow = b.f.accountLink(false, line, a.receita, "35", "D");
    b.f.entryLink(false, accountRow, once);  // already attached

    PartA p(connection());
    // The result is the number of entries newly attached: only the entry with two items is new
    // here, and a second call finds nothing left to add.
    EXPECT_EQ(p.InsereLancamentosM312(1, a.receita, d(1, 1), d(31, 12), accountRow), 1);
    EXPECT_EQ(p.InsereLancamentosM312(1, a.receita, d(1, 1), d(31, 12), accountRow), 0);
    EXPECT_EQ(count(connection(), QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS"
                                                 " WHERE ID_APURACAO_LALUR_CONTAS = %1 AND NUMERO_LANCAMENTO = %2")
                                      .arg(accountRow)
                                      .arg(twice)),
              1);
    EXPECT_EQ(count(connection(), QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS")), 2);

    const qint64 lacsRow = b.f.accountLink(true, b.row(Book::Lacs, "14", year2022()), a.receita, "35", "D");
    // The LACS row keeps its own links, so both entries are new to it although the LALUR row
    // already has them.
    EXPECT_EQ(p.InsereLancamentosM362(1, a.receita, d(1, 1), d(31, 12), lacsRow), 2);
    // An account row that does not exist is an error, not an empty result.
    EXPECT_THROW(p.InsereLancamentosM312(1, a.receita, d(1, 1), d(31, 12), 987654), korvo::Error);
}

TEST_P(PartATest, ValueOfALineFromItsDetail)
{
    struct Detail { bool result; const char* tipo; };
    struct SignCase {
        const char* role;
        std::vector<Detail> accounts;  // each of 100
        const char* partB;             // "C" or "D" 30, or nullptr
        const char* expected;
    };
    // For roles A and L, a debit of a result account adds and its credit subtracts; other accounts
    // work the other way round. Part B adds on D and subtracts on C. Roles E and P negate the sum.
    // The L case gives 100 + 100 - 30 = 170; the E case with only part B gives -(+30) = -30.
    const SignCase cases[] = {
        {"A", {{true, "D"}}, nullptr, "100"},
        {"E", {{true, "D"}}, nullptr, "-100"},
        {"A", {{false, "D"}}, nullptr, "-100"},
        {"E", {{false, "D"}}, nullptr, "100"},
        {"A", {{true, "C"}}, nullptr, "-100"},
        {"L", {{true, "D"}, {false, "C"}}, "C", "170"},
        {"E", {}, "D", "-30"},
        {"P", {{true, "D"}}, nullptr, "-100"},
    };
    // One line per case, codes 50 onwards.
    Books b(connection());
    // The lines enter both catalogues before prepare(), which creates the rows that the second
    // loop looks up by the same codes.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string code = std::to_string(50 + i);
        b.line(Book::Lalur, {code.c_str(), "E", cases[i].role});
        b.line(Book::Lacs, {code.c_str(), "E", cases[i].role});
    }
    b.line(Book::Lacs, {"70", "E", nullptr});
    b.prepare();
    const Books::Accounts a = b.resultChart();
    const qint64 partB = b.f.partBAccount(QStringLiteral("PB1"));
    PartA p(connection());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SignCase& sc = cases[i];
        const QString code = QString::number(50 + i);
        SCOPED_TRACE(std::string(sc.role) + " " + std::to_string(sc.accounts.size()) + " " + (sc.partB ? sc.partB : "-"));
        for (Book book : {Book::Lalur, Book::Lacs}) {
            const bool lacs = book == Book::Lacs;
            const qint64 line = b.row(book, code, year2022());
            for (const Detail& det : sc.accounts) b.f.accountLink(lacs, line, det.result ? a.receita : a.caixa, "100", det.tipo);
            if (sc.partB) b.f.partBLink(lacs, line, partB, "30", sc.partB);
            // The method both returns the value and stores it in the line, so the two are checked
            // separately.
            const Decimal v = lacs ? p.AtualizaValorM350(line) : p.AtualizaValorM300(line);
            EXPECT_EQ(v.toString(), sc.expected);
            EXPECT_EQ(b.text(book, code, year2022()), sc.expected);
        }
    }

    // A line without detail keeps its value; the result is 0.
    b.set(Book::Lacs, "70", year2022(), "12");
    EXPECT_EQ(p.AtualizaValorM350(b.row(Book::Lacs, "70", year2022())), Decimal());
    EXPECT_EQ(b.text(Book::Lacs, "70", year2022()), "12");
}

TEST_P(PartATest, EditingALineRecalculatesItsQuarterInOneTransaction)
{
    Books b(connection());
    b.standardCatalogues();
    b.quarterly();
    b.prepare();
    for (int q = 1; q <= 4; ++q) b.set(Book::Lalur, "93", quarter2022(q), "7");  // stale
    PartA p(connection());
    const qint64 line = b.row(Book::Lalur, "14", quarter2022(2));

    // Only the value decides whether a line changed: a new text with the same value returns false
    // and leaves the stale total alone.
    EXPECT_FALSE(p.AlteraLinhaM300(line, Decimal(), QStringLiteral("sem mudança")));  // 0 stays 0
    EXPECT_EQ(b.text(Book::Lalur, "93", quarter2022(2)), "7");
    EXPECT_TRUE(p.AlteraLinhaM300(line, dec("250"), QStringLiteral("Almoços")));
    EXPECT_EQ(p.line(Book::Lalur, line).historico, "Almoços");
    for (int q = 1; q <= 4; ++q) EXPECT_EQ(b.text(Book::Lalur, "93", quarter2022(q)), q == 2 ? "250" : "7") << q;
    EXPECT_EQ(b.text(Book::Lalur, "175", quarter2022(2)), "250");

    // Computed lines are not edited; an edit inside a transaction that fails later
    // leaves nothing behind.
    EXPECT_THROW(p.AlteraLinhaM300(b.row(Book::Lalur, "93", quarter2022(2)), dec("1"), {}), korvo::Error);
    {
        // The transaction is left without a commit, so its end rolls back the edit together with
        // the total that followed it. Inside it, the total already reads 80.
        db::Transaction t(connection());
        p.AlteraLinhaM350(b.row(Book::Lacs, "14", quarter2022(3)), dec("80"), {});
        EXPECT_EQ(b.text(Book::Lacs, "93", quarter2022(3)), "80");
    }
    EXPECT_EQ(b.text(Book::Lacs, "14", quarter2022(3)), "0");
    EXPECT_EQ(b.text(Book::Lacs, "93", quarter2022(3)), "0");

    // A dialog that wrote the line and then failed: the stored value decides.
    b.set(Book::Lacs, "14", quarter2022(1), "33");
    EXPECT_TRUE(p.recalculateIfChanged(Book::Lacs, b.row(Book::Lacs, "14", quarter2022(1)), Decimal()));
    EXPECT_EQ(b.text(Book::Lacs, "93", quarter2022(1)), "33");
    EXPECT_FALSE(p.recalculateIfChanged(Book::Lacs, b.row(Book::Lacs, "14", quarter2022(1)), dec("33")));

    // Once the closing is closed the edit throws and the line keeps its 250.
    b.close();
    EXPECT_THROW(p.AlteraLinhaM300(line, dec("1"), {}), korvo::Error);
    EXPECT_EQ(b.text(Book::Lalur, "14", quarter2022(2)), "250");
}

KORVO_INSTANTIATE_ENGINES(PartATest);
