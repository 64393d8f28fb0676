#pragma once
// Tables whose rows belong to one database session, named SCHEMA.NAME by every statement
// on both engines: the scratch lists that IN clauses read (KORVO.CLAUSULA_IN, one list
// per CHAVE) and the connection parameters the host hands over (KORVO.KORVO_SESSION).
//
// PostgreSQL: the rows live in SCHEMA.NAME_SESSAO with the backend's process id, and
// SCHEMA.NAME is a view of the current session's rows (see hostdb's schema). A new
// session removes the rows of sessions that no longer exist, which nothing can read.
//
// SQLite: the scratch lists are a TEMP table of each connection, made when the
// connection opens, and statements that name KORVO.CLAUSULA_IN are pointed at it
// (temp.CLAUSULA_IN) when they are prepared; two programs working on one folder never
// see each other's lists. The connection parameters stay a table of the KORVO file: the
// host and the plug-in may be two processes.
#include <QString>
#include <vector>

namespace db {

struct SessionTable {
    const char* schema;
    const char* name;
    const char* columns;   // column definitions, the same on both engines
    const char* index;     // name of its lookup index
    const char* indexed;   // and the columns it indexes
    bool ownTempTable;     // SQLite: a TEMP table of each connection
};

const std::vector<SessionTable>& sessionTables();

// "NAME_SESSAO": the PostgreSQL table that holds every session's rows.
QString sessionRowsTable(const char* name);

} // namespace db
