#pragma once
// Sums over account subtrees by classification prefix.
//
// The subtree of an account is every account of the list whose CLASSIFICACAO begins
// with that account's classification (the account itself included), the rule the host's
// queries use. After one sort, each subtree is a contiguous range of the sorted list, so
// the sums of all accounts come from one pass of running totals: O(n log n) for the
// whole chart, however deep it is.
#include <QString>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sped {

class SubtreeSums {
public:
    struct Account {
        qint64 key = 0;
        QString classification;
    };

    explicit SubtreeSums(std::vector<Account> accounts);

    std::size_t size() const { return m_sorted.size(); }
    const Account& at(std::size_t sortedIndex) const { return m_sorted[sortedIndex]; }
    // [first, last) of the subtree of the account at sortedIndex, in sorted order.
    std::pair<std::size_t, std::size_t> range(std::size_t sortedIndex) const { return {m_first[sortedIndex], m_last[sortedIndex]}; }
    // Sorted index of an account key, or -1.
    long indexOf(qint64 key) const;

    // For every account, the sum of `values` (by account key) over its subtree, counting
    // only the accounts for which `counts` is true (all when empty). V needs +=, -= and a
    // zero default. Accounts whose sum is made of no value at all still get V{}.
    template <class V>
    std::vector<V> sums(const std::unordered_map<qint64, V>& values, const std::function<bool(qint64)>& counts = {}) const
    {
        const std::size_t n = m_sorted.size();
        std::vector<V> running(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            running[i + 1] = running[i];
            const qint64 key = m_sorted[i].key;
            if (counts && !counts(key)) continue;
            const auto it = values.find(key);
            if (it != values.end()) running[i + 1] += it->second;
        }
        std::vector<V> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = running[m_last[i]];
            out[i] -= running[m_first[i]];
        }
        return out;  // indexed like at()
    }

private:
    std::vector<Account> m_sorted;
    std::vector<std::size_t> m_first;
    std::vector<std::size_t> m_last;
    std::unordered_map<qint64, std::size_t> m_index;
};

} // namespace sped
