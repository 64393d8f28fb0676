// apuracao export: writes the ECD or ECF file stored with a closing, byte for byte, as
// the button "Exportar" of the closing screen does.
#include "closingstate.h"
#include "command.h"

#include "closing/closingrules.h"
#include "closing/generation.h"
#include "db/connection.h"
#include "db/query.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"

#include <cstdio>

namespace {

constexpr const char* kUsage = "apuracao export --db PASTA|postgresql://... --closing ID --ecd|--ecf --out ARQUIVO";

using apps::err;

int exportMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "closing", "out"}, {"ecd", "ecf"});
    QString problema = o.problem({"db", "closing", "out"});
    if (problema.isEmpty() && o.has("ecd") == o.has("ecf")) problema = QStringLiteral("escolha --ecd ou --ecf");
    if (!problema.isEmpty()) return apps::Command::wrongUse(problema);
    bool ok = false;
    const qint64 id = o.value("closing").toLongLong(&ok);
    if (!ok || id <= 0) {
        err(QStringLiteral("--closing espera o número da apuração contábil, não \"%1\".").arg(o.value("closing")));
        return 2;
    }
    const QString out = o.value("out").trimmed();
    if (out.isEmpty()) {
        err(closing::mensagemSemCaminho());
        return 2;
    }
    const closing::Sped sped = o.has("ecd") ? closing::Sped::ECD : closing::Sped::ECF;
    auto c = hostdb::openHostDatabase(o.value("db"));
    hostdb::LocalRoutines routines(*c);
    if (!apps::closingExists(*c, id)) return 1;
    if (!closing::ClosingRules(*c, routines).ApuracaoFechada(id)) {
        err(closing::mensagemExportacaoAberta(sped));
        return 1;
    }
    if (!closing::exportaArquivo(*c, id, sped, out)) {
        err(closing::mensagemSemArquivo(sped));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}

const apps::Command reg("export", kUsage, &exportMain);

} // namespace
