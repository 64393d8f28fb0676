#pragma once
// The few things that differ between the engines. Every other statement is written
// once in portable SQL.
#include "sqlparams.h"

#include <QDateTime>
#include <QString>

namespace db {

class Connection;

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual Engine engine() const = 0;
    // Statement that returns one row, one column: the next value of a sequence
    // written as SCHEMA.NAME.
    virtual QString nextSequenceValueSql(const QString& qualifiedName) const = 0;
    // Statement that returns the server's local date and time as one column, in whole
    // seconds (truncated).
    virtual QString serverClockSql() const = 0;
    // Statement that returns the database user of the connection.
    virtual QString currentUserSql() const = 0;
    // A column type for an identity-like 64-bit key and for amounts.
    virtual QString amountType() const = 0;
    // Text of a date in ISO form from a date expression ('YYYY-MM-DD').
    virtual QString dateText(const QString& expr) const = 0;
    // A text in upper or lower case by Unicode rules, as C++ (QString) folds it.
    virtual QString upperText(const QString& expr) const = 0;
    virtual QString lowerText(const QString& expr) const = 0;
    // The condition "expr LIKE pattern" with PostgreSQL's rules on every engine: case
    // matters, "%" and "_" are the wildcards, a backslash escapes.
    virtual QString like(const QString& expr, const QString& pattern) const = 0;

    static const Dialect& forEngine(Engine e);
};

// The server's local date and time, and the connection's database user (the stamps of
// closings and generations). Errors: korvo::Error when the server's clock is not a date.
QDateTime serverClock(Connection& connection);
QString currentUser(Connection& connection);

} // namespace db
