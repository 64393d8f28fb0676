// Opening a PostgreSQL target: a password in the address refused in any form, the
// address shown without its options, a server that never answers given up on, and a
// failed open that names what it could not open.
#include "db/connection.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(PostgresTarget, PasswordInTheAddressIsRefusedInAnyForm)
{
    const char* targets[] = {
        "postgresql://korvo:segredo@localhost/korvo",
        "postgresql://korvo@localhost/korvo?password=segredo",
        "postgresql://korvo@localhost/korvo?sslmode=disable&PassWord=segredo",
        "postgres://korvo@/korvo?host=/tmp&PASSWORD=segredo",
    };
    for (const char* t : targets) {
        try {
            db::Connection::open(QString::fromLatin1(t));
            ADD_FAILURE() << t << " opened";
        } catch (const db::DatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith("A senha do banco de dados não pode fazer parte do endereço")) << t;
            EXPECT_FALSE(e.message().contains("segredo") || e.detail().contains("segredo")) << t;
        }
    }
}

TEST(PostgresTarget, ShownTargetKeepsOnlyHostAndPortOfTheOptions)
{
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    QUrl url(testdb::postgresServerUri());
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("application_name"), QStringLiteral("secreto"));
    url.setQuery(q);
    auto c = db::Connection::open(url.toString());
    EXPECT_FALSE(c->target().contains("secreto")) << c->target().toStdString();
    const QUrlQuery shown(QUrl(c->target()));
    EXPECT_EQ(shown.hasQueryItem("host"), QUrlQuery(QUrl(testdb::postgresServerUri())).hasQueryItem("host"));
    EXPECT_FALSE(shown.hasQueryItem("application_name"));
}

// An option's value is that option's value only: spaces and quotes in it add no other
// connection keyword (here a database name), and a name that is no keyword is refused.
TEST(PostgresTarget, OptionValuesCannotAddConnectionKeywords)
{
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    for (const QString& value : {QStringLiteral("korvo dbname=template1"), QStringLiteral("korvo' dbname='template1\\")}) {
        QUrl url(testdb::postgresServerUri());
        QUrlQuery q(url);
        q.addQueryItem(QStringLiteral("application_name"), QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
        auto c = db::Connection::open(url.toString(QUrl::FullyEncoded));
        QSqlQuery read(c->database());
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT current_database(), current_setting('application_name')")) && read.next());
        EXPECT_NE(read.value(0).toString(), QStringLiteral("template1"));
        EXPECT_EQ(read.value(1).toString(), value);
    }
    for (const char* bad : {"postgresql://korvo@/korvo?host=/tmp&sslmode=disable%20dbname%3Dx%3Bport%3D1",
                            "postgresql://korvo@/korvo?host=/tmp&Dbname=x", "postgresql://korvo@/korvo?port=abc"})
        EXPECT_THROW(db::PostgresTarget::parse(QString::fromLatin1(bad)), db::DatabaseError) << bad;
}

// A server that accepts the connection and never answers: the open gives up after the
// default ten seconds instead of hanging.
TEST(PostgresTarget, ServerThatNeverAnswersTimesOut)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString target = QStringLiteral("postgresql://korvo@127.0.0.1:%1/korvo").arg(silent.serverPort());
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(db::Connection::open(target), db::DatabaseError);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_GE(clock.elapsed(), 9000);
}

namespace {
QStringList g_qtMessages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_qtMessages << text; }
} // namespace

// An open that fails says what it could not open and leaves Qt nothing to warn about (no
// "connection ... is still in use" from a connection removed while a handle lives): a
// server that refuses, and a SQLite folder with a damaged schema file, named.
TEST(PostgresTarget, FailedOpenNamesWhatAndLeavesNoWarning)
{
    quint16 closedPort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        closedPort = s.serverPort();
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/korvo_open_%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile damaged(folder + QStringLiteral("/korvo_mat.db"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    struct Case {
        QString target;
        QString detail;
    };
    const QString postgres = QStringLiteral("postgresql://korvo@127.0.0.1:%1/korvo").arg(closedPort);
    for (const Case& c : {Case{postgres, QStringLiteral("conexão com ") + postgres},
                          Case{folder, QStringLiteral("abrir ") + QDir::toNativeSeparators(folder + QStringLiteral("/korvo_mat.db"))}}) {
        SCOPED_TRACE(c.target.toStdString());
        g_qtMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        try {
            db::Connection::open(c.target);
            ADD_FAILURE() << "opened";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.detail(), c.detail);
            EXPECT_FALSE(e.detailIsStatement());
            EXPECT_FALSE(e.message().isEmpty());
        }
        qInstallMessageHandler(previous);
        EXPECT_EQ(g_qtMessages, QStringList());
    }
    QDir(folder).removeRecursively();
}
