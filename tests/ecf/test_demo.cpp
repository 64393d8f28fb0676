// The ECF of the demo database: whole-file structure for an annual and a quarterly
// closing, the same bytes from SQLite and PostgreSQL, and the set-wise figures checked
// against the host's routines called account by account.
#include "fixture.h"
#include "testdb.h"

#include "db/query.h"
#include "ecf/referentialchart.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "sped/chart.h"
#include "sped/cp1252.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {

struct Demo {
    std::unique_ptr<testdb::FreshDatabase> db;
    hostdb::GeneratedSummary summary;

    explicit Demo(db::Engine engine)
    {
        db = std::make_unique<testdb::FreshDatabase>(engine);
        hostdb::GeneratorOptions o = hostdb::GeneratorOptions::forSize(QStringLiteral("demo"));
        o.createSchema = true;
        summary = hostdb::generate(db->connection(), o);
        // A host database in use has planner statistics; a freshly loaded one gets them now.
        if (engine == db::Engine::PostgreSQL) db->connection().execute(QStringLiteral("ANALYZE"));
    }

    // The first closed closing of the 2022 books with that assessment ("A" or "T").
    const hostdb::GeneratedClosing& closing(const char* assessment) const
    {
        for (const hostdb::GeneratedClosing& c : summary.closings)
            if (c.closed && c.ecfLayout == u"0009" && c.assessment == QLatin1String(assessment)) return c;
        throw korvo::Error(QStringLiteral("no closing %1 in the demo data").arg(QLatin1String(assessment)));
    }

    // The file of the closing in its own layout; `problems` gets what the project's
    // check found in it.
    QByteArray ecf(const hostdb::GeneratedClosing& c, const QString& name, QStringList* problems = nullptr) const
    {
        const QString path = testdb::tempDir() + u'/' + name;
        const auto worker = ecf::workerFor(c.ecfLayout, db->connection());
        if (!worker) throw korvo::Error(QStringLiteral("no worker for layout %1").arg(c.ecfLayout));
        worker->GerarArquivoECF(path, c.company, c.id);
        if (problems)
            for (const auto& p : worker->validation().problems()) *problems << p.toText();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
};

QStringList linesOf(const QByteArray& file, const char* reg)
{
    QStringList out;
    for (const QString& l : sped::cp1252::decode(file).split(QStringLiteral("\r\n")))
        if (l.startsWith(QLatin1Char('|') + QLatin1String(reg) + QLatin1Char('|'))) out << l;
    return out;
}

} // namespace

