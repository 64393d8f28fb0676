// korvo-host describe --db PASTA: says what a host database holds.
#include "command.h"
#include "summary_print.h"

#include "hostdb/hostdatabase.h"
#include "hostdb/summary.h"

#include <QLocale>
#include <cstdio>

namespace {

int describeMain(const QStringList& args)
{
    const apps::Options o(args, {"db"}, {});
    if (const QString p = o.problem({"db"}); !p.isEmpty()) return apps::Command::wrongUse(p);
    auto c = hostdb::openHostDatabase(o.value("db"));
    const hostdb::GeneratedSummary s = hostdb::summarize(*c);
    std::printf("Banco %s:\n", qPrintable(c->target()));
    printSummary(s);
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    std::printf("Total: %s lançamentos, %s partidas, %s saldos diários.\n", qPrintable(br.toString(s.entries)),
                qPrintable(br.toString(s.items)), qPrintable(br.toString(s.dailyTotals)));
    return 0;
}

const apps::Command reg("describe", "korvo-host describe --db PASTA|postgresql://...", &describeMain);

} // namespace
