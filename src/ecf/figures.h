#pragma once
// The figures of the ECF read set-wise: a few aggregate queries for the whole run
// instead of one routine call per account, branch and period.
//
// Every period the file reports is cut from the same few date ranges. `Cuts` holds the
// sorted first days of those ranges (each period's start and the day after its end);
// the aggregate queries sum their rows per range, and the amounts of any period are
// then sums of consecutive ranges in memory. Memory grows with accounts times ranges,
// never with the number of entry items or daily totals.
//
// Amounts: exact decimals. On SQLite the sums are taken in whole cents, so the binary
// floating point of its numeric columns never reaches a total.
// Errors: db::DatabaseError from the statements.
#include "db/connection.h"
#include "db/decimal.h"
#include "db/query.h"
#include "periods.h"

#include <QDate>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ecf {

class Cuts {
public:
    Cuts() = default;
    // The ranges needed for these periods.
    explicit Cuts(const std::vector<Period>& periods);

    // Number of ranges: range 0 holds the dates before the first cut, range i the dates
    // from cut i-1 up to the day before cut i.
    int ranges() const { return int(m_cuts.size()); }
    QDate first() const { return m_cuts.front(); }
    QDate last() const { return m_cuts.back(); }
    // Ranges [0, openingEnd) lie before the period, [openingEnd, movementEnd) inside it.
    int openingEnd(const Period& p) const { return index(p.ini) + 1; }
    int movementEnd(const Period& p) const { return index(p.fin.addDays(1)) + 1; }

    // "CASE WHEN column < :cut0 THEN 0 WHEN column < :cut1 THEN 1 ... END" and its binding.
    QString caseSql(const QString& column) const;
    void bind(db::Query& q) const;

private:
    int index(QDate cut) const;
    std::vector<QDate> m_cuts;
};

// SQL for the exact sum of an amount expression, and how to read it.
QString amountSum(db::Engine engine, const QString& expr);
db::Decimal readSum(const db::Query& q, int column, db::Engine engine);

// One account's figures in one period, as the account-balance rule has them.
struct AccountFigures {
    db::Decimal branchOpening;  // opening balance in the branches of the list
    db::Decimal headOpening;    // opening balance of the head office
    db::Decimal debit;
    db::Decimal credit;
    qint64 rows = 0;            // daily totals inside the period

    db::Decimal opening() const { return branchOpening + headOpening; }
    db::Decimal closing() const { return opening() + debit - credit; }
    bool anyNonZero() const
    {
        return !branchOpening.isZero() || !headOpening.isZero() || !debit.isZero() || !credit.isZero();
    }
    AccountFigures& operator+=(const AccountFigures& o);
    AccountFigures& operator-=(const AccountFigures& o);
};

// Daily totals (KORVO_FIS.SALDO_CONTA) of a company's accounts in the branches of
// scratch list 3, per account, head office or branch, and range.
class BalanceTable {
public:
    void read(db::Connection& c, qint64 company, const Cuts& cuts);
    // Every account with daily totals, its figures for the period.
    std::unordered_map<qint64, AccountFigures> figures(const Period& p) const;

private:
    struct Cell {
        db::Decimal debit;
        db::Decimal credit;
        qint64 rows = 0;
    };
    const Cuts* m_cuts = nullptr;
    std::unordered_map<qint64, std::size_t> m_row;  // account -> first cell
    std::vector<Cell> m_cells;                      // per account: head office ranges, then branch ranges
};

// Entry items of result accounts (group 4) of a company, read in one pass for the three
// uses of the file: K355/K356/K935 (movements of active accounts without the year-end
// closing entries, mapping in force or ended in the period's year), L300 (movements by
// referential code, mapping valid for the whole period) and the accounts closed by a
// year-end closing entry (ORIGEM 9). The view V_LANCAMENTO_CONTABIL has one row per
// item and referential mapping; the sums keep that.
class ResultItems {
public:
    struct Group {
        qint64 account = 0;
        QString classificacao;
        db::Decimal debit;
        db::Decimal credit;
        db::Decimal movement() const { return debit - credit; }
    };

    void read(db::Connection& c, qint64 company, const Cuts& cuts);
    // K355: the groups (classification and account) with items in the period, by
    // classification; mappings in force or ended in the year of the period's start.
    std::vector<Group> groups(const Period& p) const;
    // L300: the signed items (credits negative) of the period whose referential code
    // begins with `code` and whose mapping is valid for the whole period.
    db::Decimal movement(const QString& code, const Period& p) const;
    // L300: accounts with a year-end closing item in the period whose mapping is valid
    // for the whole period.
    std::vector<qint64> closingAccounts(const Period& p) const;

private:
    struct Row {
        qint64 account = 0;
        QString classificacao;
        bool ativa = false;
        bool closingEntry = false;      // ORIGEM 9
        std::optional<QString> anoFim;  // null: in force, or no mapping at all
        std::optional<QString> reference;
        QDate validFrom;
        QDate validTo;
        int range = 0;
        db::Decimal debit;
        db::Decimal credit;
        qint64 rows = 0;
    };
    bool inPeriod(const Row& r, const Period& p) const;
    static bool validFor(const Row& r, const Period& p);

    const Cuts* m_cuts = nullptr;
    std::vector<Row> m_rows;                // by classification, then account
    std::vector<std::size_t> m_byReference; // rows with a referential code, by code
};

} // namespace ecf
