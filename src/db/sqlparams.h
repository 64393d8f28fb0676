#pragma once
// Named parameters, parsed by us rather than by the driver.
//
// Recognised: :name, :"Quoted Name" (any characters but a double quote, so non-ASCII
// names such as :"Código" work) and :1. Names match without regard to case; every
// occurrence of a name takes the same value. String literals ('...' with ''),
// quoted identifiers ("..."), comments (-- and /* */) and the cast operator :: are
// skipped. The statement is rewritten with placeholders: for PostgreSQL "$n", one per
// distinct name; for SQLite "?", one per occurrence (bound occurrence by occurrence).
#include <QString>
#include <QStringList>

namespace db {

enum class Engine { SQLite, PostgreSQL };

struct ParsedSql {
    QString text;        // statement with numbered placeholders
    QStringList names;   // distinct parameter names in order of first occurrence, as written
    QList<int> bindOrder;  // index into names of each placeholder, in binding order
};

ParsedSql parseNamedParameters(const QString& sql, Engine engine);

} // namespace db
