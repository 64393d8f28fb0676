#pragma once
// Text functions that SQLite lacks, registered on every SQLite connection the layer
// opens or adopts, so that a statement compares texts as PostgreSQL does:
//
//   KORVO_UPPER(x), KORVO_LOWER(x)  upper and lower case by Unicode rules (SQLite's
//                                   UPPER and LOWER change only the letters A to Z);
//   KORVO_LIKE(pattern, x)          1 when x matches pattern as PostgreSQL's LIKE does:
//                                   case matters, "%" any run of characters, "_" one
//                                   character, a backslash takes the next character as
//                                   it is. Null when either is null.
//
// SQLite's own UPPER, LOWER and LIKE are left alone: an adopted connection keeps serving
// its host's statements as before. Statements reach these through db::Dialect.
//
// Errors: DatabaseError when the functions cannot be registered; KORVO_LIKE fails its
// statement for a pattern that ends in a lone backslash (as PostgreSQL does).
#include <QSqlDatabase>

namespace db {

void registerSqliteFunctions(const QSqlDatabase& database);

} // namespace db
