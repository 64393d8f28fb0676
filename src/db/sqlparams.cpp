#include "sqlparams.h"

#include "sessiontables.h"

namespace db {

namespace {
bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c.isDigit(); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// SQLite: the TEMP table of the connection that SCHEMA.NAME stands for, or nothing
// (see sessiontables.h). Only SCHEMA.NAME without quotes is meant.
QString ownTable(QStringView schema, QStringView name)
{
    for (const SessionTable& t : sessionTables())
        if (t.ownTempTable && schema.compare(QLatin1String(t.schema), Qt::CaseInsensitive) == 0
            && name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("temp.") + QLatin1String(t.name);
    return {};
}
} // namespace

ParsedSql parseNamedParameters(const QString& sql, Engine engine)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    auto placeholder = [&](const QString& name) {
        qsizetype idx = -1;
        for (qsizetype i = 0; i < out.names.size(); ++i)
            if (out.names[i].compare(name, Qt::CaseInsensitive) == 0) { idx = i; break; }
        if (idx < 0) { out.names << name; idx = out.names.size() - 1; }
        if (engine == Engine::PostgreSQL) {
            out.text += u'$' + QString::number(idx + 1);
            if (!out.bindOrder.contains(int(idx))) out.bindOrder << int(idx);
        } else {
            out.text += u'?';
            out.bindOrder << int(idx);
        }
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {  // literal or quoted identifier, copied as is
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out.text += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0) j = n;
            out.text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            out.text += QLatin1String("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u'"') {
            const qsizetype end = sql.indexOf(u'"', i + 2);
            if (end < 0) { out.text += QStringView(sql).mid(i); break; }
            placeholder(sql.mid(i + 2, end - i - 2));
            i = end + 1;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            placeholder(sql.mid(i + 1, j - i - 1));
            i = j;
        } else if (c.isLetter() || c == u'_') {
            // A whole word, so that a name is never matched inside a longer one.
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            if (engine == Engine::SQLite && (i == 0 || sql[i - 1] != u'.') && j + 1 < n && sql[j] == u'.' && (sql[j + 1].isLetter() || sql[j + 1] == u'_')) {
                qsizetype k = j + 2;
                while (k < n && isNameChar(sql[k])) ++k;
                const QString own = ownTable(QStringView(sql).mid(i, j - i), QStringView(sql).mid(j + 1, k - j - 1));
                if (!own.isEmpty()) {
                    out.text += own;
                    i = k;
                    continue;
                }
            }
            out.text += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

} // namespace db
