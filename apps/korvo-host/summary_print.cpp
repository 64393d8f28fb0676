#include "summary_print.h"

#include <QLocale>
#include <cstdio>

namespace {
void out(const QString& text) { std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData()); }
QString number(qint64 n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n); }
} // namespace

void printSummary(const hostdb::GeneratedSummary& s)
{
    out(QStringLiteral("Empresas:"));
    for (const hostdb::GeneratedCompany& c : s.companies) {
        QString line = QStringLiteral("  %1  %2  CNPJ %3  forma %4  filiais %5  contas %6  lançamentos %7")
                           .arg(c.code, 2, 10, QChar(u'0'))
                           .arg(c.name, c.cnpj, c.form)
                           .arg(c.branches)
                           .arg(c.accounts)
                           .arg(number(c.entries));
        if (c.items > 0) line += QStringLiteral("  partidas %1").arg(number(c.items));
        if (!c.role.isEmpty()) line += QStringLiteral("  (%1)").arg(c.role);
        out(line);
    }
    out(QStringLiteral("Apurações contábeis:"));
    for (const hostdb::GeneratedClosing& c : s.closings) {
        // A year without an ECF layout (its ECF is refused) says so.
        const QString layouts = c.ecfLayout.isEmpty()
                                    ? QStringLiteral("leiaute ECD %1; sem leiaute da ECF para %2").arg(c.ecdLayout).arg(c.start.year())
                                    : QStringLiteral("leiautes ECD %1 e ECF %2").arg(c.ecdLayout, c.ecfLayout);
        out(QStringLiteral("  id %1  empresa %2  %3 a %4  %5  %6%7  %8")
                .arg(c.id)
                .arg(c.company, 2, 10, QChar(u'0'))
                .arg(c.start.toString(QStringLiteral("dd/MM/yyyy")), c.end.toString(QStringLiteral("dd/MM/yyyy")),
                     c.closed ? QStringLiteral("fechada") : QStringLiteral("aberta"),
                     c.assessment == QLatin1String("T") ? QStringLiteral("trimestral") : QStringLiteral("anual"),
                     c.consolidated ? QStringLiteral("  consolidada") : QString(), layouts));
    }
}
