#include "query.h"

#include <QSqlError>
#include <QSqlField>

namespace db {

namespace {

// The engine's own words when it gave any, else Qt's.
[[noreturn]] void raise(const QSqlError& e, const QString& statement)
{
    const QString t = e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText();
    throw DatabaseError::ofStatement(t.trimmed(), statement);
}

} // namespace

Query::Query(Connection& connection) : m_connection(&connection) {}
Query::Query(Connection& connection, const QString& sql) : m_connection(&connection) { setSql(sql); }
Query::Query(Connection& connection, const QStringList& lines) : m_connection(&connection) { setSql(lines); }
Query::Query(ConnectionSource source) : m_source(std::move(source)) {}

void Query::setSql(const QStringList& lines)
{
    close();
    m_lines = lines;
    m_prepared = false;
}

void Query::setSql(const QString& text) { setSql(text.split(u'\n')); }

void Query::addLine(const QString& line)
{
    close();
    m_lines << line;
    m_prepared = false;
}

Query& Query::bind(const QString& name, const QVariant& value)
{
    // Amounts held in a QVariant (dataset fields) bind as amounts.
    if (value.metaType() == QMetaType::fromType<Decimal>()) return bind(name, value.value<Decimal>());
    for (auto& p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) { p.second = value; return *this; }
    m_params.emplace_back(name, value);
    return *this;
}

Query& Query::bind(const QString& name, Decimal value)
{
    // PostgreSQL reads the exact text into NUMERIC; SQLite keeps amounts as REAL anyway.
    if (connection().engine() == Engine::PostgreSQL) return bind(name, QVariant(value.toString()));
    return bind(name, QVariant(value.toDouble()));
}

Query& Query::bindNull(const QString& name) { return bind(name, QVariant()); }

QVariant Query::param(const QString& name) const
{
    for (const auto& p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) return p.second;
    return {};
}

QStringList Query::paramNames()
{
    return parseNamedParameters(text(), connection().engine()).names;
}

void Query::prepare()
{
    Connection& c = connection();
    if (m_prepared && m_query && m_preparedOn == c.serial()) return;
    m_prepared = false;
    const ParsedSql parsed = parseNamedParameters(text(), c.engine());
    m_prepNames = parsed.names;
    m_bindOrder = parsed.bindOrder;
    m_prepText = parsed.text;
    m_query.emplace(c.database());
    m_preparedOn = c.serial();
    m_query->setForwardOnly(m_forwardOnly);
    m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!m_query->prepare(m_prepText)) {
        const QSqlError e = m_query->lastError();
        m_query.reset();
        raise(e, text());
    }
    m_prepared = true;
}

void Query::bindAll()
{
    for (int i = 0; i < m_bindOrder.size(); ++i) {
        QVariant v = param(m_prepNames[m_bindOrder[i]]);
        if (!v.isValid()) v = QVariant(QMetaType::fromType<QString>());  // null
        m_query->bindValue(i, v);
    }
}

int Query::exec()
{
    prepare();
    m_query->setForwardOnly(m_forwardOnly);
    bindAll();
    const QSqlDatabase d = connection().database();
    m_faults = faultPlanOf(d);
    if (m_faults) m_faults->onStatement(d, text());
    if (!m_query->exec()) {
        const QSqlError e = m_query->lastError();
        m_query->finish();
        raise(e, text());
    }
    return m_query->numRowsAffected();
}

void Query::open() { exec(); }

bool Query::next()
{
    if (!m_query) return false;
    if (m_query->next()) {
        if (m_faults) [[unlikely]] {
            try {
                m_faults->onRow(text());
            } catch (...) {
                m_query->finish();
                throw;
            }
        }
        return true;
    }
    // The end of the rows and a failed step look alike to the caller (a damaged page, a
    // result the driver dropped because another statement ran on the connection): only
    // the engine's status tells them apart, and a failure must never read as the end.
    const QSqlError e = m_query->lastError();
    if (e.type() != QSqlError::NoError) {
        m_query->finish();
        raise(e, text());
    }
    return false;
}

void Query::close()
{
    if (m_query) m_query->finish();
}

int Query::columnCount() const { return m_query ? m_query->record().count() : 0; }

QString Query::columnName(int i) const { return m_query ? m_query->record().fieldName(i).toUpper() : QString(); }

int Query::columnIndex(const QString& name) const { return m_query ? m_query->record().indexOf(name) : -1; }

QVariant Query::value(int i) const { return m_query ? m_query->value(i) : QVariant(); }

QVariant Query::value(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0) throw DatabaseError(QStringLiteral("Campo %1 não encontrado.").arg(name), text());
    return m_query->value(i);
}

QDate toDate(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString();
    return QDate::fromString(s.left(10), Qt::ISODate);
}

QDate Query::date(int i) const { return toDate(value(i)); }
QDate Query::date(const QString& name) const { return toDate(value(name)); }

QSqlRecord Query::record() const { return m_query ? m_query->record() : QSqlRecord(); }

QVariant Query::scalar()
{
    open();
    QVariant v;
    if (next()) v = value(0);
    close();
    return v;
}

} // namespace db
