#include "faults.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace db {

namespace {

constexpr const char* kProperty = "korvoFaultPlan";

} // namespace

FaultPlan::FaultPlan(const QSqlDatabase& database) : m_connectionName(database.connectionName())
{
    if (QSqlDriver* d = database.driver()) d->setProperty(kProperty, QVariant::fromValue<QObject*>(this));
}

FaultPlan::~FaultPlan()
{
    if (!QSqlDatabase::contains(m_connectionName)) return;
    const QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    if (QSqlDriver* d = database.driver(); d && faultPlanOf(database) == this) d->setProperty(kProperty, QVariant());
}

void FaultPlan::arm(int failStatement, int failRow)
{
    statements = rows = 0;
    failed.clear();
    m_failStatement = failStatement;
    m_failRow = failRow;
}

FaultPlan* faultPlanOf(const QSqlDatabase& database)
{
    const QSqlDriver* d = database.driver();
    if (!d) return nullptr;
    const QVariant v = d->property(kProperty);
    return v.isValid() ? static_cast<FaultPlan*>(v.value<QObject*>()) : nullptr;
}

void FaultPlan::onStatement(const QSqlDatabase& database, const QString& statement)
{
    if (++statements != m_failStatement) return;
    failed = statement;
    QString message = QStringLiteral("disk I/O error");
    if (database.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery q(database);
        if (!q.exec(QStringLiteral("SELECT CAST('falha simulada' AS INTEGER)")))
            message = q.lastError().databaseText().trimmed();
    }
    throw DatabaseError::ofStatement(message, statement);
}

void FaultPlan::onRow(const QString& statement)
{
    if (++rows != m_failRow) return;
    failed = statement;
    throw DatabaseError::ofStatement(QStringLiteral("database disk image is malformed"), statement);
}

} // namespace db
