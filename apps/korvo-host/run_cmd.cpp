// korvo-host run: the host program's window. It opens the host database, writes the
// connection parameters for the plug-in as "*BDE*" session rows, loads libapuracao.so
// the way the ERP does (QLibrary), hands over its connection with DBSync, opens the
// plug-in's screens from its menu and calls LibExit before unloading the library.
//
// Before it opens a screen of the plug-in, the host makes the screen's program the
// session's current program (APURACAO or HISTORICO), so that the rights the host
// database withdraws for that program (KORVO.DIREITO_PROGRAMA) reach the screen.
//
// The session values (user, language, company) come from the host's own settings
// (~/.config/korvo/korvo-host.conf, group [session]) unless given as options. The
// PostgreSQL password is never an argument: libpq takes it from PGPASSWORD or ~/.pgpass.
#include "command.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "host/pluginapi.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "korvo_plugin_path.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

void err(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

struct SessionValues {
    QString user;
    int language = 1;
    qint64 company = 1;
};

QString hostSettingsFile()
{
    const QString explicitFile = qEnvironmentVariable("KORVO_HOST_CONFIG");
    if (!explicitFile.isEmpty()) return explicitFile;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvo/korvo-host.conf");
}

// The plug-in library: --library, then beside this program, then where the build put it.
// (Not "--plugin": QApplication takes that option for itself.)
QString pluginPath(const QString& option)
{
    if (!option.isEmpty()) return option;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libapuracao.so"));
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral(KORVO_PLUGIN_PATH);
}

// The rows the plug-in reads as its connection parameters, in this order.
void writeSessionRows(db::Connection& c, const QString& target, const SessionValues& s)
{
    db::Transaction t(c);
    db::Query del(c, QStringLiteral("DELETE FROM korvo.korvo_session WHERE SUBSTR(name, 1, 5) = '*BDE*'"));
    del.exec();
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("SERVER NAME"), target},
        {QStringLiteral("USER NAME"), s.user},
        {QStringLiteral("LANGUAGE"), QString::number(s.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(s.company)},
    };
    db::Query ins(c, QStringLiteral("INSERT INTO korvo.korvo_session (name, c_value, n_value) VALUES (:name, :valor, :ordem)"));
    int order = 0;
    for (const auto& [name, value] : rows) {
        ins.bind(QStringLiteral("name"), QStringLiteral("*BDE*") + name);
        ins.bind(QStringLiteral("valor"), value);
        ins.bind(QStringLiteral("ordem"), ++order);
        ins.exec();
    }
    t.commit();
}

// A screen of the plug-in as the host's menu knows it: its entry point and the program
// whose rights apply to it.
struct PluginScreen {
    KorvoScreenFn open;
    const char* program;
};

class HostWindow : public QMainWindow {
public:
    HostWindow(db::Connection& connection, PluginScreen apuracao, PluginScreen historico, bool listWindows)
        : m_connection(connection), m_apuracao(apuracao), m_historico(historico), m_listWindows(listWindows)
    {
        const QString target = connection.target();
        setObjectName(QStringLiteral("HostMainWindow"));
        setWindowTitle(QStringLiteral("Korvo ERP — %1").arg(target));
        resize(900, 600);
        QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
        QAction* quit = file->addAction(QStringLiteral("&Sair"));
        quit->setObjectName(QStringLiteral("Sair1"));
        connect(quit, &QAction::triggered, this, &QWidget::close);

        QMenu* accounting = menuBar()->addMenu(QStringLiteral("&Contabilidade"));
        addEntry(accounting, QStringLiteral("ApuracaoContabil1"), QStringLiteral("&Apuração Contábil"), m_apuracao, 1);
        addEntry(accounting, QStringLiteral("ApuracaoContabilNaoModal1"), QStringLiteral("Apuração Contábil (não modal)"),
                 m_apuracao, 0);
        accounting->addSeparator();
        addEntry(accounting, QStringLiteral("Historicos1"), QStringLiteral("&Históricos"), m_historico, 1);
        addEntry(accounting, QStringLiteral("HistoricosNaoModal1"), QStringLiteral("Históricos (não modal)"), m_historico, 0);

        auto* label = new QLabel(QStringLiteral("Banco de dados: %1").arg(target), this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        statusBar()->showMessage(QStringLiteral("Módulo de apuração contábil carregado."));
    }

    // Opens a screen as the menu does: its program becomes the session's current one.
    void openScreen(const PluginScreen& screen, uint8_t modal)
    {
        try {
            hostdb::LocalRoutines(m_connection).setPrograma(QString::fromLatin1(screen.program));
        } catch (const korvo::Error& e) {
            err(e.message());
            return;
        }
        screen.open(0, modal);
    }

protected:
    // Closing the host's window ends the program, also with plug-in windows still open
    // (LibExit closes them).
    void closeEvent(QCloseEvent* event) override
    {
        if (m_listWindows) listPluginWindows();
        QMainWindow::closeEvent(event);
        QCoreApplication::quit();
    }

private:
    void addEntry(QMenu* menu, const QString& name, const QString& caption, PluginScreen screen, uint8_t modal)
    {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, screen, modal] { openScreen(screen, modal); });
    }

    // One line per visible window of the plug-in: its name and its tool buttons, each
    // marked "+" when enabled and "-" when not ("F_Historico B_Novo- B_Altera+ ...").
    void listPluginWindows() const
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || w->objectName().isEmpty()) continue;
            QString line = w->objectName();
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (!b->objectName().startsWith(QLatin1String("B_")) || b->isHidden()) continue;
                line += u' ' + b->objectName() + (b->isEnabled() ? u'+' : u'-');
            }
            std::printf("%s\n", line.toUtf8().constData());
        }
        std::fflush(stdout);
    }

    db::Connection& m_connection;
    PluginScreen m_apuracao;
    PluginScreen m_historico;
    bool m_listWindows;
};

