// korvo-host init: creates a host database (schema and generated data) in a folder
// (SQLite) or a PostgreSQL database, and says what it made.
//
// The PostgreSQL password is never an argument: libpq takes it from PGPASSWORD or the
// password file (~/.pgpass, or the one PGPASSFILE names); a URI holding one is refused.
#include "command.h"
#include "summary_print.h"

#include "db/connection.h"
#include "hostdb/generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace {

void out(const QString& text) { std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData()); }
void err(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// The files a SQLite host database consists of in its folder (and their journals).
QStringList sqliteFiles()
{
    QStringList files{QStringLiteral("host.db")};
    for (const QString& schema : db::Connection::schemaNames()) files << schema.toLower() + QStringLiteral(".db");
    QStringList all;
    for (const QString& f : files) all << f << f + QStringLiteral("-journal");
    return all;
}

QString number(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }

int initMain(const QStringList& args)
{
    const apps::Options o(args, {QStringLiteral("db"), QStringLiteral("size"), QStringLiteral("seed")},
                          {QStringLiteral("force")});
    if (!o.ok() || !o.has(QStringLiteral("db")))
        return apps::Command::wrongUse(o.ok() ? QStringLiteral("falta --db") : o.error());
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

    auto connection = db::Connection::open(target);
    const QString shown = connection->target();  // never holds a password
    if (hostdb::hasData(*connection)) {
        if (!o.has(QStringLiteral("force"))) {
            err(QStringLiteral("%1 já contém um banco de dados do sistema; nada foi alterado. "
                               "Use --force para apagá-lo e criá-lo de novo.")
                    .arg(shown));
            return 1;
        }
        if (postgres) {
            hostdb::dropHostData(*connection);
        } else {
            // Removing the files is much faster than dropping millions of rows.
            connection.reset();
            QDir dir(target);
            for (const QString& f : sqliteFiles())
                if (dir.exists(f) && !dir.remove(f)) {
                    err(QStringLiteral("Não foi possível apagar %1.").arg(dir.absoluteFilePath(f)));
                    return 1;
                }
            connection = db::Connection::open(target);
        }
        out(QStringLiteral("Banco de dados anterior apagado (--force)."));
    }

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
