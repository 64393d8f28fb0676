#include "hostdatabase.h"

#include "db/error.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>

namespace hostdb {

namespace {

QString noHostDatabase(const QString& shown)
{
    return QStringLiteral("%1 não contém um banco do sistema: use korvo-host init.").arg(shown);
}

} // namespace

QStringList sqliteFileNames()
{
    QStringList files{QStringLiteral("host.db")};
    for (const QString& schema : db::Connection::schemaNames()) files << schema.toLower() + QStringLiteral(".db");
    return files;
}

std::unique_ptr<db::Connection> openHostDatabase(const QString& target)
{
    if (!db::Connection::isPostgresTarget(target)) {
        // Opening a SQLite folder creates whatever is missing (the folder, one file per
        // schema), so everything is checked before the engine sees the folder.
        const QFileInfo folder(target);
        if (!folder.exists()) throw korvo::Error(QStringLiteral("%1 não existe: use korvo-host init.").arg(target));
        if (!folder.isDir()) throw korvo::Error(QStringLiteral("%1 não é uma pasta.").arg(target));
        const QDir dir(folder.absoluteFilePath());
        for (const QString& f : sqliteFileNames())
            if (!QFileInfo(dir.filePath(f)).isFile()) throw korvo::Error(noHostDatabase(dir.absolutePath()));
    }
    auto connection = db::Connection::open(target);
    if (!schemaExists(*connection)) throw korvo::Error(noHostDatabase(connection->target()));
    return connection;
}

} // namespace hostdb