int runMain(const QStringList& args)
{
    const apps::Options o(args,
                          {QStringLiteral("db"), QStringLiteral("library"), QStringLiteral("user"), QStringLiteral("language"),
                           QStringLiteral("company"), QStringLiteral("open")},
                          {QStringLiteral("quit"), QStringLiteral("list-windows")});
    if (const QString p = o.problem({QStringLiteral("db")}); !p.isEmpty()) return apps::Command::wrongUse(p);
    const QString open = o.value(QStringLiteral("open"));
    if (!open.isEmpty() && open != QLatin1String("apuracao") && open != QLatin1String("historico")) {
        err(QStringLiteral("--open espera apuracao ou historico."));
        return 2;
    }

    QSettings settings(hostSettingsFile(), QSettings::IniFormat);
    SessionValues session;
    session.user = o.value(QStringLiteral("user"), settings.value(QStringLiteral("session/user"), qEnvironmentVariable("USER")).toString());
    bool ok = true;
    session.language = o.value(QStringLiteral("language"), settings.value(QStringLiteral("session/language"), 1).toString()).toInt(&ok);
    if (!ok || session.language < 1 || session.language > 3) {
        err(QStringLiteral("--language espera 1 (português), 2 (espanhol) ou 3 (inglês)."));
        return 2;
    }
    session.company = o.value(QStringLiteral("company"), settings.value(QStringLiteral("session/company"), 1).toString()).toLongLong(&ok);
    if (!ok || session.company <= 0) {
        err(QStringLiteral("--company espera o código de uma empresa."));
        return 2;
    }

    std::unique_ptr<db::Connection> connection;
    try {
        connection = hostdb::openHostDatabase(o.value(QStringLiteral("db")));
        writeSessionRows(*connection, connection->target(), session);
        hostdb::LocalRoutines(*connection).SET_EMPRESA(session.company);
    } catch (const korvo::Error& e) {
        err(e.message());
        return 1;
    }

    // Only the named file: QLibrary would otherwise also try the bare name on the search path.
    const QString pluginFile = pluginPath(o.value(QStringLiteral("library")));
    if (!QFileInfo(pluginFile).isFile()) {
        err(QStringLiteral("Não foi possível carregar o módulo: %1 não existe.").arg(pluginFile));
        return 1;
    }
    QLibrary library(QFileInfo(pluginFile).absoluteFilePath());
    if (!library.load()) {
        err(QStringLiteral("Não foi possível carregar o módulo: %1").arg(library.errorString()));
        return 1;
    }
    auto dbSync = reinterpret_cast<KorvoDBSyncFn>(library.resolve("DBSync"));
    auto apuracao = reinterpret_cast<KorvoScreenFn>(library.resolve("Ex_F_ApuracaoContabil"));
    auto historico = reinterpret_cast<KorvoScreenFn>(library.resolve("Ex_F_Historico"));
    auto libExit = reinterpret_cast<KorvoLibExitFn>(library.resolve("LibExit"));
    if (!dbSync || !apuracao || !historico || !libExit) {
        err(QStringLiteral("%1 não é o módulo de apuração contábil.").arg(library.fileName()));
        library.unload();
        return 1;
    }

    int rc = 0;
    {
        HostWindow window(*connection, {apuracao, "APURACAO"}, {historico, "HISTORICO"},
                          o.has(QStringLiteral("list-windows")));
        const QByteArray name = connection->qtName().toUtf8();
        char message[1024] = {};
        KorvoDbHandle handle{KORVO_DB_HANDLE_VERSION, name.constData(), &window, message, sizeof message};
        if (dbSync(0, &handle, 0) != 0) {
            err(QStringLiteral("DBSync: %1").arg(QString::fromUtf8(message)));
            libExit();
            library.unload();
            return 1;
        }
        window.show();
        if (open == QLatin1String("apuracao")) window.openScreen({apuracao, "APURACAO"}, 0);
        else if (open == QLatin1String("historico")) window.openScreen({historico, "HISTORICO"}, 0);
        if (o.has(QStringLiteral("quit"))) QTimer::singleShot(0, &window, &QWidget::close);
        rc = QApplication::exec();
        libExit();
    }
    library.unload();
    return rc;
}

const apps::Command reg("run",
                        "korvo-host run --db PASTA|postgresql://... [--library ARQUIVO] [--user NOME] [--language 1|2|3] "
                        "[--company N] [--open apuracao|historico] [--quit] [--list-windows]",
                        &runMain);

} // namespace
