#pragma once
// A company's chart of accounts (KORVO_FIS.CONTA_CONTABIL) as the SPED engines read it:
// one query for the charts of all the companies a run needs (a few thousand rows at
// most), held in memory with the facts the registers test again and again: level,
// children, parent classification, and the subtree ranges for sums by classification
// prefix.
//
// Accounts are kept sorted by classification, the order of the books' account lines;
// the subtree of an account is every account of the company whose classification begins
// with its own (so 1.1.1 takes in 1.1.10 as well as 1.1.1.01).
//
// Errors: db::DatabaseError from the statement.
#include "sped/balances.h"
#include "sped/subtree.h"

#include "db/connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sped {

struct Account {
    qint64 key = 0;                // CODIGO_CONTA_CONTABIL
    qint64 company = 0;            // CODIGO_EMPRESA
    qint64 number = 0;             // CONTA
    QString classification;        // as stored
    QString code;                  // the classification trimmed
    QString description;           // as stored
    bool hasParent = false;        // SEQUENCIAL_PAI names an existing account
    QString parentClassification;  // the parent's classification as stored; null without parent
    QString parentCode;            // the same trimmed; null without parent
    int group = 0;                 // GRUPO_CONTAS
    QString resultType;            // TIPO_CLASSIFICACAO
    QString analyticOrigin;        // ORIGEM_ANALITICA
    bool active = false;           // ATIVA = 1
    QDate created;                 // DATA_CRIACAO
    bool hasChildren = false;      // some account names it as parent, active or not
    bool balanceSheet = false;     // BALANCO_PATRIMONIAL = 1
    int level = 0;                 // parts of the classification (hostdb::nivel)

    // Retained by the registers that list accounts: top level, or a parent that exists.
    bool passesHierarchy() const { return level == 1 || hasParent; }
};

// One company's chart, sorted by classification.
class Chart {
public:
    Chart(qint64 company, std::vector<Account> accounts);

    qint64 company() const { return m_company; }
    const std::vector<Account>& accounts() const { return m_accounts; }  // by classification
    const Account* byKey(qint64 key) const;
    const Account* byCode(const QString& code) const;  // trimmed classification
    std::size_t indexOf(qint64 key) const;             // index in accounts(); npos when absent
    static constexpr std::size_t npos = std::size_t(-1);

    // The subtree ranges, indexed like accounts().
    const SubtreeSums& subtrees() const { return m_sums; }

    // Per account (indexed like accounts()), the sum of `leaf` over the account's
    // subtree; with activeOnly, inactive accounts of the subtree do not count.
    template <class V>
    std::vector<V> subtreeOf(const std::unordered_map<qint64, V>& leaf, bool activeOnly) const
    {
        std::function<bool(qint64)> counts;
        if (activeOnly) counts = [this](qint64 k) { const Account* a = byKey(k); return a && a->active; };
        return m_sums.sums(leaf, counts);
    }
    std::vector<Movement> subtree(const AccountMovements& leaf, bool activeOnly) const
    {
        return subtreeOf<Movement>(leaf, activeOnly);
    }

private:
    qint64 m_company;
    std::vector<Account> m_accounts;
    std::unordered_map<qint64, std::size_t> m_byKey;
    std::unordered_map<QString, std::size_t> m_byCode;
    SubtreeSums m_sums;  // built from the sorted accounts, so in their order
};

// Reads the charts of the given companies, one per company in ascending company order
// (a company without accounts gets an empty chart).
std::vector<std::unique_ptr<Chart>> readCharts(db::Connection& c, const QList<qint64>& companies);

} // namespace sped
