#include "balances.h"

#include "db/query.h"
#include "db/error.h"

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

QString scaledSql(const QString& expr, int places)
{
    QString factor = QStringLiteral("1");
    for (int i = 0; i < places; ++i) factor += u'0';
    return QStringLiteral("CAST(ROUND((%1) * %2) AS BIGINT)").arg(expr, factor);
}

QString scaledSumSql(const QString& expr, int places) { return QStringLiteral("SUM(%1)").arg(scaledSql(expr, places)); }

db::Decimal fromScaled(qint64 units, int places)
{
    __int128 unit = db::Decimal::One;
    for (int i = 0; i < places; ++i) unit /= 10;
    return db::Decimal::fromUnits(static_cast<__int128>(units) * unit);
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

Ledger::Ledger(std::vector<QDate> boundaries, std::unordered_map<qint64, std::vector<Movement>> ranges)
    : m_bounds(std::move(boundaries)), m_ranges(std::move(ranges))
{
}

int Ledger::index(QDate boundary) const
{
    const auto it = std::lower_bound(m_bounds.begin(), m_bounds.end(), boundary);
    return it != m_bounds.end() && *it == boundary ? int(it - m_bounds.begin()) : -1;
}

bool Ledger::covers(QDate from, QDate to) const { return index(from) >= 0 && index(to.addDays(1)) > index(from); }

AccountMovements Ledger::over(QDate from, QDate to) const
{
    const int first = index(from), last = index(to.addDays(1));
    if (first < 0 || last <= first)
        throw korvo::Error(QStringLiteral("Período %1 a %2 fora das faixas de saldos lidas.")
                               .arg(from.toString(QStringLiteral("dd/MM/yyyy")), to.toString(QStringLiteral("dd/MM/yyyy"))));
    AccountMovements out;
    for (const auto& [account, ranges] : m_ranges) {
        Movement m;
        m.opening = ranges[0].opening;
        // Range i covers [b(i-1), b(i)): before `from` are ranges 1..first, within are first+1..last.
        for (int i = 1; i <= first; ++i) m.opening += ranges[std::size_t(i)].debit - ranges[std::size_t(i)].credit;
        for (int i = first + 1; i <= last; ++i) {
            m.debit += ranges[std::size_t(i)].debit;
            m.credit += ranges[std::size_t(i)].credit;
        }
        out.emplace(account, m);
    }
    return out;
}

Ledger BalanceReader::ledger(const QList<qint64>& companies, std::vector<QDate> boundaries, const BranchSet& branches)
{
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    std::unordered_map<qint64, std::vector<Movement>> ranges;
    if (boundaries.empty() || (!branches.isEverything() && branches.ids().isEmpty())) return Ledger(boundaries, ranges);
    QString range = QStringLiteral("CASE");
    for (std::size_t i = 0; i < boundaries.size(); ++i) range += QStringLiteral(" WHEN S.DATA < :b%1 THEN %1").arg(i);
    range += QStringLiteral(" END");
    QStringList sql{
        "SELECT S.CODIGO_CONTA_CONTABIL, " + range + " AS FAIXA,",
        "       " + scaledSumSql("COALESCE(S.TOTAL_DEBITO, 0)") + " AS DEBITO,",
        "       " + scaledSumSql("COALESCE(S.TOTAL_CREDITO, 0)") + " AS CREDITO",
        "  FROM KORVO_FIS.SALDO_CONTA S",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
        " WHERE " + companyFilter(companies),
        QStringLiteral("   AND S.DATA < :b%1").arg(boundaries.size() - 1)};
    if (!branches.isEverything()) {
        QStringList names;
        for (int i = 0; i < branches.ids().size(); ++i) names << QStringLiteral(":f%1").arg(i);
        sql << "   AND COALESCE(S.ID_FILIAL, 0) IN (" + names.join(QStringLiteral(", ")) + ")";
    }
    sql << " GROUP BY S.CODIGO_CONTA_CONTABIL, " + range;
    db::Query q(m_c, sql);
    bindCompanies(q, companies);
    for (std::size_t i = 0; i < boundaries.size(); ++i) q.bind(QStringLiteral("b%1").arg(i), boundaries[i]);
    for (int i = 0; i < branches.ids().size(); ++i) q.bind(QStringLiteral("f%1").arg(i), branches.ids()[i]);
    q.open();
    while (q.next()) {
        std::vector<Movement>& v = ranges[q.integer(0)];
        if (v.empty()) v.resize(boundaries.size());
        const int i = int(q.integer(1));
        const db::Decimal debit = fromScaled(q.integer(2)), credit = fromScaled(q.integer(3));
        if (i == 0) v[0].opening += debit - credit;
        else {
            v[std::size_t(i)].debit += debit;
            v[std::size_t(i)].credit += credit;
        }
    }
    return Ledger(boundaries, std::move(ranges));
}

std::vector<BranchMovement> BalanceReader::summaryPerBranch(const QList<qint64>& companies, QDate from, QDate to)
{
    db::Query q(m_c, QStringList{
        "SELECT S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0) AS FILIAL,",
        "       " + scaledSumSql("CASE WHEN S.DATA < :de THEN COALESCE(S.TOTAL_DEBITO, 0) - COALESCE(S.TOTAL_CREDITO, 0) ELSE 0 END") + " AS ANTERIOR,",
        "       " + scaledSumSql("CASE WHEN S.DATA >= :de THEN COALESCE(S.TOTAL_DEBITO, 0) ELSE 0 END") + " AS DEBITO,",
        "       " + scaledSumSql("CASE WHEN S.DATA >= :de THEN COALESCE(S.TOTAL_CREDITO, 0) ELSE 0 END") + " AS CREDITO",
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
        r.amounts.opening = fromScaled(q.integer(2));
        r.amounts.debit = fromScaled(q.integer(3));
        r.amounts.credit = fromScaled(q.integer(4));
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
        "       " + scaledSumSql("COALESCE(S.TOTAL_DEBITO, 0) - COALESCE(S.TOTAL_CREDITO, 0)") + " AS SALDO",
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
        if (branches.contains(q.integer(1))) result[q.integer(0)] += fromScaled(q.integer(2));
    return result;
}

void BalanceReader::forEachDay(const QList<qint64>& companies, QDate from, QDate to, const BranchSet& branches,
                               bool byDate, const std::function<void(const DayTotal&)>& row)
{
    db::Query q(m_c, QStringList{
        "SELECT S.CODIGO_CONTA_CONTABIL, COALESCE(S.ID_FILIAL, 0) AS FILIAL, S.DATA,",
        "       " + scaledSql("COALESCE(S.TOTAL_DEBITO, 0)") + " AS DEBITO, " + scaledSql("COALESCE(S.TOTAL_CREDITO, 0)") + " AS CREDITO",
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
        t.debit = fromScaled(q.integer(3));
        t.credit = fromScaled(q.integer(4));
        row(t);
    }
}

} // namespace sped