TEST(EcfDemo, AnnualAndQuarterlyFilesAreSoundAndTheSameOnBothEngines)
{
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    const Demo sqlite(db::Engine::SQLite);
    const Demo postgres(db::Engine::PostgreSQL);
    const ecf::LayoutVersion& layout = *ecf::layoutVersion(u"0009");

    for (const char* assessment : {"A", "T"}) {
        const hostdb::GeneratedClosing& closing = sqlite.closing(assessment);
        const QByteArray file = sqlite.ecf(closing, QStringLiteral("ECF_%1.txt").arg(QLatin1String(assessment)));
        EXPECT_EQ(ecftest::structureProblems(file, layout), QStringList()) << assessment;
        // Each block carries data: the demo closings keep books, balances and tax books.
        for (const char* reg : {"J050", "J051", "K155", "K156", "K355", "K356", "L100", "L300", "M300", "M310", "M350"})
            EXPECT_FALSE(linesOf(file, reg).isEmpty()) << assessment << " " << reg;
        EXPECT_EQ(linesOf(file, "K030").size(), assessment == QByteArrayView("A") ? 12 : 4);

        const QByteArray other = postgres.ecf(postgres.closing(assessment), QStringLiteral("ECF_%1.txt").arg(QLatin1String(assessment)));
        EXPECT_TRUE(file == other) << assessment << ": the files of SQLite and PostgreSQL differ";
        QFile keep(testdb::artifactsDir() + QStringLiteral("/ECF_demo_%1.txt").arg(QLatin1String(assessment)));
        if (keep.open(QIODevice::WriteOnly)) keep.write(file);
    }

    // The closings of the other years: files of every other layout, annual and
    // quarterly, each passing the project's check and the same on both engines. The
    // books of 2012 (kept for the older ECD layouts) have no ECF: it starts with 2014.
    QMap<QString, QStringList> assessments;
    for (qsizetype i = 0; i < sqlite.summary.closings.size(); ++i) {
        const hostdb::GeneratedClosing& c = sqlite.summary.closings[i];
        if (!c.closed || c.ecfLayout == u"0009" || c.start.year() < 2014) continue;
        SCOPED_TRACE(QStringLiteral("apuração %1, leiaute %2").arg(c.id).arg(c.ecfLayout).toStdString());
        assessments[c.ecfLayout] << QString::number(c.company) + c.assessment;
        const QString name = QStringLiteral("ECF_%1.txt").arg(c.id);
        QStringList problems;
        QByteArray file;
        // A layout that cannot be written fails here and the other closings are still checked.
        try {
            file = sqlite.ecf(c, name, &problems);
        } catch (const korvo::Error& e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        EXPECT_EQ(problems, QStringList());
        EXPECT_EQ(ecftest::structureProblems(file, *ecf::layoutVersion(c.ecfLayout)), QStringList());
        EXPECT_FALSE(linesOf(file, "K155").isEmpty());
        if (c.assessment == u"A") {
            EXPECT_FALSE(linesOf(file, "L100").isEmpty());
            EXPECT_EQ(linesOf(file, "M300").isEmpty(), c.ecfLayout < u"0006");
        }
        ASSERT_EQ(postgres.summary.closings[i].id, c.id);
        EXPECT_TRUE(file == postgres.ecf(postgres.summary.closings[i], name)) << "the files of SQLite and PostgreSQL differ";
    }
    // Companies 3 (annual) and 5 (quarterly) keep a year of every other layout (2014 to
    // 2021 and 2023 to 2025); the journals 1 (annual) and 2 (quarterly) the years 2014
    // to 2019 of the ECD's layouts.
    for (const char* code : {"0001", "0002", "0003", "0004", "0005", "0006"})
        EXPECT_EQ(assessments.value(QLatin1String(code)), (QStringList{"1A", "2T", "3A", "5T"})) << code;
    for (const char* code : {"0007", "0008", "0010", "0011", "0012"})
        EXPECT_EQ(assessments.value(QLatin1String(code)), (QStringList{"3A", "5T"})) << code;
}

TEST(EcfDemo, SetWiseFiguresAgreeWithTheHostRoutines)
{
    const Demo demo(db::Engine::SQLite);
    db::Connection& c = demo.db->connection();
    const hostdb::GeneratedClosing& closing = demo.closing("A");
    const QByteArray file = demo.ecf(closing, QStringLiteral("ECF.txt"));
    hostdb::LocalRoutines routines(c);

    const auto charts = sped::readCharts(c, {closing.company});
    const sped::Chart& chart = *charts.front();
    ecf::ReferentialChart referentials;
    referentials.read(c, closing.company);
    for (const sped::Account& a : chart.accounts())
        for (const QDate& date : {closing.start, QDate(2019, 6, 30)})
            EXPECT_EQ(referentials.planoReferencial(a.key, date), routines.PLANO_CONTABIL_REFERENCIAL(a.key, date))
                << a.classification.toStdString();

    // K155 of the year (A12): opening and closing balance of each account's active
    // balance-sheet subtree, over the head office and the branches of the run's list.
    QList<std::optional<qint64>> branches;
    db::Query list(c, QStringLiteral("SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3"));
    list.open();
    while (list.next()) branches << (list.integer(0) == 0 ? 1 : list.integer(0) + 1);
    QStringList year;  // the last period's lines, those of A12
    for (const QString& l : sped::cp1252::decode(file).split(QStringLiteral("\r\n"))) {
        if (l.startsWith(QLatin1String("|K030|"))) year.clear();
        else if (l.startsWith(QLatin1String("|K155|"))) year << l;
    }
    ASSERT_FALSE(year.isEmpty());
    auto signedText = [](db::Decimal v) { return v.abs().format(u',') + u'|' + (v.isNegative() ? u'C' : u'D'); };
    for (const QString& l : year) {
        const QStringList f = l.split(u'|');
        db::Decimal opening, closingBalance;
        for (const sped::Account& a : chart.accounts()) {
            if (!a.active || a.group > 3 || !a.classification.startsWith(f[2])) continue;
            for (const auto& b : branches) {
                opening += routines.SALDO_ANTERIOR(a.key, closing.start, b);
                closingBalance += routines.SALDO_ATUAL(a.key, closing.end, b);
            }
        }
        EXPECT_EQ(f[4] + u'|' + f[5], signedText(opening)) << l.toStdString();
        EXPECT_EQ(f[8] + u'|' + f[9], signedText(closingBalance)) << l.toStdString();
    }
}
