#pragma once
// The life of the plug-in library inside the host process: the shared objects created
// when the library loads, the hand-over of the host's connection (DBSync), the opening
// of screens (ExibeTela) and the release of everything before unloading (LibExit).
//
// Shared objects, created in this order and freed in this order by LibExit:
// framework::F_PesquisaGlobal5, F_Erro, DataModule_Library. Creating them opens no query.
// Screens opened without a modal loop belong to the plug-in's application object and
// are closed by LibExit, so that no window of the library outlives its code.
//
// Everything runs on the host's user-interface thread.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

namespace db { class Connection; }

namespace host {

// The plug-in's application object: owner of the shared data module and of the screens
// left open, and keeper of the host's main window (the owner of the plug-in's windows).
class PluginApplication : public QObject {
    Q_OBJECT
public:
    explicit PluginApplication(QObject* parent = nullptr);
    ~PluginApplication() override;

    QWidget* ownerWindow() const { return m_owner; }
    void setOwnerWindow(QWidget* w) { m_owner = w; }
    // A screen shown without a modal loop; freed when closed or by LibExit.
    void adoptScreen(QWidget* screen);
    QList<QWidget*> openScreens() const;
    void closeScreens();

private:
    QPointer<QWidget> m_owner;
    QList<QPointer<QWidget>> m_screens;
};

extern PluginApplication* Application;

// Loading: creates the shared objects (needs the host's QApplication). Does nothing when
// they exist. hostProgramDir is where the toolkit's translation file is looked for
// (default: the folder of the host program).
void loadLibrary(const QString& hostProgramDir = {});
bool libraryLoaded();
// LibExit: frees the shared objects and every screen still open.
void unloadLibrary();

// DBSync: adopts the host's connection (by its Qt connection name), reads and consumes
// the "*BDE*" session rows as Database1's parameter list and selects the language.
void synchronize(const QString& qtConnectionName, QWidget* ownerWindow);

// The host's connection parameters: the rows of korvo.korvo_session whose name begins
// with "*BDE*", in n_value order, as lines NAME=VALUE (every "*BDE*" removed from the
// name). The rows are deleted.
QStringList LeParametrosSessao(db::Connection& connection);

// "LANGUAGE" of a parameter list as a language number: 1 when absent or not a number.
int languageParameter(const QString& value);

// The two clocks of the opening check; tests put their own.
struct Clocks {
    std::function<QDateTime()> server;
    std::function<QDateTime()> local;
    static Clocks system();
};

// Shows a freshly created screen. Modal: refuses with a warning when the server's clock
// is more than three hours from the local one (exactly three hours passes), otherwise
// shows it and waits until it is closed; in both cases the screen is destroyed before
// returning. Non-modal: shows it and returns at once. Returns whether it was shown.
bool ExibeTela(QWidget* screen, bool modal, const Clocks& clocks = Clocks::system());

// True when the two clocks differ by more than three hours either way, compared in
// whole seconds.
bool clocksDisagree(const QDateTime& server, const QDateTime& local);

} // namespace host
