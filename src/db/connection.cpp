#include "connection.h"

#include "faults.h"
#include "sessiontables.h"
#include "sqlitefunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QRegularExpression>
#include <QUrlQuery>
#include <atomic>

namespace db {

namespace {

QHash<QString, Connection*>& aliases()
{
    static QHash<QString, Connection*> map;
    return map;
}

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("korvo_%1").arg(++counter);
}

QString engineText(const QString& what, const QSqlError& e)
{
    const QString text = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
    return text.isEmpty() ? what : text;
}

// `what` is the step that failed ("conexão com ...").
[[noreturn]] void fail(const QString& what, const QSqlError& e) { throw DatabaseError(engineText(what, e), what); }

[[noreturn]] void failStatement(const QString& statement, const QSqlError& e)
{
    throw DatabaseError::ofStatement(engineText(statement, e), statement);
}

void purgeEndedSessions(Connection& c, bool ownSession)
{
    // Rows of sessions that have ended can be read by no one, and would pile up. A new
    // session of our own also drops rows that carry its process id, left by an ended
    // session that had the same id. Housekeeping only: a database without the tables yet,
    // or a user who may not delete, opens all the same.
    QStringList deletes;
    for (const SessionTable& t : sessionTables()) {
        const QString table = (QLatin1String(t.schema) + u'.' + sessionRowsTable(t.name)).toLower();
        deletes << QStringLiteral("IF to_regclass('%1') IS NOT NULL THEN DELETE FROM %1 WHERE SESSAO NOT IN "
                                  "(SELECT pid FROM pg_stat_activity)%2; END IF;")
                       .arg(table, ownSession ? QStringLiteral(" OR SESSAO = pg_backend_pid()") : QString());
    }
    c.execute(QStringLiteral("DO $$ BEGIN %1 EXCEPTION WHEN OTHERS THEN NULL; END $$").arg(deletes.join(u' ')));
}

} // namespace

PostgresTarget PostgresTarget::parse(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid() || !Connection::isPostgresTarget(uri))
        throw DatabaseError(QStringLiteral("Endereço de banco de dados inválido."), {});
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    bool password = !url.password().isEmpty();
    for (const auto& item : items)
        password = password || item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    if (password)
        throw DatabaseError(QStringLiteral("A senha do banco de dados não pode fazer parte do endereço: "
                                           "use PGPASSWORD ou o arquivo ~/.pgpass."));
    PostgresTarget t;
    t.host = url.host(QUrl::FullyDecoded);
    t.port = url.port(5432);
    t.user = url.userName(QUrl::FullyDecoded);
    t.database = url.path(QUrl::FullyDecoded).mid(1);
    const auto invalid = [](const QString& what) {
        return DatabaseError(QStringLiteral("Opção inválida no endereço do banco de dados: %1").arg(what));
    };
    bool timeout = false;
    QUrlQuery shownQuery;
    for (const auto& [key, value] : items) {
        // libpq's keywords are lower-case words; anything else could only be a mistake
        // or an attempt to slip a keyword past this check. Anchored on the whole text: '$'
        // would also match before a final newline, and "password\n" reaches libpq as
        // "password".
        static const QRegularExpression keyword(QRegularExpression::anchoredPattern(QStringLiteral("[a-z_]+")));
        if (!keyword.match(key).hasMatch()) throw invalid(key.left(40));
        for (const QChar c : value)
            if (c.unicode() < 0x20 || c == u'\x7f' || c == u';') throw invalid(key);
        if (key == QLatin1String("host")) {
            t.host = value;
            shownQuery.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value, "/")));
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            t.port = value.toInt(&ok);
            if (!ok || t.port < 1 || t.port > 65535) throw invalid(key);
            shownQuery.addQueryItem(key, value);
        } else {
            QString quoted = value;
            quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
            t.options << key + QStringLiteral("='") + quoted + u'\'';
            timeout = timeout || key == QLatin1String("connect_timeout");
        }
    }
    if (t.port < 1 || t.port > 65535) throw invalid(QStringLiteral("port"));
    // A server that accepts and never answers must not hang the program for ever.
    if (!timeout) t.options << QStringLiteral("connect_timeout=10");
    QUrl shown(url);
    shown.setPassword({});
    shown.setQuery(shownQuery);
    t.shown = shown.toString();
    return t;
}

Connection::Connection()
{
    static std::atomic<quint64> serials{0};
    m_serial = ++serials;
}

const QStringList& Connection::schemaNames()
{
    static const QStringList names{"KORVO", "KORVO_FIS", "KORVO_FIN", "KORVO_GER", "KORVO_MAT"};
    return names;
}

