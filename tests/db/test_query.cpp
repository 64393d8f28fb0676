#include "db/query.h"
#include "testdb.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <gtest/gtest.h>

using db::Engine;
using db::Query;

TEST(NamedParameters, RewritesEveryOccurrenceToOnePlaceholderPerName)
{
    struct Case { const char* sql; Engine engine; const char* text; QStringList names; };
    const Case cases[] = {
        {"SELECT :a, :b, :A", Engine::PostgreSQL, "SELECT $1, $2, $1", {"a", "b"}},
        {"SELECT :a, :b, :a", Engine::SQLite, "SELECT ?, ?, ?", {"a", "b"}},
        {"WHERE X = :\"Código\" AND Y = :1", Engine::SQLite, "WHERE X = ? AND Y = ?", {"Código", "1"}},
        {"SELECT ':no', \"A:b\", x::int -- :c\n/* :d */ FROM T WHERE V = :OLD_CODIGO",
         Engine::PostgreSQL, "SELECT ':no', \"A:b\", x::int -- :c\n/* :d */ FROM T WHERE V = $1", {"OLD_CODIGO"}},
        {"SELECT 'it''s :x' || :y", Engine::SQLite, "SELECT 'it''s :x' || ?", {"y"}},
        // Each SQLite connection keeps its scratch lists in a table of its own.
        {"DELETE FROM korvo.clausula_in WHERE CHAVE = :c AND NUMERO IN (SELECT NUMERO FROM KORVO.CLAUSULA_IN)",
         Engine::SQLite, "DELETE FROM temp.CLAUSULA_IN WHERE CHAVE = ? AND NUMERO IN (SELECT NUMERO FROM temp.CLAUSULA_IN)", {"c"}},
        {"SELECT 'KORVO.CLAUSULA_IN', X.KORVO.CLAUSULA_IN, XKORVO.CLAUSULA_IN, \"KORVO\".CLAUSULA_IN -- KORVO.CLAUSULA_IN",
         Engine::SQLite, "SELECT 'KORVO.CLAUSULA_IN', X.KORVO.CLAUSULA_IN, XKORVO.CLAUSULA_IN, \"KORVO\".CLAUSULA_IN -- KORVO.CLAUSULA_IN", {}},
        {"INSERT INTO KORVO.CLAUSULA_IN (CHAVE) VALUES (:c)", Engine::PostgreSQL,
         "INSERT INTO KORVO.CLAUSULA_IN (CHAVE) VALUES ($1)", {"c"}},
    };
    for (const Case& c : cases) {
        const auto parsed = db::parseNamedParameters(QString::fromUtf8(c.sql), c.engine);
        EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
    }
}

class QueryTest : public testdb::EngineTest {};

TEST_P(QueryTest, SameNameTwiceTakesOneValueAndQuotedNamesBind)
{
    auto& c = connection();
    c.execute("CREATE TABLE T (ID INTEGER, NOME VARCHAR(20), VALOR NUMERIC(18,2))");
    Query ins(c, "INSERT INTO T (ID, NOME, VALOR) VALUES (:id, :\"Nome Já\", :valor)");
    ins.bind("id", 1).bind("Nome Já", "ação").bind("valor", db::Decimal::fromString(u"1234.56")).exec();
    ins.bind("id", 2).bind("Nome Já", "b'c").bind("valor", db::Decimal::fromString(u"0.10")).exec();
    Query q(c, QStringList{"SELECT ID, NOME, VALOR FROM T", "WHERE ID = :id OR ID - 1 = :ID", "ORDER BY ID"});
    q.bind("ID", 1).open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer("id"), 1);
    EXPECT_EQ(q.text("NOME"), QString::fromUtf8("ação"));
    EXPECT_EQ(q.decimal("VALOR").toString(), "1234.56");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(1), "b'c");
    EXPECT_FALSE(q.next());
    Query sum(c, "SELECT SUM(VALOR) FROM T");
    EXPECT_EQ(db::Decimal::fromVariant(sum.scalar()).toString(), "1234.66");
}

