#include "spreadsheet.h"

#include "db/error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <xlsxwriter.h>

namespace host {

namespace {

// Converts one section (no ';') of a float format.
QString convertNumberSection(const QString& s)
{
    if (!s.contains(u',') || s.contains(QLatin1String("#,#"))) return s;
    // A comma anywhere in a float format asks for thousands separators.
    QString plain = s;
    plain.remove(u',');
    qsizetype start = 0;
    while (start < plain.size() && plain[start] != u'0' && plain[start] != u'#') ++start;
    qsizetype end = start;
    while (end < plain.size() && (plain[end] == u'0' || plain[end] == u'#')) ++end;
    QString integer = plain.mid(start, end - start);
    while (integer.startsWith(u'#') && integer.size() > 1) integer.remove(0, 1);
    if (integer.size() < 4) integer = QStringLiteral("#,##").left(4 - integer.size() + 1) + integer;
    if (!integer.contains(u',')) integer.insert(integer.size() - 3, u',');
    return plain.left(start) + integer + plain.mid(end);
}

} // namespace

bool isDateFormat(const QString& f)
{
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'"') quoted = !quoted;
        if (quoted) continue;
        const QChar l = c.toLower();
        if (l == u'd' || l == u'y' || l == u'h' || l == u's' || l == u'n') return true;
        if (l == u'm') return true;
    }
    return false;
}

QString excelNumberFormat(const QString& displayFormat)
{
    const QString f = displayFormat.trimmed();
    if (f.isEmpty()) return {};
    if (isDateFormat(f)) {
        QString out = f;
        out.replace(QLatin1String("nn"), QLatin1String("mm"));  // minutes
        out.replace(QLatin1String("am/pm"), QLatin1String("AM/PM"), Qt::CaseInsensitive);
        return out;
    }
    QStringList sections = f.split(u';');
    for (QString& s : sections) s = convertNumberSection(s);
    return sections.join(u';');
}

double excelSerial(const QDateTime& dt)
{
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    const double days = double(dt.date().toJulianDay() - base);
    return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

namespace detail {

// Writes through a temporary file in the target's folder, then renames it over the target.
void writeReplacing(const QString& path, const std::function<void(const QString& tempPath)>& write)
{
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw korvo::Error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path), temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close();
    try {
        write(tempPath);
    } catch (...) {
        QFile::remove(tempPath);
        throw;
    }
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tempPath);
        throw korvo::Error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path),
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    temp.setAutoRemove(false);
    QFile::setPermissions(target.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace detail

void writeXlsx(const QString& path, const SheetData& sheet)
{
    if (sheet.rows.size() > 1048576)
        throw korvo::Error(QStringLiteral("O grid tem linhas demais para uma planilha (máximo 1.048.576)."));
    for (const auto& r : sheet.rows)
        if (r.size() > 16384) throw korvo::Error(QStringLiteral("O grid tem colunas demais para uma planilha."));

    detail::writeReplacing(path, [&](const QString& tempPath) {
        const QByteArray file = QFile::encodeName(tempPath);
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
        if (!wb) throw korvo::Error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path));
        QHash<QString, lxw_format*> formats;
        auto formatFor = [&](const QString& numberFormat, bool bold) -> lxw_format* {
            if (numberFormat.isEmpty() && !bold) return nullptr;
            const QString key = numberFormat + (bold ? QStringLiteral("\x01b") : QString());
            if (auto* f = formats.value(key)) return f;
            lxw_format* f = workbook_add_format(wb);
            if (!numberFormat.isEmpty()) format_set_num_format(f, numberFormat.toUtf8().constData());
            if (bold) format_set_bold(f);
            formats.insert(key, f);
            return f;
        };
        const QByteArray sheetName = sheet.name.left(31).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());
        lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
        for (qsizetype r = 0; r < sheet.rows.size() && err == LXW_NO_ERROR; ++r) {
            const auto& row = sheet.rows[r];
            for (qsizetype c = 0; c < row.size() && err == LXW_NO_ERROR; ++c) {
                const SheetCell& cell = row[c];
                const QVariant& v = cell.value;
                if (!v.isValid() || v.isNull()) {
                    if (cell.bold) err = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), formatFor({}, true));
                    continue;
                }
                const int type = v.metaType().id();
                if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
                    const QDateTime dt = type == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    if (dt.date() < QDate(1900, 3, 1)) {
                        const QByteArray text = dt.toString(QString::fromLatin1("dd/MM/yyyy")).toUtf8();
                        err = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(), formatFor({}, cell.bold));
                        continue;
                    }
                    QString f = cell.format;
                    if (f.isEmpty()) f = type == QMetaType::QDate || dt.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy")
                                                                                              : QStringLiteral("dd/mm/yyyy hh:mm:ss");
                    err = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), excelSerial(dt), formatFor(f, cell.bold));
                } else if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                           || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
                    err = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), formatFor(cell.format, cell.bold));
                } else {
                    const QByteArray text = v.toString().left(32767).toUtf8();
                    err = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(), formatFor({}, cell.bold));
                }
            }
        }
        const lxw_error closeErr = workbook_close(wb);
        if (err == LXW_NO_ERROR) err = closeErr;
        if (err != LXW_NO_ERROR)
            throw korvo::Error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path),
                               QString::fromUtf8(lxw_strerror(err)));
    });
}

void writeXls(const QString& path, const SheetData& sheet)
{
    const QByteArray bytes = buildXls(sheet);  // checks the limits before touching the file
    detail::writeReplacing(path, [&](const QString& tempPath) {
        QFile f(tempPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            throw korvo::Error(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path), f.errorString());
    });
}

} // namespace host
