// apuracao ecd: writes the SPED ECD file of a closing in the layout its period requires.
#include "closingstate.h"
#include "command.h"
#include "console.h"
#include "validation.h"

#include "closing/generation.h"

#include "db/connection.h"
#include "db/query.h"
#include "ecd/generator.h"
#include "ecd/layouts.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"
#include "sped/validate/validator.h"

#include <cstdio>
#include <optional>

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

// The header inputs of the older layouts' screens, as options: what each is called in
// messages and which layouts take it from the command line (the newer ones take purpose,
// hash, type and SCP code from the closing and have no institution nor decentralisation).
struct HeaderOption {
    const char* name;
    const char* what;
    bool institutionLayouts;  // also 1.00, not only 3.00 and 4.00
};
constexpr HeaderOption kHeaderOptions[] = {
    {"finalidade", "a finalidade da escrituração", false},
    {"hash", "o hash da escrituração substituída", false},
    {"tipo", "o indicador do tipo da ECD", false},
    {"scp", "o código da SCP", false},
    {"instituicao", "a instituição responsável pelo cadastro", true},
    {"descentralizacao", "o indicador de descentralização", true},
};

// A whole number from..to, or nullopt.
std::optional<int> numberIn(const QString& text, int from, int to)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= from && n <= to ? std::optional<int>(n) : std::nullopt;
}

// Reads the header options into the request; the reason on stderr and false when one
// is not valid.
bool readHeader(const apps::Options& o, ecd::ScreenHeader& header)
{
    if (o.has("finalidade")) {
        const auto n = numberIn(o.value("finalidade"), 0, 3);
        if (!n) {
            err(QStringLiteral("--finalidade espera 0 (original), 1 (substituta com NIRE), 2 (substituta sem NIRE) ou 3 "
                               "(substituta com troca de NIRE), não \"%1\".")
                    .arg(o.value("finalidade")));
            return false;
        }
        header.purpose = *n;
    }
    if (o.has("hash")) {
        // As on the screen: only a book that replaces another names the one it replaces.
        if (header.purpose == 0) {
            err(QStringLiteral("--hash só se informa com uma finalidade substituta (--finalidade 1, 2 ou 3)."));
            return false;
        }
        header.replacedHash = o.value("hash").trimmed();
    }
    if (o.has("tipo")) {
        const auto n = numberIn(o.value("tipo"), 0, 2);
        if (!n) {
            err(QStringLiteral("--tipo espera 0 (empresa não participante de SCP como sócio ostensivo), 1 (participante) "
                               "ou 2 (ECD da SCP), não \"%1\".")
                    .arg(o.value("tipo")));
            return false;
        }
        header.type = *n;
    }
    if (o.has("scp")) header.scpCode = o.value("scp").trimmed();
    if (o.has("instituicao")) {
        // The registry institution by its code, 01 to 04; the engine takes its item index.
        const auto n = numberIn(o.value("instituicao"), 1, 4);
        if (!n) {
            err(QStringLiteral("--instituicao espera o código da instituição responsável pelo cadastro: 1 (Banco Central), "
                               "2 (Susep), 3 (CVM) ou 4 (ANTT), não \"%1\".")
                    .arg(o.value("instituicao")));
            return false;
        }
        header.institution = *n - 1;
    }
    if (o.has("descentralizacao")) {
        const QString v = o.value("descentralizacao").trimmed().toLower();
        if (v != QLatin1String("matriz") && v != QLatin1String("filial")) {
            err(QStringLiteral("--descentralizacao espera matriz ou filial, não \"%1\".").arg(o.value("descentralizacao")));
            return false;
        }
        header.branchBookkeeping = v == QLatin1String("filial");
    }
    return true;
}

// False, with the reason on stderr, when a header option was given that the closing's
// layout does not take from the command line.
bool headerFitsLayout(const apps::Options& o, db::Connection& c, hostdb::Routines& routines, qint64 closingId)
{
    db::Query q(c, QStringLiteral("SELECT DATA_INICIAL FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"));
    q.bind(QStringLiteral("id"), closingId);
    const QDate start = db::toDate(q.scalar());
    const QString version = start.isValid() ? routines.BuscaVersaoECD(start) : QString();
    const ecd::LayoutTraits* layout = ecd::layoutFor(version);
    // A layout the engine does not write is refused by the engine with its own message.
    if (!layout) return true;
    for (const HeaderOption& h : kHeaderOptions) {
        if (!o.has(QLatin1String(h.name))) continue;
        const bool takes = layout->inputs == ecd::ScreenInputs::Screen
                           || (layout->inputs == ecd::ScreenInputs::Institution && h.institutionLayouts);
        if (takes) continue;
        const bool fromClosing = layout->inputs == ecd::ScreenInputs::Closing && !h.institutionLayouts;
        err(QStringLiteral("--%1: o leiaute %2 da ECD, que vale para o período iniciado em %3, não tem %4%5.")
                .arg(QLatin1String(h.name), layout->version, start.toString(QStringLiteral("dd/MM/yyyy")),
                     QString::fromUtf8(h.what),
                     fromClosing ? QStringLiteral(" a informar aqui: vem da apuração contábil") : QString()));
        return false;
    }
    return true;
}

int ecdMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "closing", "out", "ordem", "livros", "filiais", "finalidade", "hash", "tipo", "scp",
                                 "instituicao", "descentralizacao"},
                          {"no-check", "draft", "store"});
    if (const QString p = o.problem({"db", "closing", "out", "ordem"}); !p.isEmpty()) return apps::Command::wrongUse(p);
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
    if (!readHeader(o, request.header)) return 2;
    auto connection = hostdb::openHostDatabase(o.value("db"));
    hostdb::LocalRoutines routines(*connection);
    if (const int refused = apps::checkClosingForRun(*connection, routines, request.closingId, request.path,
                                                     o.has("draft"), o.has("store"));
        refused >= 0)
        return refused;
    if (!headerFitsLayout(o, *connection, routines, request.closingId)) return 2;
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
                        "[--filiais 0,3,...] [--no-check] [--draft] [--store]\n"
                        "  leiautes 3.00 e 4.00: [--finalidade 0-3] [--hash TEXTO] [--tipo 0-2] [--scp CODIGO]\n"
                        "  leiautes 1.00, 3.00 e 4.00: [--instituicao 1-4] [--descentralizacao matriz|filial]",
                        &ecdMain);

} // namespace
