#pragma once
// The host database's objects: tables, views, sequences and code tables of the five
// schemas KORVO, KORVO_FIS, KORVO_FIN, KORVO_GER and KORVO_MAT, created the same way on
// SQLite (one attached file per schema) and on PostgreSQL (real schemas).
//
// Every statement of the system names objects as SCHEMA.TABLE and runs unchanged on
// both engines; only the DDL differs (column types, where foreign keys can live).
// The definitions live in schema.cpp, the code lists in codetables.cpp.
//
// Errors: createSchema throws db::DatabaseError with the engine's message and leaves
// nothing behind when it runs in its own transaction.
#include "db/connection.h"

#include <QString>
#include <QStringList>

namespace hostdb {

// Version of the object definitions; stored in KORVO.VERSAO_ESQUEMA by createSchema.
int schemaVersion();

// Creates every schema object and fills the code tables, in one transaction (or in the
// caller's transaction when one is open). The database must not hold the objects yet.
void createSchema(db::Connection& connection);

// True when the database holds the objects of a schema version (any version).
bool schemaExists(db::Connection& connection);

// Version stored in the database, 0 when there is none.
int storedSchemaVersion(db::Connection& connection);

// Fills the code tables (ECF code lists, line catalogues of the tax books, official
// part B codes, referential chart, states and countries). Called by createSchema;
// the tables must be empty.
void seedCodeTables(db::Connection& connection);

// Names of the objects, qualified as SCHEMA.NAME, in creation order (for tools and tests).
QStringList tableNames();
QStringList viewNames();
QStringList sequenceNames();

} // namespace hostdb
