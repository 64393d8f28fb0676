#pragma once
// The host's stored routines as every screen and the plug-in boundary reach them: one
// place, so that the host's own implementation can stand behind them. Without one
// installed, the local stand-in (hostdb::LocalRoutines) answers; it keeps its session
// state in the connection.
#include <functional>

namespace db {
class Connection;
}
namespace hostdb {
class Routines;
}

namespace framework {

// The routines on a connection: the same object for the same connection, for as long as
// the connection lives.
using RoutinesProvider = std::function<hostdb::Routines&(db::Connection&)>;

// Installs the host's routines; an empty provider goes back to the stand-in (also done
// by resetServices).
void installRoutines(RoutinesProvider provider);

hostdb::Routines& routines(db::Connection& connection);
// On the shared connection (dataBase()).
hostdb::Routines& routines();

} // namespace framework
