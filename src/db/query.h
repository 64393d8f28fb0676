#pragma once
// A statement held as a list of lines, with named parameters (see sqlparams.h).
//
// open() reads forward only by default: nothing beyond the current row is held, so a
// generator can walk millions of rows in flat memory. Every prepare and exec is
// checked, and so is every step of next(): a read that fails part-way (a damaged page,
// a result the driver dropped) throws instead of looking like the end of the rows. A
// failure throws DatabaseError with the engine's message and the statement as detail.
//
// Amounts: decimal() turns a column into an exact Decimal at the given scale (text from
// PostgreSQL NUMERIC, double from SQLite, both exact after rounding to the scale).
#include "connection.h"
#include "decimal.h"
#include "faults.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace db {

// Where a query that may outlive a connection object (a screen's dataset on the shared
// connection, which the host may hand over again at any time) finds its connection: it
// is asked at every use, and the statement is prepared again on a new connection.
using ConnectionSource = std::function<Connection&()>;

class Query {
public:
    explicit Query(Connection& connection);
    Query(Connection& connection, const QString& sql);
    Query(Connection& connection, const QStringList& lines);
    explicit Query(ConnectionSource source);

    Connection& connection() const { return m_source ? m_source() : *m_connection; }

    // The statement's lines; changing them drops the prepared statement.
    const QStringList& sql() const { return m_lines; }
    void setSql(const QStringList& lines);
    void setSql(const QString& text);
    void addLine(const QString& line);
    QString text() const { return m_lines.join(u'\n'); }

    // Parameters by name (case-insensitive). Unset parameters are bound as null.
    Query& bind(const QString& name, const QVariant& value);
    Query& bind(const QString& name, Decimal value);
    Query& bindNull(const QString& name);
    QVariant param(const QString& name) const;
    // Names in the order of first occurrence in the statement.
    QStringList paramNames();

    void setForwardOnly(bool forwardOnly) { m_forwardOnly = forwardOnly; }

    // Runs a statement without result rows; returns the number of rows affected.
    int exec();
    // Runs a select; read with next().
    void open();
    bool next();
    void close();
    bool isActive() const { return m_query.has_value() && m_query->isActive(); }

    // Current row.
    int columnCount() const;
    QString columnName(int i) const;  // upper case, as written by the host
    int columnIndex(const QString& name) const;  // -1 when absent
    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    bool isNull(int i) const { return value(i).isNull(); }
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString text(int i) const { return value(i).toString(); }
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 integer(int i) const { return value(i).toLongLong(); }
    qint64 integer(const QString& name) const { return value(name).toLongLong(); }
    Decimal decimal(int i, int places = 2) const { return Decimal::fromVariant(value(i), places); }
    Decimal decimal(const QString& name, int places = 2) const { return Decimal::fromVariant(value(name), places); }
    QDate date(int i) const;
    QDate date(const QString& name) const;
    QSqlRecord record() const;

    // Convenience: first column of the first row, or an invalid QVariant when no row.
    QVariant scalar();

private:
    void prepare();
    void bindAll();

    Connection* m_connection = nullptr;
    ConnectionSource m_source;
    quint64 m_preparedOn = 0;  // serial of the connection the statement was prepared on
    QStringList m_lines;
    std::vector<std::pair<QString, QVariant>> m_params;
    std::optional<QSqlQuery> m_query;
    QStringList m_prepNames;
    QList<int> m_bindOrder;
    QString m_prepText;
    bool m_prepared = false;
    bool m_forwardOnly = true;
    QPointer<FaultPlan> m_faults;  // the test seam's plan when one was attached at exec
};

// A date from a column: DATE of PostgreSQL, or the ISO text SQLite stores.
QDate toDate(const QVariant& v);

} // namespace db
