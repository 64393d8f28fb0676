#include "faults.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testdb {

namespace {

quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(b[at + i]);
    return v;
}

// A b-tree key: a big-endian varint of up to nine bytes.
qint64 varint(const QByteArray& b, qsizetype at)
{
    qint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        const quint8 c = quint8(b[at + i]);
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) return v;
    }
    return (v << 8) | quint8(b[at + 8]);
}

int rootPage(const QString& file, const QString& table)
{
    const QString name = QStringLiteral("korvo_pages_%1").arg(quintptr(&file));
    int root = 0;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        if (d.open()) {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND UPPER(name) = UPPER(?)"));
            q.addBindValue(table);
            if (q.exec() && q.next()) root = q.value(0).toInt();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return root;
}

} // namespace

int damageLeafPage(const QString& file, const QString& table, qint64 rowid)
{
    const int root = rootPage(file, table);
    if (root <= 0) {
        ADD_FAILURE() << "no table " << table.toStdString() << " in " << file.toStdString();
        return 0;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        return 0;
    }
    const QByteArray header = f.read(100);
    qint64 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1) pageSize = 65536;
    int page = root;
    for (;;) {
        f.seek((page - 1) * pageSize);
        const QByteArray p = f.read(pageSize);
        const qsizetype h = page == 1 ? 100 : 0;
        const quint8 type = quint8(p[h]);
        if (type == 0x0D) break;  // table leaf
        if (type != 0x05) {
            ADD_FAILURE() << "page " << page << " is not a table b-tree page";
            return 0;
        }
        // Interior cells (child page, largest key of the child) in key order; keys above
        // the last one are under the right-most child.
        const quint32 cells = bigEndian(p, h + 3, 2);
        int child = int(bigEndian(p, h + 8, 4));
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 cell = bigEndian(p, h + 12 + 2 * i, 2);
            if (rowid <= varint(p, cell + 4)) {
                child = int(bigEndian(p, cell, 4));
                break;
            }
        }
        page = child;
    }
    if (page == root) return 0;
    f.seek((page - 1) * pageSize);
    f.write(QByteArray(pageSize, char(0xA5)));
    f.close();
    return page;
}

} // namespace testdb
