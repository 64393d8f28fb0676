#include "faultsweep.h"

#include "db/faults.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <exception>
#include <gtest/gtest.h>

namespace testdb {

namespace {

// Whether the connection is inside a transaction, asked of the engine itself: the
// action's own bookkeeping could be wrong, which is what is tested.
bool insideTransaction(const QSqlDatabase& database)
{
    QSqlQuery q(database);
    if (database.driverName() == QLatin1String("QPSQL")) {
        // A savepoint is refused only outside a transaction block.
        if (!q.exec(QStringLiteral("SAVEPOINT korvo_sonda")))
            return !q.lastError().databaseText().contains(QLatin1String("transaction block"));
        q.exec(QStringLiteral("RELEASE SAVEPOINT korvo_sonda"));
        return true;
    }
    if (!q.exec(QStringLiteral("BEGIN"))) return true;
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

std::string act(const FaultSweep& sweep)
{
    try {
        sweep.act();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

QList<int> tries(int count, int limit)
{
    QList<int> out;
    if (limit <= 0 || count <= limit) {
        for (int i = 1; i <= count; ++i) out << i;
        return out;
    }
    for (int k = 0; k < limit; ++k) {
        const int i = 1 + int(qint64(count - 1) * k / (limit - 1));
        if (out.isEmpty() || out.back() != i) out << i;
    }
    return out;
}

} // namespace

SweepCount sweepFaults(const QSqlDatabase& database, const FaultSweep& sweep)
{
    db::FaultPlan plan(database);
    SweepCount count;

    sweep.arrange();
    const QString before = sweep.state();
    plan.arm(0, 0);
    const std::string error = act(sweep);
    count = {plan.statements, plan.rows};
    plan.arm(0, 0);
    EXPECT_EQ(error, "") << "the action failed without a fault";
    const QString after = sweep.state();
    EXPECT_NE(before, after) << "the action changed nothing, so the sweep proves nothing";
    EXPECT_FALSE(insideTransaction(database)) << "the good run left a transaction open";
    if (!error.empty()) return count;
    std::printf("fault sweep: %d statements, %d row reads\n", count.statements, count.rows);

    const bool trace = qEnvironmentVariableIsSet("KORVO_SWEEP_TRACE");
    for (const bool rows : {false, true}) {
        const int total = rows ? count.rows : count.statements;
        for (const int n : tries(total, rows && sweep.rowLimit != -1 ? sweep.rowLimit : sweep.limit)) {
            sweep.arrange();
            const QString start = sweep.state();
            if (start != before) {
                ADD_FAILURE() << "arrange does not bring back the state before the action:\n"
                              << start.toStdString() << "\ninstead of\n" << before.toStdString();
                return count;
            }
            if (trace) {
                std::printf("fault sweep: %s %d failing\n", rows ? "row read" : "statement", n);
                std::fflush(stdout);
            }
            plan.arm(rows ? 0 : n, rows ? n : 0);
            const std::string failure = act(sweep);
            const QString failed = plan.failed;
            if (trace) {
                std::printf("  made to fail: %s\n", qPrintable(failed.simplified().left(200)));
                std::fflush(stdout);
            }
            plan.arm(0, 0);
            const QString end = sweep.state();
            const std::string where = (rows ? "row read " : "statement ") + std::to_string(n) + " of "
                                      + std::to_string(total) + " failing (" + failed.simplified().left(160).toStdString()
                                      + "; the action said: " + failure + ")";
            const bool open = insideTransaction(database);
            const bool silent = !failed.isEmpty() && end == before && failure.empty()
                                && !(sweep.toldTheUser && sweep.toldTheUser());
            if ((end != before && end != after) || open || silent) {
                ADD_FAILURE() << where << (open ? ": a transaction was left open" : "")
                              << (silent ? ": nothing was done and the user was not told" : "") << "\nstate:\n"
                              << end.toStdString() << "\nbefore:\n" << before.toStdString() << "\nafter a good run:\n"
                              << after.toStdString();
                return count;
            }
        }
    }
    return count;
}

} // namespace testdb