bool Connection::isPostgresTarget(const QString& target)
{
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<Connection> Connection::open(const QString& target)
{
    std::unique_ptr<Connection> c(new Connection);
    c->m_name = newConnectionName();
    c->m_owned = true;
    if (isPostgresTarget(target)) {
        const PostgresTarget t = PostgresTarget::parse(target);
        c->m_engine = Engine::PostgreSQL;
        c->m_target = t.shown;
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), c->m_name);
        if (!t.host.isEmpty()) d.setHostName(t.host);
        d.setPort(t.port);
        if (!t.user.isEmpty()) d.setUserName(t.user);
        d.setDatabaseName(t.database);
        d.setConnectOptions(t.options.join(u';'));
        if (!d.open()) {
            const QSqlError e = d.lastError();
            d = QSqlDatabase();  // the last handle goes first, or Qt warns that it is in use
            QSqlDatabase::removeDatabase(c->m_name);
            c->m_name.clear();
            fail(QStringLiteral("conexão com %1").arg(c->m_target), e);
        }
    } else {
        c->m_engine = Engine::SQLite;
        QDir dir(target);
        if (!dir.exists() && !QDir().mkpath(target))
            throw DatabaseError(QStringLiteral("Não foi possível criar a pasta do banco de dados: %1").arg(target));
        c->m_target = dir.absolutePath();
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->m_name);
        d.setDatabaseName(dir.absoluteFilePath(QStringLiteral("host.db")));
        if (!d.open()) {
            const QSqlError e = d.lastError();
            d = QSqlDatabase();  // the last handle goes first, or Qt warns that it is in use
            QSqlDatabase::removeDatabase(c->m_name);
            c->m_name.clear();
            fail(QStringLiteral("abrir %1").arg(c->m_target), e);
        }
        for (const QString& schema : schemaNames()) {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
            const QString file = dir.absoluteFilePath(schema.toLower() + QStringLiteral(".db"));
            q.addBindValue(file);
            // The file is what the user can look at ("file is not a database" names none).
            if (!q.exec()) fail(QStringLiteral("abrir %1").arg(QDir::toNativeSeparators(file)), q.lastError());
        }
    }
    c->prepareSession();
    return c;
}

std::unique_ptr<Connection> Connection::adopt(const QString& qtConnectionName)
{
    QSqlDatabase d = QSqlDatabase::database(qtConnectionName, false);
    if (!d.isValid() || !d.isOpen())
        throw DatabaseError(QStringLiteral("A conexão recebida do sistema não está aberta."), qtConnectionName);
    std::unique_ptr<Connection> c(new Connection);
    c->m_name = qtConnectionName;
    c->m_owned = false;
    if (d.driverName() == QLatin1String("QPSQL")) c->m_engine = Engine::PostgreSQL;
    else if (d.driverName() == QLatin1String("QSQLITE")) c->m_engine = Engine::SQLite;
    else
        throw DatabaseError(QStringLiteral("A conexão recebida do sistema usa o driver %1; o módulo trabalha com "
                                           "SQLite (QSQLITE) ou PostgreSQL (QPSQL).")
                                .arg(d.driverName().isEmpty() ? QStringLiteral("(sem nome)") : d.driverName()),
                            qtConnectionName);
    c->m_target = c->m_engine == Engine::PostgreSQL
        ? QStringLiteral("postgresql://%1@%2:%3/%4").arg(d.userName(), d.hostName()).arg(d.port()).arg(d.databaseName())
        : QFileInfo(d.databaseName()).absolutePath();
    // The statements of the module rely on the same session as on a connection of its
    // own (foreign keys, rollback journal, date style), whoever opened it.
    c->prepareSession();
    return c;
}

void Connection::prepareSession()
{
    if (m_engine == Engine::SQLite) {
        registerSqliteFunctions(database());
        // Rollback journal (not WAL): a transaction over the attached files stays atomic.
        execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        for (const QString& schema : schemaNames())
            execute(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema));
        // The scratch lists of this connection alone (see sessiontables.h).
        for (const SessionTable& t : sessionTables()) {
            if (!t.ownTempTable) continue;
            execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (\n%2)").arg(QLatin1String(t.name), QLatin1String(t.columns)));
            execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.%1 ON %2 (%3)")
                        .arg(QLatin1String(t.index), QLatin1String(t.name), QLatin1String(t.indexed)));
        }
    } else {
        execute(QStringLiteral("SET datestyle = 'ISO, DMY'"));
        execute(QStringLiteral("SET client_min_messages = warning"));
        purgeEndedSessions(*this, m_owned);
    }
}

Connection::~Connection()
{
    for (auto it = aliases().begin(); it != aliases().end();) {
        if (it.value() == this) it = aliases().erase(it);
        else ++it;
    }
    if (m_owned && !m_name.isEmpty()) {
        {
            QSqlDatabase d = QSqlDatabase::database(m_name, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

void Connection::beforeStatement(const QString& statement) const
{
    const QSqlDatabase d = database();
    if (FaultPlan* f = faultPlanOf(d)) f->onStatement(d, statement);
}

void Connection::begin()
{
    if (m_inTransaction) throw DatabaseError(QStringLiteral("Já existe uma transação em andamento."));
    beforeStatement(QStringLiteral("BEGIN"));
    QSqlDatabase d = database();
    if (!d.transaction()) failStatement(QStringLiteral("BEGIN"), d.lastError());
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase d = database();
    try {
        beforeStatement(QStringLiteral("COMMIT"));
        if (!d.commit()) failStatement(QStringLiteral("COMMIT"), d.lastError());
    } catch (...) {
        // A failed COMMIT may leave the engine's transaction open (a busy SQLite file): it
        // ends here, so the connection never stays inside a transaction nobody knows of.
        d.rollback();
        m_inTransaction = false;
        throw;
    }
    m_inTransaction = false;
}

void Connection::rollback()
{
    QSqlDatabase d = database();
    m_inTransaction = false;
    if (!d.rollback()) failStatement(QStringLiteral("ROLLBACK"), d.lastError());
}

void Connection::execute(const QString& sql)
{
    QSqlQuery q(database());
    // The statement names the tables as every other one does (see sessiontables.h).
    const QString text = m_engine == Engine::SQLite ? parseNamedParameters(sql, m_engine).text : sql;
    beforeStatement(sql);
    if (!q.exec(text)) failStatement(sql, q.lastError());
}

void Connection::registerAlias(const QString& alias, Connection* connection)
{
    aliases().insert(alias.toUpper(), connection);
}

void Connection::unregisterAlias(const QString& alias) { aliases().remove(alias.toUpper()); }

Connection* Connection::byAlias(const QString& alias) { return aliases().value(alias.toUpper(), nullptr); }

} // namespace db
