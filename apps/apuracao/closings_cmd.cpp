// apuracao closings --db PASTA: the closed closings of a host database, one per line:
// id, company, bookkeeping form, start and end dates, assessment (A annual, T quarterly).
#include "command.h"

#include "db/query.h"
#include "hostdb/hostdatabase.h"

#include <cstdio>

namespace {

int closingsMain(const QStringList& args)
{
    const apps::Options o(args, {"db"}, {});
    if (!o.ok() || !o.has("db")) return apps::Command::wrongUse(o.ok() ? QStringLiteral("falta --db") : o.error());
    auto c = hostdb::openHostDatabase(o.value("db"));
    db::Query q(*c, QStringList{
        "SELECT A.ID_APURACAO_CONTABIL, A.CODIGO_EMPRESA, E.FORMA_ESCRITURACAO_SPED, A.DATA_INICIAL,",
        "       A.DATA_FINAL, A.ECF_FORMA_APURACAO",
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        "  JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = A.CODIGO_EMPRESA",
        " WHERE A.DATA_FECHAMENTO IS NOT NULL",
        " ORDER BY A.CODIGO_EMPRESA, A.DATA_INICIAL, A.ID_APURACAO_CONTABIL"});
    q.open();
    while (q.next())
        std::printf("%lld %lld %s %s %s %s\n", q.integer(0), q.integer(1), qPrintable(q.text(2)),
                    qPrintable(q.date(3).toString(Qt::ISODate)), qPrintable(q.date(4).toString(Qt::ISODate)),
                    qPrintable(q.text(5)));
    return 0;
}

const apps::Command reg("closings", "apuracao closings --db PASTA|postgresql://...", &closingsMain);

} // namespace
