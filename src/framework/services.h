#pragma once
// What the screens of the framework need from the plug-in boundary (host/), and where
// their unhandled errors go.
//
// The framework sits below host/: host/ creates the shared dialogs and installs its own
// services when the library loads (the shared connection "Data_Base" that may log in by
// itself, the company's logo, the active language of the string tables, the host's
// test for unsaved changes). Without them the screens still work: the connection comes
// from the alias registry, reports print without a logo, texts are Portuguese and a
// record counts as changed when something was typed into it.
//
// Errors: every event handler of a screen runs through guarded(); whatever it throws
// goes to the installed error handler (the error dialog F_Erro once DBSync ran), a
// silent abort is dropped, and Qt's event loop never sees an exception.
#include <QImage>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace db {
class Connection;
class Dataset;
}

namespace framework {

// Languages of the string tables.
enum Idioma { Portugues = 1, Espanhol = 2, Ingles = 3 };

struct Services {
    // The shared connection (alias "Data_Base").
    std::function<db::Connection&()> dataBase;
    // The current company's logo; none when it has no picture.
    std::function<std::optional<QImage>()> logotipoEmpresa;
    // 1 Portuguese, 2 Spanish, 3 English.
    std::function<int()> idiomaAtivo;
    // True when the current record of a dataset holds unsaved changes.
    std::function<bool(const db::Dataset&)> registroAlterado;
};

// Installs the boundary's services; members left empty keep the framework's own.
void installServices(const Services& services);
// Back to the framework's own services (tests).
void resetServices();

// The services in use, each with its fallback.
db::Connection& dataBase();  // throws korvo::Error when there is no connection
std::optional<QImage> logotipoEmpresa();  // never throws
int idiomaAtivo();
bool registroAlterado(const db::Dataset& dataset);

// Where unhandled errors go (a null handler restores the plain message box).
void installErrorHandler(std::function<void(const std::exception&)> handler);
// Sends an error to the handler; a silent abort is dropped. A failure of the handler
// itself shows the original message in a plain message box: never nothing.
void handleError(const std::exception& error);
// Runs an event handler and sends whatever it throws to handleError.
void guarded(const std::function<void()>& handler);

// The text of an error for a user: korvo::Error's message, else what().
QString errorText(const std::exception& error);

} // namespace framework
