// Opening a PostgreSQL target: a password in the address refused in any form, the
// address shown without its options, and a server that never answers given up on.
#include "db/connection.h"
#include "testdb.h"

#include <QElapsedTimer>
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
