// Two ECF runs at once on one SQLite folder, on two connections as two programs would
// have them: the second runs whole while the first is between filling its branch list
// and reading its balances. Each run reads only its own scratch lists, so each file is
// the one the run gives alone.
#include "testdb.h"

#include "ecf/engine.h"
#include "hostdb/generator.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

TEST(EcfTwoRuns, RunsInterleavedOnOneSqliteFolderGiveTheFilesOfEachRunAlone)
{
    testdb::FreshDatabase db(db::Engine::SQLite);
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    const hostdb::GeneratedSummary summary = hostdb::generate(db.connection(), options);
    std::vector<const hostdb::GeneratedClosing*> closings;  // two, of two companies
    for (const hostdb::GeneratedClosing& c : summary.closings) {
        const ecf::LayoutVersion* layout = ecf::layoutVersion(c.ecfLayout);
        if (c.closed && layout && layout->built && (closings.empty() || closings.front()->company != c.company))
            closings.push_back(&c);
    }
    ASSERT_GE(closings.size(), 2u);
    const auto other = db.openAnother();
    const QString dir = testdb::tempDir();
    const auto run = [&](db::Connection& c, const hostdb::GeneratedClosing& k, const QString& name,
                         sped::Progress* progress) {
        ecf::Engine(c, *ecf::layoutVersion(k.ecfLayout), progress).run({k.id, k.company, dir + u'/' + name});
        QFile f(dir + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray first = run(db.connection(), *closings[0], QStringLiteral("A.txt"), nullptr);
    const QByteArray second = run(*other, *closings[1], QStringLiteral("B.txt"), nullptr);

    struct Meanwhile final : sped::Progress {
        std::function<void()> action;
        void stage(const QString& text) override
        {
            if (text == QLatin1String("Plano de contas") && action) std::exchange(action, nullptr)();
        }
    } meanwhile;
    QByteArray secondMeanwhile;
    meanwhile.action = [&] { secondMeanwhile = run(*other, *closings[1], QStringLiteral("B2.txt"), nullptr); };
    const QByteArray firstAround = run(db.connection(), *closings[0], QStringLiteral("A2.txt"), &meanwhile);
    ASSERT_FALSE(meanwhile.action) << "the second run did not run in between";
    EXPECT_TRUE(firstAround == first) << "the first run read the second run's lists";
    EXPECT_TRUE(secondMeanwhile == second);
}
