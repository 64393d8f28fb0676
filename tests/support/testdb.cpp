#include "testdb.h"

#include "db/query.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <unistd.h>

namespace testdb {

namespace {
std::atomic<int> g_counter{0};

QString withDatabase(const QString& uri, const QString& name)
{
    QUrl url(uri);
    url.setPath(u'/' + name);
    return url.toString();
}
} // namespace

QString postgresServerUri() { return qEnvironmentVariable("KORVO_TEST_PG"); }

bool requireEngine(db::Engine engine)
{
    if (engine == db::Engine::SQLite || !postgresServerUri().isEmpty()) return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true")) {
        ADD_FAILURE() << "CI=true but KORVO_TEST_PG is not set: the PostgreSQL tests must run";
        return false;
    }
    GTEST_MESSAGE_("PostgreSQL not available (set KORVO_TEST_PG)", ::testing::TestPartResult::kSkip);
    return false;
}

QString artifactsDir()
{
    const QString dir = QStringLiteral(KORVO_TEST_ARTIFACTS);
    QDir().mkpath(dir);
    return dir;
}

QString tempDir()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/korvo-test-XXXXXX"));
    const QString dir = root.path() + QStringLiteral("/t%1").arg(++g_counter);
    QDir().mkpath(dir);
    return dir;
}

QStringList folderSnapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString entry = QDir(folder).relativeFilePath(it.filePath()) + u' ' + QString::number(it.fileInfo().size());
        if (it.fileInfo().isFile()) {
            QFile f(it.filePath());
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (f.open(QIODevice::ReadOnly) && hash.addData(&f)) entry += u' ' + QString::fromLatin1(hash.result().toHex());
            else entry += QStringLiteral(" (unreadable)");
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

FreshDatabase::FreshDatabase(db::Engine engine) : m_engine(engine)
{
    if (engine == db::Engine::SQLite) {
        m_folder = tempDir();
        m_target = m_folder;
    } else {
        m_pgName = QStringLiteral("korvo_t_%1_%2").arg(::getpid()).arg(++g_counter);
        auto admin = db::Connection::open(postgresServerUri());
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgName));
        admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_pgName));
        m_target = withDatabase(postgresServerUri(), m_pgName);
    }
    m_connection = db::Connection::open(m_target);
}

FreshDatabase::~FreshDatabase()
{
    m_connection.reset();
    if (m_engine == db::Engine::SQLite) {
        QDir(m_folder).removeRecursively();
    } else {
        try {
            auto admin = db::Connection::open(postgresServerUri());
            admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> FreshDatabase::openAnother() const { return db::Connection::open(m_target); }

void EngineTest::SetUp()
{
    if (!requireEngine(GetParam())) return;
    m_db = std::make_unique<FreshDatabase>(GetParam());
}

std::string engineName(const ::testing::TestParamInfo<db::Engine>& info)
{
    return info.param == db::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

} // namespace testdb
