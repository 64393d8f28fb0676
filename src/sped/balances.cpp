#include "balances.h"

#include "db/query.h"

#include <algorithm>

namespace sped {

BranchSet::BranchSet(QList<qint64> ids) : m_ids(std::move(ids))
{
    std::sort(m_ids.begin(), m_ids.end());
    m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
}

BranchSet BranchSet::everything()
{
    BranchSet s;
    s.m_all = true;
    return s;
}

bool BranchSet::contains(qint64 branchId) const
{
    return m_all || std::binary_search(m_ids.cbegin(), m_ids.cend(), branchId);
}

namespace {

// "C.CODIGO_EMPRESA IN (:e0, :e1, ...)" with the companies bound.
QString companyFilter(const QList<qint64>& companies)
{
    if (companies.isEmpty()) return QStringLiteral("1 = 0");
    QStringList names;
    for (int i = 0; i < companies.size(); ++i) names << QStringLiteral(":e%1").arg(i);
    return QStringLiteral("C.CODIGO_EMPRESA IN (%1)").arg(names.join(QStringLiteral(", ")));
}

void bindCompanies(db::Query& q, const QList<qint64>& companies)
{
    for (int i = 0; i < companies.size(); ++i) q.bind(QStringLiteral("e%1").arg(i), companies[i]);
}

} // namespace

std::vector<BranchMovement> BalanceReader::summaryPerBranch(const QList<qint64>& companies, QDate from, QDate to)
{
    db::Query q(m_c, QStringList{
        "SELECT S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0) AS FILIAL,",
        "       SUM(CASE WHEN S.DATA < :de THEN COALESCE(S.TOTAL_DEBITO, 0) - COALESCE(S.TOTAL_CREDITO, 0) ELSE 0 END) AS ANTERIOR,",
        "       SUM(CASE WHEN S.DATA >= :de THEN COALESCE(S.TOTAL_DEBITO, 0) ELSE 0 END) AS DEBITO,",
        "       SUM(CASE WHEN S.DATA >= :de THEN COALESCE(S.TOTAL_CREDITO, 0) ELSE 0 END) AS CREDITO",
        "  FROM KORVO_FIS.SALDO_CONTA S",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
        " WHERE " + companyFilter(companies),
        "   AND S.DATA <= :ate",
        " GROUP BY S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0)"});
    bindCompanies(q, companies);
    q.bind("de", from).bind("ate", to);
    q.open();
    std::vector<BranchMovement> rows;
    while (q.next()) {
        BranchMovement r;
        r.account = q.integer(0);
        r.branch = q.integer(1);
        r.amounts.opening = q.decimal(2);
        r.amounts.debit = q.decimal(3);
        r.amounts.credit = q.decimal(4);
        rows.push_back(r);
    }
    return rows;
}

AccountMovements BalanceReader::summary(const QList<qint64>& companies, QDate from, QDate to, const BranchSet& branches)
{
    AccountMovements result;
    for (const BranchMovement& r : summaryPerBranch(companies, from, to))
        if (branches.contains(r.branch)) result[r.account] += r.amounts;
    return result;
}

std::unordered_map<qint64, db::Decimal> BalanceReader::balanceAt(const QList<qint64>& companies, QDate date,
                                                                 const BranchSet& branches)
{
    db::Query q(m_c, QStringList{
        "SELECT S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0) AS FILIAL,",
        "       SUM(COALESCE(S.TOTAL_DEBITO, 0) - COALESCE(S.TOTAL_CREDITO, 0)) AS SALDO",
        "  FROM KORVO_FIS.SALDO_CONTA S",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
        " WHERE " + companyFilter(companies),
        "   AND S.DATA <= :ate",
        " GROUP BY S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0)"});
    bindCompanies(q, companies);
    q.bind("ate", date);
    q.open();
    std::unordered_map<qint64, db::Decimal> result;
    while (q.next())
        if (branches.contains(q.integer(1))) result[q.integer(0)] += q.decimal(2);
    return result;
}

void BalanceReader::forEachDay(const QList<qint64>& companies, QDate from, QDate to, const BranchSet& branches,
                               bool byDate, const std::function<void(const DayTotal&)>& row)
{
    db::Query q(m_c, QStringList{
        "SELECT S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0) AS FILIAL, S.DATA,",
        "       COALESCE(S.TOTAL_DEBITO, 0) AS DEBITO, COALESCE(S.TOTAL_CREDITO, 0) AS CREDITO",
        "  FROM KORVO_FIS.SALDO_CONTA S",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
        " WHERE " + companyFilter(companies),
        "   AND S.DATA >= :de AND S.DATA <= :ate"});
    if (byDate) q.addLine(QStringLiteral(" ORDER BY S.DATA"));
    bindCompanies(q, companies);
    q.bind("de", from).bind("ate", to);
    q.open();
    DayTotal t;
    while (q.next()) {
        t.branch = q.integer(1);
        if (!branches.contains(t.branch)) continue;
        t.account = q.integer(0);
        t.date = q.date(2);
        t.debit = q.decimal(3);
        t.credit = q.decimal(4);
        row(t);
    }
}

} // namespace sped