TEST_P(QueryTest, AutocommitOutsideTransactionAndRollbackInside)
{
    auto& c = connection();
    c.execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    auto other = database().openAnother();
    Query(c, "INSERT INTO T (ID) VALUES (1)").exec();
    EXPECT_EQ(Query(*other, "SELECT COUNT(*) FROM T").scalar().toInt(), 1);  // seen at once
    {
        db::Transaction t(c);
        Query(c, "INSERT INTO T (ID) VALUES (2)").exec();
        EXPECT_THROW(Query(c, "INSERT INTO T (ID) VALUES (1)").exec(), db::DatabaseError);
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM T").scalar().toInt(), 1);
}

TEST_P(QueryTest, EngineMessageReachesCaller)
{
    try {
        Query(connection(), "SELECT * FROM NO_SUCH_TABLE").open();
        FAIL() << "no error";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("no_such_table", Qt::CaseInsensitive)) << e.message().toStdString();
        EXPECT_TRUE(e.detail().contains("NO_SUCH_TABLE"));
    }
}

TEST_P(QueryTest, ForwardOnlyReadsManyRows)
{
    auto& c = connection();
    c.execute("CREATE TABLE T (ID INTEGER)");
    db::Transaction t(c);
    Query ins(c, "INSERT INTO T (ID) VALUES (:i)");
    for (int i = 0; i < 2000; ++i) ins.bind("i", i).exec();
    t.commit();
    Query q(c, "SELECT ID FROM T ORDER BY ID");
    q.open();
    qint64 sum = 0, n = 0;
    while (q.next()) { sum += q.integer(0); ++n; }
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(sum, 1999 * 2000 / 2);
}

TEST_P(QueryTest, AdoptedConnectionGetsTheSessionOfAnOwnOne)
{
    // The host's connection, set up otherwise than the module's own connections.
    const auto host = database().openAnother();
    const auto setting = [](db::Connection& c, const QString& sql) { return Query(c, sql).scalar().toString(); };
    if (engine() == Engine::SQLite) {
        host->execute("PRAGMA foreign_keys = OFF");
        host->execute("PRAGMA KORVO_FIS.journal_mode = MEMORY");
    } else {
        host->execute("SET datestyle = 'SQL, MDY'");
    }
    const auto adopted = db::Connection::adopt(host->qtName());
    EXPECT_EQ(adopted->engine(), engine());
    if (engine() == Engine::SQLite) {
        EXPECT_EQ(setting(*host, "PRAGMA foreign_keys"), "1");
        EXPECT_EQ(setting(*host, "PRAGMA KORVO_FIS.journal_mode"), "delete");
    } else {
        EXPECT_EQ(setting(*host, "SELECT current_setting('datestyle')"), "ISO, DMY");
    }
}

namespace {
// An open connection of a driver the module does not work with.
class OtherDriver : public QSqlDriver {
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        setOpen(true);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return nullptr; }
};
} // namespace

TEST(ConnectionAdopt, UnknownDriverIsRefusedByName)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(new OtherDriver, QStringLiteral("host_odbc"));
        ASSERT_TRUE(other.open());
        try {
            db::Connection::adopt(QStringLiteral("host_odbc"));
            ADD_FAILURE() << "adopted a connection of an unknown driver";
        } catch (const db::DatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("A conexão recebida do sistema usa o driver ")))
                << e.message().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host_odbc"));
}

TEST(ConnectionAlias, MatchesWithoutRegardToCase)
{
    auto c = db::Connection::open(testdb::tempDir());
    db::Connection::registerAlias("Data_Base", c.get());
    EXPECT_EQ(db::Connection::byAlias("DATA_BASE"), c.get());
    EXPECT_EQ(db::Connection::byAlias("data_base"), c.get());
    c.reset();
    EXPECT_EQ(db::Connection::byAlias("Data_Base"), nullptr);
}

TEST(ConnectionTarget, PasswordInUriIsRefusedAndNeverEchoed)
{
    try {
        db::Connection::open("postgresql://u:s3cr3t@localhost/x");
        FAIL();
    } catch (const db::DatabaseError& e) {
        EXPECT_FALSE(e.message().contains("s3cr3t"));
        EXPECT_FALSE(e.detail().contains("s3cr3t"));
    }
}

KORVO_INSTANTIATE_ENGINES(QueryTest);
