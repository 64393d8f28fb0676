// apuracao check FILE [--kind ecd|ecf] [--json]: checks a SPED ECD or ECF file (ours or
// another system's) against its layout. Exit status 0 without errors, 1 with errors,
// 2 when the file cannot be read.
#include "command.h"
#include "validation.h"

#include "sped/validate/validator.h"

#include <cstdio>

namespace {

constexpr const char* kUsage = "apuracao check ARQUIVO [--kind ecd|ecf] [--json] [--max N]";

int checkMain(const QStringList& args)
{
    if (args.isEmpty() || args.first().startsWith(u"--")) {
        std::fprintf(stderr, "uso: %s\n", kUsage);
        return 2;
    }
    const apps::Options o(args.mid(1), {"kind", "max"}, {"json"});
    sped::validate::Options options;
    bool ok = o.ok();
    if (o.has("kind")) {
        const QString kind = o.value("kind").toLower();
        if (kind == u"ecd") options.kind = sped::validate::Kind::Ecd;
        else if (kind == u"ecf") options.kind = sped::validate::Kind::Ecf;
        else ok = false;
    }
    if (o.has("max")) options.limit = o.value("max").toInt(&ok);
    if (!ok || options.limit < 0) {
        if (!o.ok()) std::fprintf(stderr, "%s\n", o.error().toLocal8Bit().constData());
        std::fprintf(stderr, "uso: %s\n", kUsage);
        return 2;
    }
    const sped::validate::Report report = sped::validate::checkFile(args.first(), options);
    if (o.has("json")) std::fwrite(report.toJson().constData(), 1, size_t(report.toJson().size()), stdout);
    else apps::printReport(report);
    return report.exitCode();
}

const apps::Command reg("check", kUsage, &checkMain);

} // namespace
