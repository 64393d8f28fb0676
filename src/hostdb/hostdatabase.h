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

} // namespace hostdb
