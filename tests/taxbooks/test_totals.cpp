// The computed lines of the LALUR, LACS and L210 on hand-worked fixtures: the balance
// lines from the entries, the total lines from the other lines in one run, the ranges
// of the two books, the L210 sums, and what a recalculation leaves alone.
#include "bookfixture.h"
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "taxbooks/totals.h"

#include <gtest/gtest.h>

using namespace booktest;
using db::Decimal;
using taxbooks::Totals;

namespace {

// gtest runs a TEST_P body only for an instantiated suite, so these tests depend on the macro at
// the end of the file. A new test added to this suite is picked up there without further
// registration.
class TotalsTest : public testdb::EngineTest {};

// A line code and the amount to put on it. The amount stays text, like the expected values, so no
// binary rounding gets in between.
struct Input {
    const char* codigo;
    const char* valor;
};

// One quarter's inputs with the results they must give. The expected strings are matched to line
// codes by position alone, so their order must follow the codes array in the test.
struct TotalsCase {
    const char* name;
    std::vector<Input> inputs;
    // 169 343 170 344 171 345 175 (LALUR) 175 (LACS) 349
    std::vector<const char*> expected;
};

} // namespace

TEST_P(TotalsTest, OneRecalculationGivesTheFinalTotals)
{
    // One case per quarter of a quarterly closing. V(169) from the additions (14) and
    // exclusions (167), V(343) from the rural additions (266) and exclusions (341); no
    // entries, so the balance lines are 0.
    const TotalsCase cases[] = {
        {"profit 1000, rural loss 300", {{"14", "1000"}, {"341", "300"}, {"173", "50"}, {"174", "20"}},
         {"1000", "-300", "300", "0", "700", "0", "670", "630", "0"}},
        {"profit 200, rural loss 300", {{"14", "200"}, {"341", "300"}},
         {"200", "-300", "200", "0", "0", "-100", "0", "0", "-100"}},
        {"loss 200, rural profit 500", {{"167", "200"}, {"266", "500"}, {"347", "10"}},
         {"-200", "500", "0", "200", "0", "300", "0", "0", "290"}},
        {"loss 200, rural profit 100", {{"167", "200"}, {"266", "100"}},
         {"-200", "100", "0", "100", "-100", "0", "-100", "-100", "0"}},
    };
    const char* const codes[] = {"169", "343", "170", "344", "171", "345", "175", "175", "349"};
    Books b(connection());
    b.standardCatalogues();
    b.quarterly();
    b.prepare();
    Totals t(connection());
    for (int q = 1; q <= 4; ++q) {
        const TotalsCase& tc = cases[q - 1];
        const Period p = quarter2022(q);
        for (Book book : {Book::Lalur, Book::Lacs}) {
            for (const Input& in : tc.inputs) b.set(book, in.codigo, p, in.valor);
            // Stale totals from an earlier state: one run must not read them.
            b.set(book, "343", p, "999");
            b.set(book, "170", p, "-999");
            b.set(book, "344", p, "999");
        }
        t.AtualizaTotalizadoresLaLur(1, p.start, p.end, kClosing);
        t.AtualizaTotalizadoresLacs(1, p.start, p.end, kClosing);
    }
    // Checking starts only after all four quarters have been recalculated, so a run that disturbed
    // an earlier quarter would show here.
    for (int q = 1; q <= 4; ++q) {
        const TotalsCase& tc = cases[q - 1];
        const Period p = quarter2022(q);
        SCOPED_TRACE(tc.name);
        for (std::size_t i = 0; i < std::size(codes); ++i) {
            // Skips the slot that belongs to the other book; the same is done below for the LACS.
            if (i != 7) {
                EXPECT_EQ(b.text(Book::Lalur, codes[i], p), tc.expected[i]) << "LALUR " << codes[i];
            }
            if (i != 6) {
                EXPECT_EQ(b.text(Book::Lacs, codes[i], p), tc.expected[i]) << "LACS " << codes[i];
            }
        }
        // A second run has nothing left to change.
        EXPECT_EQ(t.AtualizaTotalizadoresLaLur(1, p.start, p.end, kClosing).linesWritten, 0);
        // A zero count also shows that linesWritten counts changed lines, not lines computed.
        EXPECT_EQ(t.AtualizaTotalizadoresLacs(1, p.start, p.end, kClosing).linesWritten, 0);
    }
}

