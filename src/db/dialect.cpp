#include "dialect.h"

#include "connection.h"
#include "error.h"
#include "query.h"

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
    // SQLite's UPPER, LOWER and LIKE know only the letters A to Z (and LIKE ignores their
    // case): the connection's own functions stand in (sqlitefunctions.h).
    QString upperText(const QString& e) const override { return QStringLiteral("KORVO_UPPER(") + e + u')'; }
    QString lowerText(const QString& e) const override { return QStringLiteral("KORVO_LOWER(") + e + u')'; }
    QString like(const QString& e, const QString& p) const override
    {
        return QStringLiteral("KORVO_LIKE(") + p + QStringLiteral(", ") + e + QStringLiteral(") = 1");
    }
};

class PostgresDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::PostgreSQL; }
    QString nextSequenceValueSql(const QString& q) const override
    {
        return QStringLiteral("SELECT nextval('%1')").arg(q.toLower());
    }
    // Truncated, as SQLite's clock is: a cast to TIMESTAMP(0) rounds, and would put the
    // server half a second ahead of where it is.
    QString serverClockSql() const override { return QStringLiteral("SELECT date_trunc('second', LOCALTIMESTAMP)"); }
    QString currentUserSql() const override { return QStringLiteral("SELECT UPPER(CURRENT_USER)"); }
    QString amountType() const override { return QStringLiteral("NUMERIC(18,2)"); }
    QString dateText(const QString& e) const override { return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(e); }
    QString upperText(const QString& e) const override { return QStringLiteral("UPPER(") + e + u')'; }
    QString lowerText(const QString& e) const override { return QStringLiteral("LOWER(") + e + u')'; }
    QString like(const QString& e, const QString& p) const override { return e + QStringLiteral(" LIKE ") + p; }
};

} // namespace

const Dialect& Dialect::forEngine(Engine e)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    return e == Engine::PostgreSQL ? static_cast<const Dialect&>(postgres) : sqlite;
}

QDateTime serverClock(Connection& c)
{
    Query q(c, c.dialect().serverClockSql());
    const QVariant v = q.scalar();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    const QString text = v.toString();
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) throw korvo::Error(QStringLiteral("O servidor devolveu uma data inválida."), text);
    return dt;
}

QString currentUser(Connection& c)
{
    Query q(c, c.dialect().currentUserSql());
    return q.scalar().toString();
}

} // namespace db
