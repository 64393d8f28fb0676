#pragma once
// Opening the host database that a program or the plug-in works on: a SQLite folder or a
// postgresql:// URI. Only `korvo-host init` creates a database; everything else opens one
// with openHostDatabase, which refuses, before anything is created, a folder that does
// not exist or does not hold the files of a host database, and any database without the
// host's tables ("... não contém um banco do sistema: use korvo-host init."). A mistyped
// target therefore stops at once in one line instead of leaving a new empty database
// behind (db::Connection::open creates whatever a SQLite folder lacks).
#include "db/connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace hostdb {

// Throws korvo::Error with the message for the user when the target is refused, and
// db::DatabaseError when the engine cannot open it.
std::unique_ptr<db::Connection> openHostDatabase(const QString& target);

// The files of a SQLite host database in its folder: host.db and one file per schema.
QStringList sqliteFileNames();

// The files SQLite keeps beside a database file while it writes to it (rollback journal,
// write-ahead log and its index). Left behind by a run that stopped, they belong to the
// database as much as the file itself.
QStringList sqliteSideFiles(const QString& fileName);

// What is wrong with the host database files of a SQLite folder, read from the files
// alone (nothing is opened, nothing changes): a file that is not a SQLite database, one
// shorter than its header says, a journal or log left beside a file by a run that
// stopped, a file missing beside the others. One line naming the file; empty when there
// are no such files or they look sound (a zero-length file is an empty database to
// SQLite). Damage inside the pages is left to the engine to find.
QString sqliteFolderDamage(const QString& folder);

} // namespace hostdb
