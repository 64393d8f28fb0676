#include "sped/subtree.h"

#include "db/decimal.h"

#include <gtest/gtest.h>

TEST(SpedSubtree, SumsLeafValuesOverEveryPrefixSubtree)
{
    // Keys 1..6; "1.1" is a prefix of "1.10" too, as the host's rule says.
    sped::SubtreeSums t({{4, "1.1.02"}, {1, "1"}, {2, "1.1"}, {3, "1.1.01"}, {5, "1.10"}, {6, "2"}});
    std::unordered_map<qint64, db::Decimal> leaf{{3, db::Decimal(10)}, {4, db::Decimal(5)}, {5, db::Decimal(1)}, {6, db::Decimal(100)}};
    const auto all = t.sums(leaf);
    const auto noKey4 = t.sums<db::Decimal>(leaf, [](qint64 k) { return k != 4; });
    std::map<qint64, std::pair<int, int>> got;
    for (std::size_t i = 0; i < t.size(); ++i)
        got[t.at(i).key] = {int(all[i].toDouble()), int(noKey4[i].toDouble())};
    const std::map<qint64, std::pair<int, int>> expected{
        {1, {16, 11}}, {2, {16, 11}}, {3, {10, 10}}, {4, {5, 0}}, {5, {1, 1}}, {6, {100, 100}}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(t.indexOf(6), 5);
    EXPECT_EQ(t.indexOf(99), -1);
}
