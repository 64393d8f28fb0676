#pragma once
// A connection to the host database, and the registry of aliases ("Data_Base").
//
// Targets: a folder is a SQLite host database (one file per schema, attached under the
// schema's name: KORVO, KORVO_FIS, KORVO_FIN, KORVO_GER, KORVO_MAT); a postgresql://
// URI is a PostgreSQL database holding those schemas. The password of PostgreSQL is
// never part of the target: libpq takes it from PGPASSWORD or ~/.pgpass.
//
// Outside an explicit transaction every statement commits at once.
//
// Errors: open() throws DatabaseError with the engine's own message.
#include "dialect.h"
#include "error.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace db {

// A postgresql:// target taken apart: what a connection is opened with.
struct PostgresTarget {
    QString host;         // name, address or socket folder; empty: libpq's default
    int port = 5432;
    QString user;
    QString database;
    // The other items of the query as libpq keyword='value' pairs, each value quoted as
    // libpq reads it, so that no value can add a keyword of its own; connect_timeout=10
    // when the URI gives none.
    QStringList options;
    // The target for messages: user, host, port and database, and of the query only host
    // and port (other items may carry what must not be shown).
    QString shown;

    // Throws DatabaseError for a URI that is not valid, that carries a password in any
    // form, or whose query has a name that is no libpq keyword, a value with a control
    // character or a ';', or a port that is not a number from 1 to 65535.
    static PostgresTarget parse(const QString& uri);
};

class Connection {
public:
    // Opens (and for SQLite creates) the host database named by target.
    static std::unique_ptr<Connection> open(const QString& target);
    // Uses a connection the host process already opened (by its Qt connection name);
    // the connection stays the host's: destroying this object never closes it.
    static std::unique_ptr<Connection> adopt(const QString& qtConnectionName);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Engine engine() const { return m_engine; }
    // Tells this connection object from every other one of the process, also from a
    // later one at the same address.
    quint64 serial() const { return m_serial; }
    const Dialect& dialect() const { return Dialect::forEngine(m_engine); }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    const QString& qtName() const { return m_name; }
    // Target as given, for messages; never holds a password.
    const QString& target() const { return m_target; }

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // One statement without result rows, outside or inside a transaction.
    void execute(const QString& sql);
    // Every statement runs past here first, also those a caller sends to the engine
    // itself (a stored file written in chunks): the test seam of faults.h counts them.
    void beforeStatement(const QString& statement) const;

    // Alias registry: names match without regard to case.
    static void registerAlias(const QString& alias, Connection* connection);
    static void unregisterAlias(const QString& alias);
    static Connection* byAlias(const QString& alias);  // nullptr when unknown

    static const QStringList& schemaNames();  // KORVO, KORVO_FIS, KORVO_FIN, KORVO_GER, KORVO_MAT
    static bool isPostgresTarget(const QString& target);

private:
    Connection();
    void prepareSession();

    quint64 m_serial;
    QString m_name;
    QString m_target;
    Engine m_engine = Engine::SQLite;
    bool m_owned = false;
    bool m_inTransaction = false;
};

// Runs a block in a transaction: commits when commit() is called, otherwise rolls back.
class Transaction {
public:
    explicit Transaction(Connection& c) : m_c(c) { m_c.begin(); }
    // A failed COMMIT already ended the transaction (see Connection::commit): nothing to roll back then.
    ~Transaction() { if (!m_done && m_c.inTransaction()) try { m_c.rollback(); } catch (...) {} }
    void commit() { m_c.commit(); m_done = true; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_c;
    bool m_done = false;
};

} // namespace db
