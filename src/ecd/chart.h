#pragma once
// The charts of accounts a book needs, held in memory (a few thousand rows at most),
// with the derived facts the registers test again and again: children, level, parent
// classification and the subtree ranges for sums by classification prefix.
#include "sped/balances.h"
#include "sped/subtree.h"

#include "db/connection.h"

#include <QDate>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ecd {

struct Account {
    qint64 key = 0;          // CODIGO_CONTA_CONTABIL
    qint64 company = 0;
    qint64 number = 0;       // CONTA
    QString classification;  // as stored
    QString code;            // trimmed classification
    QString description;     // as stored
    QString parentCode;      // trimmed classification of the parent; null without parent
    int group = 0;           // GRUPO_CONTAS
    QString resultType;      // TIPO_CLASSIFICACAO
    QString analyticOrigin;  // ORIGEM_ANALITICA
    bool active = false;
    QDate created;
    bool hasChildren = false;  // some account names it as parent, active or not
    bool balanceSheet = false; // BALANCO_PATRIMONIAL = 1
    int level = 0;             // parts of the classification

    // Retained by the registers that list accounts: top level, or a parent that exists.
    bool passesHierarchy() const { return level == 1 || !parentCode.isNull(); }
};

// One company's chart, sorted by classification.
class CompanyChart {
public:
    CompanyChart(qint64 company, std::vector<Account> accounts);

    qint64 company() const { return m_company; }
    const std::vector<Account>& accounts() const { return m_accounts; }  // by classification
    const Account* byKey(qint64 key) const;
    const Account* byCode(const QString& code) const;  // trimmed classification

    // Per account (indexed like accounts()), the sum of `leaf` over the account's
    // subtree: every account of the company whose classification begins with its
    // classification; with activeOnly, inactive accounts of the subtree do not count.
    std::vector<sped::Movement> subtree(const sped::AccountMovements& leaf, bool activeOnly) const;
    template <class V>
    std::vector<V> subtreeOf(const std::unordered_map<qint64, V>& leaf, bool activeOnly) const
    {
        std::function<bool(qint64)> counts;
        if (activeOnly) counts = [this](qint64 k) { const Account* a = byKey(k); return a && a->active; };
        std::vector<V> bySorted = m_sums.sums(leaf, counts);
        std::vector<V> out(m_accounts.size());
        for (std::size_t i = 0; i < bySorted.size(); ++i) out[m_position[i]] = bySorted[i];
        return out;
    }
    std::size_t indexOf(qint64 key) const;  // index in accounts(); npos when absent
    static constexpr std::size_t npos = std::size_t(-1);

private:
    qint64 m_company;
    std::vector<Account> m_accounts;
    std::unordered_map<qint64, std::size_t> m_byKey;
    std::unordered_map<QString, std::size_t> m_byCode;
    sped::SubtreeSums m_sums;
    std::vector<std::size_t> m_position;  // SubtreeSums order -> index in m_accounts
};

// The referential account (ID_PLANO_CONTAS_REFERENCIAL) each account of the company
// maps to at the date (hostdb::referentialAt for all of them at once). Accounts without
// a mapping are absent.
std::unordered_map<qint64, qint64> referentialAccounts(db::Connection& c, qint64 company, QDate date);
// The referential account each account of the company names in its own column
// (CONTA_CONTABIL.ID_PLANO_CONTAS_REFERENCIAL), whatever the date. Accounts without one
// are absent.
std::unordered_map<qint64, qint64> accountReferentialColumn(db::Connection& c, qint64 company);

// Reads the charts of the given companies.
std::vector<std::unique_ptr<CompanyChart>> loadCharts(db::Connection& c, const QList<qint64>& companies);

} // namespace ecd
