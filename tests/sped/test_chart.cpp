// The chart of accounts both engines read: order, hierarchy facts and subtree sums, on
// SQLite and PostgreSQL.
#include "testdb.h"

#include "db/query.h"
#include "hostdb/schema.h"
#include "sped/chart.h"

#include <gtest/gtest.h>

namespace {

class SpedChart : public testdb::EngineTest {};

void account(db::Connection& c, qint64 key, qint64 company, const char* classification, QVariant parent, bool active)
{
    db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA,"
                                  " CLASSIFICACAO, DESCRICAO, SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA)"
                                  " VALUES (:k, :e, :k, :c, :d, :p, 1, :a)"));
    q.bind("k", key).bind("e", company).bind("c", QString::fromLatin1(classification));
    q.bind("d", QStringLiteral("CONTA %1").arg(key)).bind("p", parent).bind("a", active ? 1 : 0);
    q.exec();
}

TEST_P(SpedChart, ReadsEachCompanysAccountsByClassificationWithTheirHierarchy)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    for (int company : {1, 2, 3}) {
        db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:e, 'EMPRESA')"));
        q.bind("e", company).exec();
    }
    // Not in classification order; 15 lies below the top level without a parent.
    account(c, 10, 1, "2", QVariant(), true);
    account(c, 11, 1, "1", QVariant(), true);
    account(c, 12, 1, "1.1", 11, true);
    account(c, 16, 1, "1.10", 11, true);
    account(c, 14, 1, "1.1.02 ", 12, false);
    account(c, 13, 1, "1.1.01", 12, true);
    account(c, 15, 1, "1.2.01", QVariant(), true);
    account(c, 20, 3, "1", QVariant(), true);

    const auto charts = sped::readCharts(c, {3, 1, 2});
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(charts[0]->company(), 1);
    EXPECT_EQ(charts[1]->company(), 2);
    EXPECT_TRUE(charts[1]->accounts().empty());
    EXPECT_EQ(charts[2]->accounts().size(), 1u);

    const sped::Chart& chart = *charts[0];
    struct Expected {
        qint64 key;
        const char* code;
        int level;
        bool hasChildren;
        const char* parentCode;  // nullptr: no parent
        bool passesHierarchy;
    };
    const Expected expected[] = {
        {11, "1", 1, true, nullptr, true},
        {12, "1.1", 2, true, "1", true},
        {13, "1.1.01", 3, false, "1.1", true},
        {14, "1.1.02", 3, false, "1.1", true},
        {16, "1.10", 2, false, "1", true},
        {15, "1.2.01", 3, false, nullptr, false},
        {10, "2", 1, false, nullptr, true},
    };
    ASSERT_EQ(chart.accounts().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const sped::Account& a = chart.accounts()[i];
        SCOPED_TRACE(e.code);
        EXPECT_EQ(a.key, e.key);
        EXPECT_EQ(a.code, QLatin1String(e.code));
        EXPECT_EQ(a.level, e.level);
        EXPECT_EQ(a.hasChildren, e.hasChildren);
        EXPECT_EQ(a.hasParent, e.parentCode != nullptr);
        EXPECT_EQ(a.parentCode.isNull(), e.parentCode == nullptr);
        if (e.parentCode) {
            EXPECT_EQ(a.parentCode, QLatin1String(e.parentCode));
        }
        EXPECT_EQ(a.passesHierarchy(), e.passesHierarchy);
        EXPECT_EQ(chart.indexOf(e.key), i);
        EXPECT_EQ(chart.byCode(QLatin1String(e.code)), &a);
    }
    EXPECT_EQ(chart.accounts()[3].classification, QLatin1String("1.1.02 "));
    EXPECT_FALSE(chart.accounts()[3].active);
    EXPECT_EQ(chart.byKey(999), nullptr);
    EXPECT_EQ(chart.indexOf(999), sped::Chart::npos);

    // Subtrees by classification prefix: 1.1 takes in 1.10; inactive accounts count
    // only when asked to.
    const std::unordered_map<qint64, int> leaf{{13, 5}, {14, 7}, {16, 11}, {15, 1}, {10, 100}};
    const std::vector<int> all = chart.subtreeOf(leaf, false);
    const std::vector<int> active = chart.subtreeOf(leaf, true);
    EXPECT_EQ(all, (std::vector<int>{24, 23, 5, 7, 11, 1, 100}));
    EXPECT_EQ(active, (std::vector<int>{17, 16, 5, 0, 11, 1, 100}));
}

KORVO_INSTANTIATE_ENGINES(SpedChart);

} // namespace
