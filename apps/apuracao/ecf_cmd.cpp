// apuracao ecf: writes the SPED ECF file of a closing in the layout its period requires.
#include "closingstate.h"
#include "command.h"
#include "console.h"
#include "validation.h"

#include "closing/generation.h"

#include "db/connection.h"
#include "ecf/layout.h"
#include "ecf/worker.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"
#include "sped/closing.h"

#include <cstdio>
#include <optional>

namespace {

using apps::err;

// With --store the finished file is stored with the closing and the generation stamped,
// when the worker asks for it, as the closing screen does.
class EcfConsole final : public apps::Console, public ecf::ClosingScreen {
public:
    EcfConsole(db::Connection& c, qint64 closingId, const QString& path, bool store)
        : m_c(c), m_id(closingId), m_path(path), m_store(store) {}
    void mostraMensagem(bool, const QString&) override {}
    void GravaArquivoECF() override
    {
        if (!m_store) return;
        closing::guardaGeracao(m_c, m_id, closing::Sped::ECF, m_path);
        std::printf("guardado com a apuração contábil %lld\n", static_cast<long long>(m_id));
    }
    void informacao(const QString&, const QString& texto) override { err(texto); }
    // The command prints the check itself, on standard output.
    void mostraValidacao(const sped::validate::Report&) override {}

private:
    db::Connection& m_c;
    qint64 m_id;
    QString m_path;
    bool m_store;
};

int ecfMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "closing", "out"}, {"no-check", "draft", "store"});
    if (const QString p = o.problem({"db", "closing", "out"}); !p.isEmpty()) return apps::Command::wrongUse(p);
    bool ok = false;
    const qint64 closingId = o.value("closing").toLongLong(&ok);
    if (!ok || closingId <= 0) {
        err(QStringLiteral("--closing espera o número da apuração contábil, não \"%1\".").arg(o.value("closing")));
        return 2;
    }
    auto connection = hostdb::openHostDatabase(o.value("db"));
    hostdb::LocalRoutines routines(*connection);
    // A period without an ECF layout is refused first: not even a draft can be written.
    if (!apps::closingExists(*connection, closingId)) return 1;
    const std::optional<sped::Closing> row = sped::Closing::read(*connection, closingId);
    const closing::LeiauteEcf layout = closing::leiauteEcf(
        routines, row ? row->start() : QDate(), row ? int(row->value("ECF_SIT_ESPECIAL").toLongLong()) : 0);
    if (!layout.recusa.isEmpty()) {
        err(layout.recusa);
        return 2;
    }
    if (const int refused = apps::checkClosingForRun(*connection, routines, closingId, o.value("out"), o.has("draft"),
                                                     o.has("store"));
        refused >= 0)
        return refused;
    const QString& version = layout.versao;
    EcfConsole console(*connection, closingId, o.value("out"), o.has("store"));
    auto worker = ecf::workerFor(version, *connection, &console);
    if (!worker) {
        err(QStringLiteral("O leiaute %1 do SPED ECF, que o período da apuração contábil %2 exige, ainda não é gerado por este sistema.")
                .arg(version.isEmpty() ? QStringLiteral("(nenhum)") : version)
                .arg(closingId));
        return 1;
    }
    err(QStringLiteral("SPED ECF, leiaute %1, apuração contábil %2").arg(version).arg(closingId));
    worker->setProgress(&console);
    worker->setCheck(!o.has("no-check"));
    worker->GerarArquivoECF(o.value("out"), row ? row->company() : 0, closingId);

    const ecf::Result& s = worker->result();
    std::printf("%s\n", qPrintable(s.path));
    for (const auto& [block, n] : s.blockLines) std::printf("bloco %c: %d linhas\n", block, n);
    std::printf("total: %lld linhas, %lld bytes\n", static_cast<long long>(s.lines), static_cast<long long>(s.bytes));
    if (o.has("no-check")) return 0;
    return apps::reportGenerated(worker->validation());
}

const apps::Command reg("ecf", "apuracao ecf --db PASTA|postgresql://... --closing ID --out ARQUIVO [--no-check] [--draft] [--store]", &ecfMain);

} // namespace
