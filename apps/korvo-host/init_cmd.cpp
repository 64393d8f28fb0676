// korvo-host init: creates a host database (schema and generated data) in a folder
// (SQLite) or a PostgreSQL database, and says what it made.
//
// A target that already holds host data, whole or damaged (a file that is not a database
// or is cut short, a journal left by a run that stopped, a schema missing a table), is
// refused in one line and left as it is, unless --force is given: then the host's own
// files (or schemas) are replaced and nothing else in the folder is touched.
//
// The PostgreSQL password is never an argument: libpq takes it from PGPASSWORD or the
// password file (~/.pgpass, or the one PGPASSFILE names); a URI holding one is refused.
#include "command.h"
#include "summary_print.h"

#include "db/connection.h"
#include "db/error.h"
#include "hostdb/generator.h"
#include "hostdb/hostdatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace {

void out(const QString& text) { std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData()); }
void err(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

QString alreadyThere(const QString& shown)
{
    return QStringLiteral("%1 já contém um banco de dados do sistema; nada foi alterado. "
                          "Use --force para apagá-lo e criá-lo de novo.")
        .arg(shown);
}

// Removes the host database's files from a SQLite folder, with the journals and logs a
// stopped run may have left beside them, and nothing else of the folder. The files are
// never opened first: a damaged one could not be, and a stale journal would be played
// back into the new database. Returns false, having said why, when one cannot go.
bool removeSqliteFiles(const QString& folder)
{
    const QDir dir(folder);
    bool removed = false;
    for (const QString& file : hostdb::sqliteFileNames())
        for (const QString& name : QStringList{file} + hostdb::sqliteSideFiles(file)) {
            if (!QFileInfo::exists(dir.filePath(name))) continue;
            if (!QFile::remove(dir.filePath(name))) {
                err(QStringLiteral("Não foi possível apagar %1.").arg(dir.absoluteFilePath(name)));
                return false;
            }
            removed = true;
        }
    if (removed) out(QStringLiteral("Banco de dados anterior apagado (--force)."));
    return true;
}

QString number(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

int initMain(const QStringList& args)
{
    const apps::Options o(args, {QStringLiteral("db"), QStringLiteral("size"), QStringLiteral("seed")},
                          {QStringLiteral("force")});
    if (const QString p = o.problem({QStringLiteral("db")}); !p.isEmpty()) return apps::Command::wrongUse(p);
    const QString target = o.value(QStringLiteral("db"));
    const bool postgres = db::Connection::isPostgresTarget(target);
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(o.value(QStringLiteral("size"), QStringLiteral("demo")));
    if (o.has(QStringLiteral("seed"))) {
        bool ok = false;
        const uint seed = o.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) {
            err(QStringLiteral("--seed espera um número inteiro não negativo."));
            return 2;
        }
        options.seed = seed;
    }
    options.createSchema = true;
    if (!postgres && QFileInfo(target).exists() && !QFileInfo(target).isDir()) {
        err(QStringLiteral("%1 não é uma pasta.").arg(target));
        return 1;
    }

    const bool force = o.has(QStringLiteral("force"));
    std::unique_ptr<db::Connection> connection;
    if (postgres) {
        connection = db::Connection::open(target);
        if (hostdb::hasData(*connection)) {
            if (!force) {
                err(alreadyThere(connection->target()));
                return 1;
            }
            hostdb::dropHostData(*connection);
            out(QStringLiteral("Banco de dados anterior apagado (--force)."));
        }
    } else if (force) {
        // Removing the files is also much faster than dropping millions of rows.
        if (!removeSqliteFiles(target)) return 1;
        connection = db::Connection::open(target);
    } else {
        // A damaged folder is refused before SQLite opens it: opening plays a journal
        // back or creates a missing file, and the user's folder must stay as it was.
        QString damage = hostdb::sqliteFolderDamage(target);
        if (damage.isEmpty()) {
            try {
                connection = db::Connection::open(target);
                if (hostdb::hasData(*connection)) {
                    err(alreadyThere(connection->target()));
                    return 1;
                }
            } catch (const db::DatabaseError& e) {
                // The step names the file SQLite could not open; a statement is no help here.
                damage = (e.detailIsStatement() || e.detail().isEmpty() ? e.message() : e.detail() + QStringLiteral(": ") + e.message())
                             .simplified();
            }
        }
        if (!damage.isEmpty()) {
            err(QStringLiteral("%1 contém um banco de dados do sistema danificado: %2; nada foi alterado. "
                               "Use --force para apagá-lo e criá-lo de novo.")
                    .arg(QDir(target).absolutePath(), damage));
            return 1;
        }
    }
    const QString shown = connection->target();  // never holds a password

    const bool showProgress = options.items >= 100000;
    QElapsedTimer clock;
    clock.start();
    int lastShown = -1;
    auto progress = [&](int percent) {
        if (!showProgress || percent / 5 == lastShown) return;
        lastShown = percent / 5;
        const double s = static_cast<double>(clock.elapsed()) / 1000.0;
        std::fprintf(stderr, "  lançamentos: %3d%%  (%.0f s)\n", percent, s);
        std::fflush(stderr);
    };
    out(QStringLiteral("Criando %1 em %2 (%3 partidas no ano principal, semente %4)...")
            .arg(postgres ? QStringLiteral("banco PostgreSQL") : QStringLiteral("banco SQLite"), shown,
                 number(options.items))
            .arg(options.seed));
    const hostdb::GeneratedSummary s = hostdb::generate(*connection, options, progress);
    const double total = static_cast<double>(clock.elapsed()) / 1000.0;

    printSummary(s);
    out(QStringLiteral("Total: %1 lançamentos, %2 partidas, %3 saldos diários em %4 s.")
            .arg(number(s.entries), number(s.items), number(s.dailyTotals))
            .arg(total, 0, 'f', 1));
    if (showProgress && s.seconds > 0)
        out(QStringLiteral("Gravação dos lançamentos: %1 partidas por segundo.")
                .arg(number(static_cast<qint64>(static_cast<double>(s.items) / s.seconds))));
    return 0;
}

const apps::Command reg("init", "korvo-host init --db PASTA|postgresql://... [--size tiny|demo|large|N] [--seed N] [--force]",
                        &initMain);

} // namespace
