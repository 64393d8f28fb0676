#include "report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace sped::validate {

QString Problem::toText() const
{
    QString t = QStringLiteral("linha %1: %2: ").arg(line).arg(severity == Severity::Error ? u"erro" : u"aviso");
    if (!reg.isEmpty()) t += QString::fromLatin1(reg) + u' ';
    if (!field.isEmpty()) t += QString::fromLatin1(field) + u' ';
    if (!reg.isEmpty() || !field.isEmpty()) t.chop(1), t += u": ";
    t += what;
    if (!expected.isEmpty()) t += QStringLiteral("; esperado: ") + expected;
    return t;
}

void Report::add(Problem p)
{
    const bool keep = keeps(p.severity);
    (p.severity == Severity::Error ? m_errors : m_warnings) += 1;
    if (keep) m_problems << std::move(p);
}

void Report::finish()
{
    std::stable_sort(m_problems.begin(), m_problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

int Report::exitCode() const
{
    if (!readable) return 2;
    return m_errors > 0 ? 1 : 0;
}

QString Report::generatedSummary() const
{
    return QStringLiteral("Arquivo gerado: %1 erros, %2 avisos").arg(m_errors).arg(m_warnings);
}

QString Report::summary() const
{
    if (!readable) return QStringLiteral("%1: arquivo ilegível").arg(path);
    return QStringLiteral("%1 %2, %3 linhas: %4 erros, %5 avisos")
        .arg(kindName(kind), version.isEmpty() ? QStringLiteral("(leiaute desconhecido)") : version)
        .arg(lines)
        .arg(m_errors)
        .arg(m_warnings);
}

QByteArray Report::toJson() const
{
    QJsonArray list;
    for (const Problem& p : m_problems)
        list.append(QJsonObject{{"line", p.line},
                                {"severity", p.severity == Severity::Error ? "error" : "warning"},
                                {"register", QString::fromLatin1(p.reg)},
                                {"field", QString::fromLatin1(p.field)},
                                {"problem", p.what},
                                {"expected", p.expected}});
    const QJsonObject o{{"file", path},
                        {"readable", readable},
                        {"kind", kindName(kind).toLower()},
                        {"version", version},
                        {"lines", lines},
                        {"errors", m_errors},
                        {"warnings", m_warnings},
                        {"truncated", truncated()},
                        {"problems", list}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace sped::validate