TEST_P(TotalsTest, RangesOfTheTwoBooksAndEmptiedInputs)
{
    Books b(connection());
    b.standardCatalogues();
    b.prepare();
    for (Book book : {Book::Lalur, Book::Lacs}) {
        b.set(book, "266", year2022(), "100");
        // The sub-lines sit between the bounds of the two ranges. Only 266 lies in the LALUR
        // range, giving 100, while the LACS takes all four: 100 + 70 + 5 + 1 = 176.
        b.set(book, "266.5", year2022(), "70");
        b.set(book, "181.5", year2022(), "5");
        b.set(book, "181.01", year2022(), "1");
        b.set(book, "92", year2022(), "40");
    }
    Totals t(connection());
    t.recalculateClosing(kClosing);
    // LALUR adds 182 to 266.01; the LACS 181.01 to 266.99.
    EXPECT_EQ(b.text(Book::Lalur, "267", year2022()), "100");
    EXPECT_EQ(b.text(Book::Lacs, "267", year2022()), "176");
    EXPECT_EQ(b.text(Book::Lalur, "93", year2022()), "40");

    // An input emptied counts as 0: the totals it fed go back to 0.
    for (Book book : {Book::Lalur, Book::Lacs}) {
        b.set(book, "92", year2022(), nullptr);
        b.set(book, "266", year2022(), nullptr);
    }
    t.recalculateClosing(kClosing);
    EXPECT_EQ(b.text(Book::Lalur, "93", year2022()), "0");
    EXPECT_EQ(b.text(Book::Lalur, "169", year2022()), "0");
    EXPECT_EQ(b.text(Book::Lalur, "267", year2022()), "0");
    // Only 266 was emptied, so the LACS keeps 70 + 5 + 1.
    EXPECT_EQ(b.text(Book::Lacs, "267", year2022()), "76");
    EXPECT_EQ(b.text(Book::Lalur, "92", year2022()), "-");  // the input itself stays empty
}

TEST_P(TotalsTest, BalanceLinesFromTheEntriesOfThePeriod)
{
    // The accounts are pointers to members because their ids exist only once the chart is created,
    // after this table is built. They are resolved against that chart when the entries are posted.
    struct Entry { qint64 Books::Accounts::*debit; qint64 Books::Accounts::*credit; const char* valor; };
    using A = Books::Accounts;
    struct BalanceCase {
        const char* name;
        std::vector<Entry> entries;
        // When false, the balance lines must come out as 0 even though the period has entries.
        bool closingEntry;
        // LALUR 2, 9, 178, 184; LACS 2, 178
        std::vector<const char*> expected;
    };
    // One case per quarter, the entries in its middle month, the closing entry on its
    // last day.
    const BalanceCase cases[] = {
        {"profit with CSLL, rural profit with CSLL",
         {{&A::caixa, &A::receita, "1000"}, {&A::csll, &A::passivo, "90"}, {&A::caixa, &A::rural, "400"},
          {&A::ruralCsll, &A::passivo, "36"}},
         true, {"910", "90", "364", "36", "1000", "400"}},
        {"CSLL reversed, rural loss",
         {{&A::caixa, &A::receita, "1000"}, {&A::passivo, &A::csll, "90"}, {&A::caixa, &A::rural, "400"},
          {&A::passivo, &A::ruralCsll, "36"}, {&A::rural, &A::caixa, "500"}},
         true, {"1090", "0", "64", "0", "1000", "-100"}},
        {"no closing entry in the period",
         {{&A::caixa, &A::receita, "1000"}, {&A::csll, &A::passivo, "90"}}, false, {"0", "0", "0", "0", "0", "0"}},
    };
    Books b(connection());
    b.standardCatalogues();
    b.quarterly();
    const A a = b.resultChart();
    for (int q = 1; q <= 3; ++q) {
        const BalanceCase& bc = cases[q - 1];
        const Period p = quarter2022(q);
        for (const Entry& e : bc.entries)
            b.f.entry(p.start.addMonths(1), 1, {{a.*e.debit, "D", e.valor}, {a.*e.credit, "C", e.valor}});
        // This entry debits receita by 5000, yet the first case still expects 910: the closing
        // entry must be present but its own amounts must stay out of the balance.
        if (bc.closingEntry) b.f.entry(p.end, 9, {{a.receita, "D", "5000"}, {a.passivo, "C", "5000"}});
    }
    // Entries of another year never count.
    b.f.entry(d(10, 6, 2021), 1, {{a.caixa, "D", "777"}, {a.receita, "C", "777"}});
    b.prepare();
    // The third quarter has no closing entry, so the balance that replaces this value is 0.
    b.set(Book::Lalur, "2", quarter2022(3), "123");  // overwritten by the balance
    Totals(connection()).recalculateClosing(kClosing);
    for (int q = 1; q <= 3; ++q) {
        const BalanceCase& bc = cases[q - 1];
        const Period p = quarter2022(q);
        SCOPED_TRACE(bc.name);
        EXPECT_EQ(b.text(Book::Lalur, "2", p), bc.expected[0]);
        EXPECT_EQ(b.text(Book::Lalur, "9", p), bc.expected[1]);
        EXPECT_EQ(b.text(Book::Lalur, "178", p), bc.expected[2]);
        EXPECT_EQ(b.text(Book::Lalur, "184", p), bc.expected[3]);
        EXPECT_EQ(b.text(Book::Lacs, "2", p), bc.expected[4]);
        EXPECT_EQ(b.text(Book::Lacs, "178", p), bc.expected[5]);
    }
}

