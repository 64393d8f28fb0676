#pragma once
// Account balances read set-wise from the daily totals (KORVO_FIS.SALDO_CONTA).
//
// One aggregate query answers for every account of the given companies at once; the
// engines then sum leaf results over subtrees (SubtreeSums) or classification prefixes.
// The meaning is that of the host routines: the balance before a date is the sum of
// TOTAL_DEBITO - TOTAL_CREDITO over the account's rows dated before it (debit
// positive), the balance at a date the same with the date included; a row belongs to
// the head office when its ID_FILIAL is null (branch identifier 0 here).
//
// Amounts: exact decimals at two places; nulls count as 0.
// Errors: db::DatabaseError from the statements.
#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QList>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sped {

// Exact amounts through SQL on both engines: SQLite keeps NUMERIC columns as binary
// floating point, so sums and reads go through whole units of 10^-places, which both
// engines add exactly. scaledSql("S.VALOR") is "CAST(ROUND((S.VALOR) * 100) AS BIGINT)";
// read the column with fromScaled(query.integer(i)).
QString scaledSql(const QString& expr, int places = 2);
QString scaledSumSql(const QString& expr, int places = 2);  // SUM of the above
db::Decimal fromScaled(qint64 units, int places = 2);

// A set of branches by ID_FILIAL, 0 standing for the head office (the rows whose
// ID_FILIAL is null).
class BranchSet {
public:
    BranchSet() = default;  // no branch at all
    explicit BranchSet(QList<qint64> ids);
    static BranchSet everything();
    bool contains(qint64 branchId) const;
    bool includesHeadOffice() const { return contains(0); }
    bool isEverything() const { return m_all; }
    const QList<qint64>& ids() const { return m_ids; }  // sorted, distinct

private:
    QList<qint64> m_ids;
    bool m_all = false;
};

struct Movement {
    db::Decimal opening;
    db::Decimal debit;
    db::Decimal credit;
    db::Decimal movement() const { return debit - credit; }
    db::Decimal closing() const { return opening + debit - credit; }
    bool isZero() const { return opening.isZero() && debit.isZero() && credit.isZero(); }
    Movement& operator+=(const Movement& o)
    {
        opening += o.opening;
        debit += o.debit;
        credit += o.credit;
        return *this;
    }
    Movement& operator-=(const Movement& o)
    {
        opening -= o.opening;
        debit -= o.debit;
        credit -= o.credit;
        return *this;
    }
    friend bool operator==(const Movement&, const Movement&) = default;
};

using AccountMovements = std::unordered_map<qint64, Movement>;  // by CODIGO_CONTA_CONTABIL

// One account's totals in one branch (branch 0 = head office).
struct BranchMovement {
    qint64 account = 0;
    qint64 branch = 0;
    Movement amounts;
};

// One SALDO_CONTA row.
struct DayTotal {
    qint64 account = 0;
    qint64 branch = 0;
    QDate date;
    db::Decimal debit;
    db::Decimal credit;
};

// Totals of the daily rows in consecutive date ranges, read with one aggregate query.
// For boundaries b0 < b1 < ... < bn, range 0 is everything before b0 and range i is
// [b(i-1), b(i)); rows on or after bn are not read. Any period whose first day and
// whose day after the last are boundaries is then answered from memory.
class Ledger {
public:
    Ledger() = default;
    Ledger(std::vector<QDate> boundaries, std::unordered_map<qint64, std::vector<Movement>> ranges);
    const std::vector<QDate>& boundaries() const { return m_bounds; }
    bool covers(QDate from, QDate to) const;
    // Per account: opening = balance before `from`, debit and credit from..to.
    // Throws korvo::Error when the ledger does not cover the period.
    AccountMovements over(QDate from, QDate to) const;

private:
    int index(QDate boundary) const;  // -1 when not a boundary
    std::vector<QDate> m_bounds;
    std::unordered_map<qint64, std::vector<Movement>> m_ranges;  // [0] before b0: opening holds the net
};

class BalanceReader {
public:
    explicit BalanceReader(db::Connection& connection) : m_c(connection) {}

    // For every account of `companies` with daily totals up to `to`: opening = balance
    // before `from`; debit and credit = sums over from..to (both included); over the
    // branches of `branches`. Accounts whose rows all fall outside the branches are absent.
    AccountMovements summary(const QList<qint64>& companies, QDate from, QDate to, const BranchSet& branches);

    // The same per account and branch, without branch filtering (one aggregate query).
    std::vector<BranchMovement> summaryPerBranch(const QList<qint64>& companies, QDate from, QDate to);

    // The ranges between `boundaries` (any order, duplicates ignored) for the accounts of
    // `companies` over `branches`, in one aggregate query.
    Ledger ledger(const QList<qint64>& companies, std::vector<QDate> boundaries, const BranchSet& branches);

    // Balance at the end of `date` (rows dated up to and including it).
    std::unordered_map<qint64, db::Decimal> balanceAt(const QList<qint64>& companies, QDate date, const BranchSet& branches);

    // Streams the SALDO_CONTA rows of `companies` dated from..to in `branches`, in date
    // order when `byDate` (else in the database's order). Memory stays flat.
    void forEachDay(const QList<qint64>& companies, QDate from, QDate to, const BranchSet& branches, bool byDate,
                    const std::function<void(const DayTotal&)>& row);

private:
    db::Connection& m_c;
};

} // namespace sped
