#pragma once
// Helpers of the data generator; not for other callers.
#include "db/connection.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hostdb::gen {

// A small, fast pseudo-random sequence (splitmix64) whose values are the same on every
// machine and compiler; std::uniform_*_distribution are not, so we draw our own.
class Rng {
public:
    explicit Rng(std::uint64_t seed, std::uint64_t stream = 0) : m_state(seed * 0x9E3779B97F4A7C15ULL ^ (stream + 1) * 0xD1B54A32D192ED03ULL) { next(); }
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n > 0 (Lemire's multiply-shift with rejection).
    std::uint64_t below(std::uint64_t n)
    {
        for (;;) {
            const unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
            const std::uint64_t low = static_cast<std::uint64_t>(m);
            if (low >= n || low >= (0 - n) % n) return static_cast<std::uint64_t>(m >> 64);
        }
    }
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1))); }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
    // Whole cents between lo and hi, spread evenly on a logarithmic scale (many small
    // amounts, a few large ones), computed with integers only.
    qint64 cents(qint64 lo, qint64 hi);
    template <class T> const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

private:
    std::uint64_t m_state;
};

// Check digits of CNPJ (12 digits in, 14 out) and CPF (9 digits in, 11 out).
QString cnpjWithDigits(const QString& twelveDigits);
QString cpfWithDigits(const QString& nineDigits);
QString formatCnpj(const QString& digits);  // 00.000.000/0000-00

// "123.45" from whole cents, for binding amounts exactly.
QString centsText(qint64 cents);

// Inserts rows in batches of many rows per statement, through one prepared statement
// that is reused for every batch. SQLite: a multi-row VALUES list with one parameter per
// value. PostgreSQL: INSERT ... SELECT FROM unnest(...) with one array parameter per
// column, so the statement stays the same whatever the number of rows and the server
// parses one text per column instead of thousands of parameters. The caller's
// transaction holds everything; nothing is committed here.
class BulkInsert {
public:
    BulkInsert(db::Connection& connection, const QString& table, const QStringList& columns, int rowsPerBatch = 0);
    ~BulkInsert() noexcept(false);
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One value per column, in order; the row is queued once the last column is given.
    BulkInsert& operator<<(const QVariant& value);
    // An amount in whole cents (exact text on PostgreSQL, a double on SQLite, as the
    // database layer binds decimals).
    BulkInsert& cents(qint64 value);
    BulkInsert& null() { return *this << QVariant(); }
    // Writes every queued row.
    void flush();
    qint64 rows() const { return m_rows; }

    // Held rows wait for writeFullBatches() or flush() instead of being written as soon
    // as a batch is full: entry items wait until their entries are written.
    void setHold(bool hold) { m_hold = hold; }
    void writeFullBatches();
    // Called after every batch written (not after flush()).
    void setAfterWrite(std::function<void()> f) { m_afterWrite = std::move(f); }

private:
    void execRows(QSqlQuery& query, int rowCount);
    QSqlQuery& fullStatement();
    QString statement(int rowCount) const;
    QSqlQuery prepared(const QString& sql);

    db::Connection& m_c;
    QString m_table;
    QStringList m_columns;
    QStringList m_arrayTypes;  // PostgreSQL: element type of each column's array
    int m_rowsPerBatch;
    std::vector<QVariant> m_values;
    std::optional<QSqlQuery> m_full;
    qint64 m_rows = 0;
    bool m_hold = false;
    std::function<void()> m_afterWrite;
};

// Moves a sequence (SCHEMA.NAME) so that its next value is above lastUsed.
void moveSequencePast(db::Connection& connection, const QString& sequence, qint64 lastUsed);

} // namespace hostdb::gen
