#include "db/error.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/schema.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A mistyped --db is refused in one line that points to korvo-host init, and nothing is
// created in its place; a folder initialised as a host database opens.
TEST(HostTarget, SqliteFolderWithoutHostDatabaseIsRefusedAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& base)> prepare;  // returns the --db given
        const char* refusal;                                   // empty: accepted
    };
    const Case cases[] = {
        {"missing folder", [](const QString& base) { return base + "/demo-dat"; }, "não existe: use korvo-host init."},
        {"empty folder",
         [](const QString& base) { QDir(base).mkdir("vazia"); return base + "/vazia"; },
         "não contém um banco do sistema: use korvo-host init."},
        {"stray file",
         [](const QString& base) {
             QDir(base).mkdir("outra");
             QFile f(base + "/outra/notas.txt");
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("nada\n");
             return base + "/outra";
         },
         "não contém um banco do sistema: use korvo-host init."},
        {"plain file",
         [](const QString& base) {
             QFile f(base + "/arquivo");
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return base + "/arquivo";
         },
         "não é uma pasta."},
        {"empty database files",  // left behind by an older run on a mistyped folder
         [](const QString& base) { db::Connection::open(base + "/sobras"); return base + "/sobras"; },
         "não contém um banco do sistema: use korvo-host init."},
        {"host database",
         [](const QString& base) { hostdb::createSchema(*db::Connection::open(base + "/banco")); return base + "/banco"; },
         ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString base = testdb::tempDir();
        const QString target = k.prepare(base);
        const QStringList before = testdb::folderSnapshot(base);
        if (*k.refusal) {
            try {
                hostdb::openHostDatabase(target);
                ADD_FAILURE() << "accepted";
            } catch (const korvo::Error& e) {
                EXPECT_TRUE(e.message().endsWith(QString::fromUtf8(k.refusal))) << e.message().toStdString();
                EXPECT_FALSE(e.message().contains(u'\n'));
            }
            EXPECT_EQ(testdb::folderSnapshot(base), before);
        } else {
            EXPECT_EQ(hostdb::storedSchemaVersion(*hostdb::openHostDatabase(target)), hostdb::schemaVersion());
        }
        QDir(base).removeRecursively();
    }
}

class HostTargetEngines : public testdb::EngineTest {};

// A database the engine opens but that holds no host tables is refused on both engines.
TEST_P(HostTargetEngines, DatabaseWithoutHostTablesIsRefused)
{
    EXPECT_THROW(hostdb::openHostDatabase(database().target()), korvo::Error);
    hostdb::createSchema(connection());
    EXPECT_TRUE(hostdb::schemaExists(*hostdb::openHostDatabase(database().target())));
}

KORVO_INSTANTIATE_ENGINES(HostTargetEngines);

} // namespace
