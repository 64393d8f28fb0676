#include "hostdatabase.h"

#include "db/error.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hostdb {

namespace {

QString noHostDatabase(const QString& shown)
{
    return QStringLiteral("%1 não contém um banco do sistema: use korvo-host init.").arg(shown);
}

quint32 bigEndian(const QByteArray& bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<quint8>(bytes[offset + i]);
    return value;
}

// Checks the 100-byte header SQLite starts every database file with against the file's
// size: the magic text, a page size SQLite can have, a size in whole pages and at least
// the page count the header records (when the header says that count is current).
QString fileDamage(const QFileInfo& file)
{
    const qint64 size = file.size();
    if (size == 0) return {};
    QFile f(file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 não pode ser lido: %2").arg(file.fileName(), f.errorString());
    const QByteArray header = f.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (!magic.startsWith(header.left(16)))
        return QStringLiteral("%1 não é um arquivo de banco SQLite").arg(file.fileName());
    const auto incomplete = [&] {
        return QStringLiteral("%1 está incompleto (%2 bytes)").arg(file.fileName()).arg(size);
    };
    if (header.size() < 100) return incomplete();
    qint64 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("%1 não é um arquivo de banco SQLite").arg(file.fileName());
    if (size % pageSize != 0) return incomplete();
    const quint32 pages = bigEndian(header, 28, 4);
    const bool pagesCurrent = bigEndian(header, 92, 4) == bigEndian(header, 24, 4);
    if (pagesCurrent && size < static_cast<qint64>(pages) * pageSize) return incomplete();
    return {};
}

} // namespace

QStringList sqliteFileNames()
{
    QStringList files{QStringLiteral("host.db")};
    for (const QString& schema : db::Connection::schemaNames()) files << schema.toLower() + QStringLiteral(".db");
    return files;
}

QStringList sqliteSideFiles(const QString& fileName)
{
    return {fileName + QStringLiteral("-journal"), fileName + QStringLiteral("-wal"), fileName + QStringLiteral("-shm")};
}

QString sqliteFolderDamage(const QString& folder)
{
    const QDir dir(folder);
    QString missing;
    bool anyPresent = false;
    for (const QString& name : sqliteFileNames()) {
        const QFileInfo file(dir.filePath(name));
        if (!file.exists()) {
            if (missing.isEmpty()) missing = name;
            continue;
        }
        anyPresent = true;
        if (!file.isFile()) return QStringLiteral("%1 não é um arquivo").arg(name);
        if (QString damage = fileDamage(file); !damage.isEmpty()) return damage;
        // An empty side file is what SQLite itself may leave; one with content is the
        // trace of a write that did not finish (or of another database's).
        for (const QString& side : sqliteSideFiles(name))
            if (const QFileInfo s(dir.filePath(side)); s.exists() && (!s.isFile() || s.size() > 0))
                return QStringLiteral("%1 ficou de uma gravação que não terminou").arg(side);
    }
    if (anyPresent && !missing.isEmpty()) return QStringLiteral("falta o arquivo %1").arg(missing);
    return {};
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
