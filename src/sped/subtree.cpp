#include "subtree.h"

namespace sped {

SubtreeSums::SubtreeSums(std::vector<Account> accounts) : m_sorted(std::move(accounts))
{
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const Account& a, const Account& b) { return a.classification < b.classification; });
    const std::size_t n = m_sorted.size();
    m_first.resize(n);
    m_last.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QString& p = m_sorted[i].classification;
        // Equal classifications sort together: each one's subtree starts at the first.
        std::size_t first = i;
        while (first > 0 && m_sorted[first - 1].classification == p) --first;
        const auto endIt = std::partition_point(m_sorted.begin() + long(i), m_sorted.end(),
                                                [&](const Account& a) { return a.classification.startsWith(p); });
        m_first[i] = first;
        m_last[i] = std::size_t(endIt - m_sorted.begin());
        m_index.emplace(m_sorted[i].key, i);
    }
}

long SubtreeSums::indexOf(qint64 key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? -1 : long(it->second);
}

} // namespace sped