TEST_P(TotalsTest, L210ComputedLines)
{
    Books b(connection());
    b.standardCatalogues();
    b.prepare();
    const Input inputs[] = {{"2", "300"},  {"29", "200"}, {"30", "100"}, {"33", "50"}, {"36", "20"},
                            {"39", "1000"}, {"65", "100"}, {"67", "10"},  {"68", "5"},  {"71", "500"},
                            {"93", "100"}, {"94", "200"}, {"97", "7"}};
    for (const Input& in : inputs) b.set(Book::L210, in.codigo, year2022(), in.valor);
    b.set(Book::L210, "31", year2022(), "400");  // already right: not rewritten
    b.set(Book::Lacs, "93", year2022(), "55");   // the L210 recalculation leaves the LACS alone

    const auto r = Totals(connection()).AtualizaTotalizadoresL210(1, d(1, 1), d(31, 12), kClosing);
    // Six lines are computed, but 31 already holds its result, which leaves five to write.
    EXPECT_EQ(r.linesWritten, 5);
    const std::pair<const char*, const char*> expected[] = {{"31", "400"}, {"37", "30"},  {"66", "900"},
                                                            {"69", "1345"}, {"98", "407"}, {"99", "1752"}};
    for (const auto& [code, value] : expected) EXPECT_EQ(b.text(Book::L210, code, year2022()), value) << code;
    EXPECT_EQ(b.text(Book::Lacs, "93", year2022()), "55");
    EXPECT_EQ(Totals(connection()).AtualizaColunasCalculadasL210(-1, kClosing).linesWritten, 0);

    // A value typed in the grid is written with the computed lines of its period; a
    // computed line is not typed over.
    Totals t(connection());
    t.alteraValorL210(b.row(Book::L210, "2", year2022()), Decimal::fromString(u"350"));
    EXPECT_EQ(b.text(Book::L210, "31", year2022()), "450");
    EXPECT_EQ(b.text(Book::L210, "99", year2022()), "1802");
    t.alteraValorL210(b.row(Book::L210, "2", year2022()), std::nullopt);
    EXPECT_EQ(b.text(Book::L210, "31", year2022()), "100");
    EXPECT_THROW(t.alteraValorL210(b.row(Book::L210, "31", year2022()), Decimal()), korvo::Error);
}

TEST_P(TotalsTest, AQuarterRecalculationTouchesOnlyItsQuarter)
{
    Books b(connection());
    b.standardCatalogues();
    b.quarterly();
    b.prepare();
    for (int q = 1; q <= 4; ++q) {
        b.set(Book::Lalur, "14", quarter2022(q), "100");
        b.set(Book::Lalur, "93", quarter2022(q), "7");  // stale
        b.set(Book::L210, "2", quarter2022(q), "10");
    }
    Totals t(connection());
    t.AtualizaTotalizadoresLaLur(1, quarter2022(2).start, quarter2022(2).end, kClosing);
    // The first argument counts periods from zero, so 2 selects the third quarter, unlike
    // quarter2022, which counts from one.
    t.AtualizaColunasCalculadasL210(2, kClosing);  // the third quarter
    for (int q = 1; q <= 4; ++q) {
        EXPECT_EQ(b.text(Book::Lalur, "93", quarter2022(q)), q == 2 ? "100" : "7") << q;
        EXPECT_EQ(b.text(Book::L210, "31", quarter2022(q)), q == 3 ? "10" : "0") << q;
    }
}

TEST_P(TotalsTest, AClosedClosingIsNotRecalculated)
{
    Books b(connection());
    b.standardCatalogues();
    b.prepare();
    b.set(Book::Lalur, "14", year2022(), "100");
    b.close();
    Totals t(connection());
    EXPECT_THROW(t.recalculateClosing(kClosing), korvo::Error);
    EXPECT_THROW(t.AtualizaTotalizadoresLaLur(1, d(1, 1), d(31, 12), kClosing), korvo::Error);
    EXPECT_THROW(t.AtualizaColunasCalculadasL210(0, kClosing), korvo::Error);
    // Still 0 after the refused calls, so the error leaves no partial totals behind.
    EXPECT_EQ(b.text(Book::Lalur, "93", year2022()), "0");
    EXPECT_THROW(t.recalculateClosing(4242), korvo::Error);
}

KORVO_INSTANTIATE_ENGINES(TotalsTest);
