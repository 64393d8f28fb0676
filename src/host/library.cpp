#include "library.h"

#include "datamodule.h"
#include "db/query.h"
#include "erro.h"
#include "framework/components.h"
#include "framework/pesquisaglobal5.h"
#include "framework/prompter.h"
#include "framework/services.h"
#include "utilities.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

namespace host {

PluginApplication* Application = nullptr;

namespace {

constexpr const char* kClockMessage = "Data/hora do servidor é muito diferente do computador local.";

// Ends a local event loop when the watched window is hidden or destroyed.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* w, QEventLoop& loop) : m_loop(loop)
    {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

void runModal(QWidget* screen)
{
    if (auto* dialog = qobject_cast<QDialog*>(screen)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(screen);
    screen->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(screen, loop);
    screen->show();
    if (guard && screen->isVisible()) loop.exec(QEventLoop::DialogExec);
}

} // namespace

PluginApplication::PluginApplication(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Application_Apuracao"));
}

PluginApplication::~PluginApplication() { closeScreens(); }

void PluginApplication::adoptScreen(QWidget* screen)
{
    screen->setAttribute(Qt::WA_DeleteOnClose, true);
    m_screens.append(screen);
}

QList<QWidget*> PluginApplication::openScreens() const
{
    QList<QWidget*> out;
    for (const auto& s : m_screens)
        if (s) out << s.data();
    return out;
}

void PluginApplication::closeScreens()
{
    const QList<QPointer<QWidget>> screens = std::exchange(m_screens, {});
    for (const auto& s : screens)
        delete s.data();
}

void loadLibrary(const QString& hostProgramDir)
{
    if (Application) return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw korvo::Error(QStringLiteral("O módulo precisa da aplicação gráfica do sistema."));
    Application = new PluginApplication(QCoreApplication::instance());
    framework::F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5;
    F_Erro = new TF_Erro;
    DataModule_Library = new TDataModule_Library(Application, hostProgramDir);

    // What the screens of the framework ask of the boundary.
    framework::Services services;
    services.dataBase = [] () -> db::Connection& { return dataBase(); };
    services.logotipoEmpresa = [] { return LogotipoEmpresa(); };
    services.idiomaAtivo = [] {
        return DataModule_Library ? DataModule_Library->siLangDispatcher_Main()->activeLanguage() : 1;
    };
    services.registroAlterado = [](const db::Dataset& d) { return RegistroAlterado(&d); };
    framework::installServices(services);
    // The screens' datasets close before the connection they ran on goes (DBSync).
    QObject::connect(DataModule_Library->Database1(), &Database::closingDatasets, Application,
                     [] { framework::closeSharedDatasets(); });
}

bool libraryLoaded() { return Application != nullptr; }

void unloadLibrary()
{
    if (!Application) return;
    Application->closeScreens();
    framework::installErrorHandler({});
    framework::resetServices();
    // Each variable is cleared before its object is freed.
    delete std::exchange(framework::F_PesquisaGlobal5, nullptr);
    delete std::exchange(F_Erro, nullptr);
    delete std::exchange(DataModule_Library, nullptr);
    delete std::exchange(Application, nullptr);
}

QStringList LeParametrosSessao(db::Connection& connection)
{
    // SUBSTR rather than LIKE: the prefix is matched literally and with its case on
    // every engine. Rows without n_value come last, as the host's database sorts them.
    db::Query q(connection, QStringList{
                                QStringLiteral("SELECT name, c_value FROM korvo.korvo_session"),
                                QStringLiteral(" WHERE SUBSTR(name, 1, 5) = '*BDE*'"),
                                QStringLiteral(" ORDER BY CASE WHEN n_value IS NULL THEN 1 ELSE 0 END, n_value, name"),
                            });
    q.open();
    QStringList lines;
    while (q.next()) {
        QString name = q.text(0);
        name.remove(QStringLiteral("*BDE*"));
        lines << name + u'=' + q.text(1);
    }
    q.close();
    db::Query del(connection, QStringLiteral("DELETE FROM korvo.korvo_session WHERE SUBSTR(name, 1, 5) = '*BDE*'"));
    del.exec();
    return lines;
}

int languageParameter(const QString& value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok ? n : 1;
}

void synchronize(const QString& qtConnectionName, QWidget* ownerWindow)
{
    loadLibrary();
    Database* db = DataModule_Library->Database1();
    // 1. The owner of the plug-in's windows.
    Application->setOwnerWindow(ownerWindow);
    // 2. Unhandled errors go to F_Erro from now on.
    framework::installErrorHandler([](const std::exception& e) {
        if (F_Erro) F_Erro->Translate(e);
    });
    // 3. A second DBSync starts clean.
    db->close();
    // 4. Adopt the host's connection (no after-login step).
    db->adoptHandle(qtConnectionName);
    // 5. The host's parameters.
    const QStringList params = LeParametrosSessao(db->connection());
    // 6. The list changes only without a connection.
    db->releaseHandle();
    db->setParams(params);
    db->adoptHandle(qtConnectionName);
    // 7. Language.
    DataModule_Library->siLangDispatcher_Main()->setActiveLanguage(
        languageParameter(db->param(QStringLiteral("LANGUAGE"))));
}

Clocks Clocks::system()
{
    return {[] { return DataServidor(); }, [] { return QDateTime::currentDateTime(); }};
}

bool clocksDisagree(const QDateTime& server, const QDateTime& local)
{
    // Both clocks are wall-clock times without a zone: compare them as written, in
    // whole seconds. The server gives whole seconds (truncated), so the local clock is
    // truncated as well: an offset of exactly three hours then compares as exactly three
    // hours, whatever the milliseconds were when each clock was read.
    const auto wholeSeconds = [](const QDateTime& t) {
        const QTime time = t.time();
        return QDateTime(t.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
    };
    const QDateTime s = wholeSeconds(server);
    const QDateTime l = wholeSeconds(local);
    constexpr qint64 threeHours = 3LL * 3600 * 1000;
    const qint64 diff = l.msecsTo(s);
    return diff > threeHours || diff < -threeHours;
}

bool ExibeTela(QWidget* screen, bool modal, const Clocks& clocks)
{
    if (!screen) return false;
    QPointer<QWidget> guard(screen);
    bool shown = false;
    try {
        const QDateTime server = clocks.server();
        const QDateTime local = clocks.local();
        if (!modal) {
            if (Application) Application->adoptScreen(screen);
            screen->show();
            return true;
        }
        if (clocksDisagree(server, local)) {
            framework::Prompter::current().message(Application ? Application->ownerWindow() : nullptr,
                                                   QString::fromUtf8(kClockMessage), framework::Icon::Warning,
                                                   framework::Ok);
        } else {
            shown = true;
            runModal(screen);
        }
    } catch (...) {
        delete guard.data();
        throw;
    }
    delete guard.data();
    return shown;
}

} // namespace host
