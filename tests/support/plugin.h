#pragma once
// The plug-in library as the host uses it in screen tests: loaded with dlopen, the
// connection handed over with DBSync, screens opened by their entry points; and a
// watch that fails the test when the error dialog shows up unexpected.
#include "host/pluginapi.h"
#include "screens.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace testui {

struct Plugin {
    void* handle = nullptr;
    KorvoDBSyncFn dbSync = nullptr;
    KorvoScreenFn apuracao = nullptr;
    KorvoScreenFn historico = nullptr;
    KorvoLibExitFn libExit = nullptr;

    explicit Plugin(const char* file)
    {
        handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        dbSync = reinterpret_cast<KorvoDBSyncFn>(dlsym(handle, "DBSync"));
        apuracao = reinterpret_cast<KorvoScreenFn>(dlsym(handle, "Ex_F_ApuracaoContabil"));
        historico = reinterpret_cast<KorvoScreenFn>(dlsym(handle, "Ex_F_Historico"));
        libExit = reinterpret_cast<KorvoLibExitFn>(dlsym(handle, "LibExit"));
    }
    ~Plugin()
    {
        if (!handle) return;
        if (libExit) libExit();
        dlclose(handle);
    }
    bool ok() const { return handle && dbSync && apuracao && historico && libExit; }
    // Hands the connection over as the host does; the library's error text, empty when
    // it took the connection.
    std::string sincroniza(const QString& conexao)
    {
        const QByteArray nome = conexao.toUtf8();
        char erro[512] = {};
        KorvoDbHandle h{KORVO_DB_HANDLE_VERSION, nome.constData(), nullptr, erro, sizeof erro};
        if (dbSync(0, &h, 0) != 0) return erro[0] ? std::string(erro) : std::string("DBSync failed");
        return {};
    }
};

// Loads the library into `plugin`, hands the connection over and opens the closing
// register: its list window, or null with the reason recorded as a failure.
inline QWidget* abreApuracao(std::unique_ptr<Plugin>& plugin, const QString& conexao)
{
    plugin = std::make_unique<Plugin>(KORVO_PLUGIN_FILE);
    if (!plugin->ok()) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    const std::string erro = plugin->sincroniza(conexao);
    if (!erro.empty()) {
        ADD_FAILURE() << erro;
        return nullptr;
    }
    if (plugin->apuracao(0, 0) != 0) return nullptr;
    return topLevel(QStringLiteral("F_ApuracaoContabil"));
}

// A screenshot of a window in the test artifacts: NOME_sqlite.png or NOME_postgresql.png.
inline void salvaImagem(QWidget* w, const QString& nome, db::Engine engine)
{
    const QString e = engine == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    const QString arquivo = QDir(testdb::artifactsDir()).filePath(nome + u'_' + e + QStringLiteral(".png"));
    EXPECT_TRUE(w->grab().save(arquivo)) << arquivo.toStdString();
}

// An error dialog nobody expects fails the test with its text and is closed, so that a
// fault shows as a message rather than as a screen waiting for a user.
struct ErroInesperado {
    bool esperado = false;
    QTimer timer;
    ErroInesperado()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* e = topLevel(QStringLiteral("F_Erro"));
            if (esperado || !e || !e->isVisible() || QApplication::activeModalWidget() != e) return;
            auto* memo = e->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            ADD_FAILURE() << "error dialog: " << (memo ? memo->toPlainText().toStdString() : std::string());
            if (auto* b = e->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) b->click();
        });
        timer.start();
    }
};

// The error dialogs an action shows, where a failure may or may not come: each one's
// text is kept and the dialog closed.
struct ErrosMostrados {
    QStringList textos;
    QTimer timer;
    ErrosMostrados()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* e = topLevel(QStringLiteral("F_Erro"));
            if (!e || !e->isVisible() || QApplication::activeModalWidget() != e) return;
            auto* memo = e->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            textos << (memo ? memo->toPlainText() : QString());
            if (auto* b = e->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) b->click();
        });
        timer.start();
    }
};

} // namespace testui
