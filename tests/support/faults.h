#pragma once
// Faults made on purpose, for the tests that prove nothing is lost or reported wrongly
// when the database or the disk fails.
#include <QString>

namespace testdb {

// Overwrites the leaf page of `table`'s b-tree that holds the row `rowid`, in the SQLite
// file `file`, with bytes that are no valid page, as a damaged disk would leave it.
// The file must not be open. Returns the page number, or 0 when the table has a single
// page (then a damage would stop every read at once, not one part-way).
int damageLeafPage(const QString& file, const QString& table, qint64 rowid);

} // namespace testdb
