// apuracao closings --db PASTA: the closed closings of a host database, under a header
// line naming the columns, one per line: id, company, bookkeeping form, start and end
// dates, assessment (A annual, T quarterly). Columns are separated by blanks, none holds
// one and an empty one shows "-", so a script reads the rows after the first line word
// by word.
#include "command.h"

#include "db/query.h"
#include "hostdb/hostdatabase.h"

#include <cstdio>

namespace {

int closingsMain(const QStringList& args)
{
    const apps::Options o(args, {"db"}, {});
    if (const QString p = o.problem({"db"}); !p.isEmpty()) return apps::Command::wrongUse(p);
    auto c = hostdb::openHostDatabase(o.value("db"));
    db::Query q(*c, QStringList{
        "SELECT A.ID_APURACAO_CONTABIL, A.CODIGO_EMPRESA, E.FORMA_ESCRITURACAO_SPED, A.DATA_INICIAL,",
        "       A.DATA_FINAL, A.ECF_FORMA_APURACAO",
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        "  JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = A.CODIGO_EMPRESA",
        " WHERE A.DATA_FECHAMENTO IS NOT NULL",
        " ORDER BY A.CODIGO_EMPRESA, A.DATA_INICIAL, A.ID_APURACAO_CONTABIL"});
    q.open();
    std::printf("%-8s %-7s %-5s %-10s %-10s %s\n", "APURACAO", "EMPRESA", "FORMA", "INICIO", "FIM", "PERIODICIDADE");
    const auto palavra = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("-") : t.trimmed(); };
    while (q.next())
        std::printf("%-8lld %-7lld %-5s %-10s %-10s %s\n", q.integer(0), q.integer(1), qPrintable(palavra(q.text(2))),
                    qPrintable(q.date(3).toString(Qt::ISODate)), qPrintable(q.date(4).toString(Qt::ISODate)),
                    qPrintable(palavra(q.text(5))));
    return 0;
}

const apps::Command reg("closings", "apuracao closings --db PASTA|postgresql://...", &closingsMain);

} // namespace
