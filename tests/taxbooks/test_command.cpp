// "apuracao books": the rows of a closing's books in a stable order, the recalculation
// of an open closing (rows prepared first), and the refusal of a closed one.
#include "bookfixture.h"
#include "testdb.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace booktest;

namespace {

class BooksCommand : public testdb::EngineTest {
protected:
    struct Result { int exit; QStringList out; QString err; };
    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(APURACAO_BIN), QStringList{"books", "--db", database().target()} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

} // namespace

TEST_P(BooksCommand, PrintsRecalculatesAndRefusesAClosedClosing)
{
    Books b(connection());
    b.line(Book::Lalur, {"93", "CNA", "R"});
    b.line(Book::Lalur, {"14", "E", "A"});
    b.line(Book::Lalur, {"1", "R", "R"});
    b.line(Book::Lalur, {"A1", "E", "A"});
    b.line(Book::L210, {"2", "E", nullptr});
    b.line(Book::L210, {"31", "CNA", nullptr});

    const Result empty = run({"--closing", "1"});
    EXPECT_EQ(empty.exit, 0) << empty.err.toStdString();
    EXPECT_TRUE(empty.out.isEmpty());

    b.quarterly();
    const Result recalculated = run({"--closing", "1", "--recalculate"});
    ASSERT_EQ(recalculated.exit, 0) << recalculated.err.toStdString();
    EXPECT_EQ(recalculated.out.size(), 4 * 4 + 4 * 2);
    EXPECT_EQ(recalculated.out.mid(0, 5), (QStringList{
                                              "LALUR 2022-01-01 2022-03-31 1 R -",
                                              "LALUR 2022-01-01 2022-03-31 14 E 0.00",
                                              "LALUR 2022-01-01 2022-03-31 93 CNA 0.00",
                                              "LALUR 2022-01-01 2022-03-31 A1 E 0.00",
                                              "LALUR 2022-04-01 2022-06-30 1 R -",
                                          }));
    EXPECT_EQ(recalculated.out.last(), "L210 2022-10-01 2022-12-31 31 CNA 0.00");

    b.set(Book::Lalur, "14", quarter2022(3), "12.5");
    b.set(Book::L210, "2", quarter2022(4), "8");
    const Result again = run({"--closing", "1", "--recalculate"});
    ASSERT_EQ(again.exit, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("LALUR 2022-07-01 2022-09-30 93 CNA 12.50"));
    EXPECT_TRUE(again.out.contains("L210 2022-10-01 2022-12-31 31 CNA 8.00"));
    EXPECT_TRUE(again.err.contains(QStringLiteral("2 linhas alteradas"))) << again.err.toStdString();

    b.close();
    b.set(Book::Lalur, "14", quarter2022(3), "99");
    const Result refused = run({"--closing", "1", "--recalculate"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("está fechada"))) << refused.err.toStdString();
    EXPECT_EQ(b.text(Book::Lalur, "93", quarter2022(3)), "12.5");
    QStringList printed = again.out;
    printed.replaceInStrings(QStringLiteral("14 E 12.50"), QStringLiteral("14 E 99.00"));
    EXPECT_EQ(run({"--closing", "1"}).out, printed);

    EXPECT_EQ(run({"--closing", "77"}).exit, 1);
    EXPECT_EQ(run({"--closing", "x"}).exit, 2);
}

KORVO_INSTANTIATE_ENGINES(BooksCommand);
