#include "dialect.h"

namespace db {

namespace {

class SqliteDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::SQLite; }
    // A sequence is a one-row table SCHEMA.NAME(VALUE).
    QString nextSequenceValueSql(const QString& q) const override
    {
        return QStringLiteral("UPDATE %1 SET VALUE = VALUE + 1 RETURNING VALUE").arg(q);
    }
    QString serverClockSql() const override { return QStringLiteral("SELECT datetime('now', 'localtime')"); }
    QString currentUserSql() const override { return QStringLiteral("SELECT 'KORVO'"); }
    QString amountType() const override { return QStringLiteral("NUMERIC(18,2)"); }
    QString dateText(const QString& e) const override { return QStringLiteral("strftime('%Y-%m-%d', %1)").arg(e); }
};

class PostgresDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::PostgreSQL; }
    QString nextSequenceValueSql(const QString& q) const override
    {
        return QStringLiteral("SELECT nextval('%1')").arg(q.toLower());
    }
    QString serverClockSql() const override { return QStringLiteral("SELECT CAST(LOCALTIMESTAMP AS TIMESTAMP(0))"); }
    QString currentUserSql() const override { return QStringLiteral("SELECT UPPER(CURRENT_USER)"); }
    QString amountType() const override { return QStringLiteral("NUMERIC(18,2)"); }
    QString dateText(const QString& e) const override { return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(e); }
};

} // namespace

const Dialect& Dialect::forEngine(Engine e)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    return e == Engine::PostgreSQL ? static_cast<const Dialect&>(postgres) : sqlite;
}

} // namespace db
