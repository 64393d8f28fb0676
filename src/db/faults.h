#pragma once
// A test seam: makes the N-th statement, or the N-th row read, of a connection fail as a
// failing engine would, so that a test can prove a user action all or nothing whatever
// step of it fails (tests/support/faultsweep.h drives it).
//
// The plan hangs on the Qt connection (its driver object), not on a db::Connection: it
// reaches every connection object on that Qt connection, also those the plug-in library
// keeps in its own copy of this layer. Unused, it costs a property look-up per statement
// and a null pointer test per row read.
//
// Statements counted: every prepared or direct statement, BEGIN and COMMIT (a failed
// COMMIT leaves the transaction open, as a busy SQLite file does: the caller must roll
// back), and each write of a stored file in chunks. ROLLBACK is never counted nor failed.
//
// Errors: the failure is a DatabaseError. On PostgreSQL a real failing statement runs
// first, so the server's transaction is aborted as after a real error and the message is
// the server's own; on SQLite the message is the engine's text for an I/O error.
#include "error.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace db {

class FaultPlan : public QObject {
public:
    // Attaches the plan to the Qt connection; the plan detaches itself when destroyed.
    explicit FaultPlan(const QSqlDatabase& database);
    ~FaultPlan() override;
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

    // Starts counting again from zero; n-th statement or row read to fail (1-based, 0 never).
    void arm(int failStatement, int failRow);

    int statements = 0;  // statements counted since armed
    int rows = 0;        // rows read since armed
    QString failed;      // the statement made to fail; empty while none did

    // Called by the layer: a statement about to run, a row about to be handed out.
    void onStatement(const QSqlDatabase& database, const QString& statement);
    void onRow(const QString& statement);

private:
    QString m_connectionName;
    int m_failStatement = 0;
    int m_failRow = 0;
};

// The plan attached to a Qt connection, or null.
FaultPlan* faultPlanOf(const QSqlDatabase& database);

} // namespace db
