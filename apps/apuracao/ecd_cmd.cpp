// apuracao ecd: writes the SPED ECD file of a closing in the layout its period requires.
#include "closingstate.h"
#include "command.h"
#include "console.h"
#include "validation.h"

#include "closing/generation.h"

#include "db/connection.h"
#include "ecd/generator.h"
#include "hostdb/routines.h"
#include "sped/validate/validator.h"

#include <cstdio>

namespace {

using apps::err;

// "1,2,3" -> numbers; false on anything else.
bool numbers(const QString& text, QList<int>& out)
{
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok) return false;
        out << n;
    }
    return true;
}

int ecdMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "closing", "out", "ordem", "livros", "filiais"}, {"no-check", "draft", "store"});
    if (!o.ok() || !o.has("db") || !o.has("closing") || !o.has("out") || !o.has("ordem"))
        return apps::Command::wrongUse(o.ok() ? QString() : o.error());
    bool ok = false;
    ecd::Request request;
    request.closingId = o.value("closing").toLongLong(&ok);
    if (!ok || request.closingId <= 0) {
        err(QStringLiteral("--closing espera o número da apuração contábil, não \"%1\".").arg(o.value("closing")));
        return 2;
    }
    request.order = o.value("ordem");
    request.path = o.value("out");
    if (o.has("livros") && !numbers(o.value("livros"), request.books)) {
        err(QStringLiteral("--livros espera números de 1 a 12 separados por vírgula, não \"%1\".").arg(o.value("livros")));
        return 2;
    }
    // Branch codes as the branch memo holds them, one per line.
    if (o.has("filiais")) request.branchCodes = o.value("filiais").split(u',', Qt::SkipEmptyParts);
    auto connection = db::Connection::open(o.value("db"));
    hostdb::LocalRoutines routines(*connection);
    if (const int refused = apps::checkClosingForRun(*connection, routines, request.closingId, request.path,
                                                     o.has("draft"), o.has("store"));
        refused >= 0)
        return refused;
    apps::Console console;
    err(QStringLiteral("SPED ECD, apuração contábil %1").arg(request.closingId));
    const ecd::Result r = ecd::Generator(*connection, routines, &console).run(request);
    std::printf("%s\n", qPrintable(r.path));
    std::printf("leiaute %s\n", qPrintable(r.layout));
    for (const auto& [block, n] : r.blockLines) std::printf("bloco %c: %d linhas\n", block, n);
    std::printf("total: %lld linhas\n", static_cast<long long>(r.lines));
    // Stored as the closing screen stores it: a file with errors too, the accountant decides.
    if (o.has("store")) {
        closing::guardaGeracao(*connection, request.closingId, closing::Sped::ECD, r.path);
        std::printf("guardado com a apuração contábil %lld\n", static_cast<long long>(request.closingId));
    }
    return o.has("no-check") ? 0 : apps::checkGenerated(r.path);
}

const apps::Command reg("ecd",
                        "apuracao ecd --db PASTA|postgresql://... --closing ID --out ARQUIVO --ordem N [--livros 1,2,...] "
                        "[--filiais 0,3,...] [--no-check] [--draft] [--store]",
                        &ecdMain);

} // namespace
