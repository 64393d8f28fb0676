#pragma once
// Fresh host databases for tests, on SQLite (always) and PostgreSQL (when the test run
// was given a server in KORVO_TEST_PG, as .ci/run does).
//
// Database tests are parameterised over the engines:
//   class MyTest : public testdb::EngineTest {};
//   TEST_P(MyTest, Something) { db::Connection& c = connection(); ... }
//   KORVO_INSTANTIATE_ENGINES(MyTest);
// The case names end in /SQLite or /PostgreSQL. Without KORVO_TEST_PG the PostgreSQL
// cases are skipped, except under CI=true, where they fail: CI never skips them.
#include "db/connection.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace testdb {

// A new, empty database that is removed again when the object dies.
class FreshDatabase {
public:
    explicit FreshDatabase(db::Engine engine);
    ~FreshDatabase();
    db::Connection& connection() { return *m_connection; }
    // Target string that Connection::open accepts (folder or URI).
    const QString& target() const { return m_target; }
    // Opens a second, independent connection to the same database.
    std::unique_ptr<db::Connection> openAnother() const;

private:
    db::Engine m_engine;
    QString m_target;
    QString m_pgName;
    QString m_folder;
    std::unique_ptr<db::Connection> m_connection;
};

// The PostgreSQL server URI given to the tests (admin database), or empty.
QString postgresServerUri();
// Skips (or, under CI=true, fails) the current test when the engine is not available.
// Returns false when the test must stop.
bool requireEngine(db::Engine engine);
// Folder for files a test wants to keep (PDFs, screenshots, generated books).
QString artifactsDir();
// A new empty temporary folder for this test.
QString tempDir();
// Every path under a folder with its size and a digest of its content, sorted: what a
// refused command must leave exactly as it was.
QStringList folderSnapshot(const QString& folder);

class EngineTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override;
    void TearDown() override { m_db.reset(); }
    db::Connection& connection() { return m_db->connection(); }
    FreshDatabase& database() { return *m_db; }
    db::Engine engine() const { return GetParam(); }

private:
    std::unique_ptr<FreshDatabase> m_db;
};

std::string engineName(const ::testing::TestParamInfo<db::Engine>& info);

} // namespace testdb

#define KORVO_INSTANTIATE_ENGINES(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                    \
                             ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL),    \
                             testdb::engineName)
