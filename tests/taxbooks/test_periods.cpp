// The periods of the books: the host's period procedures insert only the rows that are
// missing and never commit the caller's transaction; a closing that starts inside a
// quarter keeps calendar quarters, and the ECF finds their rows under its own periods.
#include "bookfixture.h"
#include "testdb.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "taxbooks/totals.h"

#include <gtest/gtest.h>

using namespace booktest;

namespace {

class PeriodsTest : public testdb::EngineTest {};

qint64 rows(db::Connection& c, const char* table)
{
    db::Query q(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.%1 WHERE ID_APURACAO_CONTABIL = 1").arg(QLatin1String(table)));
    return q.scalar().toLongLong();
}

// The lines of the given registers, each reduced to "REG|field" (the register and its
// first field): enough to see which lines come under which period line.
QStringList outline(const ecftest::Fixture& f, const QStringList& registers)
{
    QStringList out;
    for (const QString& l : f.lines(registers)) out << l.section(u'|', 1, 2);
    return out;
}

} // namespace

TEST_P(PeriodsTest, PreparingInsertsTheMissingRowsOnlyAndNeverCommits)
{
    Books b(connection());
    b.standardCatalogues();
    {
        db::Transaction t(connection());
        b.prepare();
        EXPECT_EQ(rows(connection(), "APURACAO_LALUR"), 30);
    }  // rolled back
    EXPECT_EQ(rows(connection(), "APURACAO_LALUR"), 0);

    b.prepare();
    b.set(Book::Lalur, "14", year2022(), "12.5");
    db::Query gone(connection(), QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_L210 WHERE ID_APURACAO_L210 = :id"));
    gone.bind("id", b.row(Book::L210, "31", year2022())).exec();
    b.line(Book::Lacs, {"92.5", "E", "A"});  // a catalogue line added later
    b.prepare();
    EXPECT_EQ(rows(connection(), "APURACAO_LALUR"), 30);
    EXPECT_EQ(rows(connection(), "APURACAO_LACS"), 31);
    EXPECT_EQ(rows(connection(), "APURACAO_L210"), 20);
    EXPECT_EQ(b.text(Book::Lalur, "14", year2022()), "12.5");
    EXPECT_EQ(b.text(Book::L210, "31", year2022()), "0");
    EXPECT_EQ(b.text(Book::Lacs, "92.5", year2022()), "0");
}

TEST_P(PeriodsTest, AClosingFromTheMiddleOfMarchMatchesItsRowsInTheEcf)
{
    Books b(connection());
    b.standardCatalogues();
    b.f.closingPeriod(d(15, 3), d(31, 12), "T");
    b.prepare();
    const std::vector<Period> stored = taxbooks::storedPeriods(connection(), Book::Lalur, kClosing);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.front(), (Period{d(1, 1), d(31, 3)}));
    EXPECT_EQ(stored.back(), (Period{d(1, 10), d(31, 12)}));

    b.set(Book::Lalur, "14", quarter2022(1), "100");
    b.set(Book::Lacs, "14", quarter2022(1), "80");
    b.set(Book::L210, "2", quarter2022(1), "300");
    b.set(Book::L210, "2", quarter2022(2), "50");
    taxbooks::Totals(connection()).recalculateClosing(kClosing);
    b.f.generate();

    // L030 T01 runs from 15/03 to 31/03 and carries the first quarter's L210 rows.
    const QStringList l = outline(b.f, {"L030", "L210"});
    const QStringList costs{"L210|2", "L210|31", "L210|69", "L210|99"};
    ASSERT_GE(l.size(), 10);
    EXPECT_EQ(l[0], "L030|15032022");
    EXPECT_EQ(l.mid(1, 4), costs);
    EXPECT_EQ(l[5], "L030|01042022");
    EXPECT_EQ(l.mid(6, 4), costs);

    // M030 T01 runs from 01/01 and carries the rows of both books.
    const QStringList lines = b.f.lines({"M030", "M300", "M350"});
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("|M030|01012022|31032022|T01|")));
    EXPECT_TRUE(lines.contains(QStringLiteral("|M300|93|Linha 93|R|4|100||"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("|M350|93|Linha 93|R|4|80||"))) << lines.join(u'\n').toStdString();
}

TEST_P(PeriodsTest, AnAnnualClosingFromTheMiddleOfMarchKeepsItsOwnPeriod)
{
    Books b(connection());
    b.standardCatalogues();
    b.f.closingPeriod(d(15, 3), d(31, 12), "A");
    b.f.closing("ECF_MES_BAL_RED", QStringLiteral("B"));
    b.prepare();
    const Period own{d(15, 3), d(31, 12)};
    EXPECT_EQ(taxbooks::storedPeriods(connection(), Book::L210, kClosing), std::vector<Period>{own});
    b.set(Book::L210, "2", own, "300");
    b.set(Book::Lalur, "14", own, "100");
    taxbooks::Totals(connection()).recalculateClosing(kClosing);
    b.f.generate();
    // L210 only under A12 (15/03 to 31/12); the M300 lines only under A00.
    EXPECT_EQ(outline(b.f, {"L030", "L210"}).filter(QStringLiteral("L210")).size(), 4);
    const QStringList m = outline(b.f, {"M030", "M300"});
    EXPECT_EQ(m.filter(QStringLiteral("M300|93")).size(), 1);
    EXPECT_EQ(m.indexOf(QStringLiteral("M030|15032022")) + 1, m.indexOf(QStringLiteral("M300|1")));
}

KORVO_INSTANTIATE_ENGINES(PeriodsTest);
