// apuracao books --db PASTA --closing ID [--recalculate]: the rows of the tax books of
// a closing (LALUR, LACS, L210), one per line: book, period start and end, line code,
// line kind and value ("-" when empty), in a stable order, so that two closings or two
// runs compare with diff. --recalculate first prepares the books as entering them on
// the closing screen does (the host inserts the missing rows) and recalculates every
// period of the three books, in one transaction; a closed closing is refused.
#include "command.h"

#include "db/connection.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"
#include "taxbooks/books.h"
#include "taxbooks/totals.h"

#include <cstdio>

namespace {

using apps::err;

int booksMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "closing"}, {"recalculate"});
    if (const QString p = o.problem({"db", "closing"}); !p.isEmpty()) return apps::Command::wrongUse(p);
    bool ok = false;
    const qint64 closingId = o.value("closing").toLongLong(&ok);
    if (!ok || closingId <= 0) {
        err(QStringLiteral("--closing espera o número da apuração contábil, não \"%1\".").arg(o.value("closing")));
        return 2;
    }
    auto connection = hostdb::openHostDatabase(o.value("db"));
    taxbooks::readClosing(*connection, closingId);  // an unknown closing is an error before anything
    if (o.has("recalculate")) {
        hostdb::LocalRoutines routines(*connection);
        const taxbooks::RecalculationReport r = taxbooks::prepareAndRecalculate(*connection, routines, closingId);
        err(QStringLiteral("%1 períodos recalculados, %2 linhas alteradas").arg(r.periods).arg(r.linesWritten));
    }
    for (const taxbooks::BookRow& r : taxbooks::readBookRows(*connection, closingId))
        std::printf("%s %s %s %s %s %s\n", qPrintable(taxbooks::tables(r.book).name),
                    qPrintable(r.period.start.toString(Qt::ISODate)), qPrintable(r.period.end.toString(Qt::ISODate)),
                    qPrintable(r.codigo), qPrintable(r.kind.isEmpty() ? QStringLiteral("-") : r.kind),
                    qPrintable(r.valor ? r.valor->format(u'.', 2) : QStringLiteral("-")));
    return 0;
}

const apps::Command reg("books", "apuracao books --db PASTA|postgresql://... --closing ID [--recalculate]", &booksMain);

} // namespace
