#pragma once
// The host database a command works on (its --db): a SQLite folder or a postgresql:// URI.
// Only `korvo-host init` creates a database; every other command opens one with
// openHostDatabase, which refuses, before anything is created, a folder that does not
// exist or does not hold the files of a host database, and any database without the
// host's tables ("... não contém um banco do sistema: use korvo-host init."). A mistyped
// --db therefore stops at once in one line instead of leaving a new empty database behind.
#include "db/connection.h"

#include <QString>
#include <memory>

namespace apps {

// Throws korvo::Error with the message for the user when the target is refused, and
// db::DatabaseError when the engine cannot open it.
std::unique_ptr<db::Connection> openHostDatabase(const QString& target);

} // namespace apps
