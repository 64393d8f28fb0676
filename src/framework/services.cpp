#include "services.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "prompter.h"
#include "routines.h"

#include "hostdb/routines.h"

#include <map>
#include <memory>

namespace framework {

namespace {

Services& installed()
{
    static Services s;
    return s;
}

std::function<void(const std::exception&)>& errorHandler()
{
    static std::function<void(const std::exception&)> h;
    return h;
}

} // namespace

void installServices(const Services& services)
{
    Services& s = installed();
    if (services.dataBase) s.dataBase = services.dataBase;
    if (services.logotipoEmpresa) s.logotipoEmpresa = services.logotipoEmpresa;
    if (services.idiomaAtivo) s.idiomaAtivo = services.idiomaAtivo;
    if (services.registroAlterado) s.registroAlterado = services.registroAlterado;
}

void resetServices()
{
    installed() = Services{};
    installRoutines({});
}

db::Connection& dataBase()
{
    if (installed().dataBase) return installed().dataBase();
    if (db::Connection* c = db::Connection::byAlias(QStringLiteral("Data_Base"))) return *c;
    throw korvo::Error(QStringLiteral("Não há conexão com o banco de dados."));
}

std::optional<QImage> logotipoEmpresa()
{
    if (!installed().logotipoEmpresa) return std::nullopt;
    try {
        return installed().logotipoEmpresa();
    } catch (...) {
        return std::nullopt;  // a report prints without a logo rather than not at all
    }
}

int idiomaAtivo()
{
    const int idioma = installed().idiomaAtivo ? installed().idiomaAtivo() : Portugues;
    return idioma == Espanhol || idioma == Ingles ? idioma : Portugues;
}

bool registroAlterado(const db::Dataset& dataset)
{
    if (installed().registroAlterado) return installed().registroAlterado(dataset);
    return dataset.isActive() && dataset.isEditing() && dataset.isModified();
}

namespace {
RoutinesProvider& routinesProvider()
{
    static RoutinesProvider p;
    return p;
}
} // namespace

void installRoutines(RoutinesProvider provider) { routinesProvider() = std::move(provider); }

hostdb::Routines& routines(db::Connection& connection)
{
    if (routinesProvider()) return routinesProvider()(connection);
    // One stand-in per connection; it holds no state of its own (the session's state is
    // in the connection), so one made for an address that a later connection reuses
    // serves that connection as well.
    static std::map<const db::Connection*, std::unique_ptr<hostdb::LocalRoutines>> local;
    auto& r = local[&connection];
    if (!r) r = std::make_unique<hostdb::LocalRoutines>(connection);
    return *r;
}

hostdb::Routines& routines() { return routines(dataBase()); }

QString errorText(const std::exception& error)
{
    if (const auto* k = dynamic_cast<const korvo::Error*>(&error)) return k->message();
    return QString::fromUtf8(error.what());
}

void installErrorHandler(std::function<void(const std::exception&)> handler) { errorHandler() = std::move(handler); }

void handleError(const std::exception& error)
{
    if (dynamic_cast<const korvo::SilentAbort*>(&error)) return;
    if (errorHandler()) {
        try {
            errorHandler()(error);
            return;
        } catch (...) {
            // The handler failed (its own query, for instance): the user still sees
            // the original message below.
        }
    }
    Prompter::current().error(nullptr, errorText(error));
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        handleError(e);
    } catch (...) {
        handleError(korvo::Error(QStringLiteral("Erro desconhecido.")));
    }
}

} // namespace framework
