#include "updatesql.h"

#include "query.h"

namespace db {

namespace {

qsizetype indexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool hasOldPrefix(const QString& name) { return name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive); }

const char* kindText(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Insert: return "inclusão";
    case UpdateKind::Modify: return "alteração";
    case UpdateKind::Delete: return "exclusão";
    }
    return "";
}

} // namespace

QString changedElsewhereMessage(UpdateKind kind)
{
    return QStringLiteral("O registro não foi encontrado para a %1: foi alterado ou excluído por outro usuário.")
        .arg(QString::fromUtf8(kindText(kind)));
}

UpdateSql::UpdateSql(const QStringList& insertSql, const QStringList& modifySql, const QStringList& deleteSql)
{
    m_sql[int(UpdateKind::Insert)] = insertSql;
    m_sql[int(UpdateKind::Modify)] = modifySql;
    m_sql[int(UpdateKind::Delete)] = deleteSql;
}

void UpdateSql::bind(const QString& name, const QVariant& value)
{
    for (auto& p : m_extra)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) { p.second = value; return; }
    m_extra.emplace_back(name, value);
}

bool UpdateSql::isBlank(const QString& sql)
{
    // The parser copies comments and literals as they are; strip comments ourselves.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace() || c == u';') { ++i; continue; }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype j = sql.indexOf(u'\n', i);
            i = j < 0 ? n : j + 1;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            continue;
        }
        return false;
    }
    return true;
}

int UpdateSql::apply(Connection& connection, UpdateKind kind, const UpdateRow& row) const
{
    const QStringList& lines = sql(kind);
    Query q(connection, lines);
    if (isBlank(q.text())) return -1;
    for (const QString& name : q.paramNames()) {
        QVariant value;
        qsizetype i = indexOfName(row.names, name);
        if (i >= 0) {
            value = row.values.value(i);
        } else if (hasOldPrefix(name) && (i = indexOfName(row.names, name.mid(4))) >= 0) {
            value = row.oldValues.value(i);
        } else {
            bool found = false;
            for (const auto& p : m_extra)
                if (p.first.compare(name, Qt::CaseInsensitive) == 0) { value = p.second; found = true; break; }
            if (!found)
                throw DatabaseError(QStringLiteral("O parâmetro %1 do comando de %2 não corresponde a nenhum campo.")
                                        .arg(name, QString::fromUtf8(kindText(kind))),
                                    q.text());
        }
        q.bind(name, value);
    }
    int rows = 0;
    try {
        rows = q.exec();
    } catch (korvo::Error& e) {
        e.addContext(QStringLiteral("Comando de %1 do registro.").arg(QString::fromUtf8(kindText(kind))));
        throw;
    }
    if (m_checkRows && rows == 0 && kind != UpdateKind::Insert)
        throw DatabaseError(changedElsewhereMessage(kind), q.text());
    return rows;
}

QStringList UpdateSql::keyFields(Engine engine) const
{
    for (UpdateKind kind : {UpdateKind::Delete, UpdateKind::Modify}) {
        QStringList keys;
        for (const QString& name : parseNamedParameters(sql(kind).join(u'\n'), engine).names)
            if (hasOldPrefix(name)) keys << name.mid(4);
        if (!keys.isEmpty()) return keys;
    }
    return {};
}

} // namespace db
