// The plug-in library as the host uses it: loaded with dlopen, its four entry points
// found by name, a connection handed over, screens opened, LibExit, unloaded.
#include "db/query.h"
#include "hostdb/schema.h"
#include "plugin.h"
#include "screens.h"
#include "testdb.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <dlfcn.h>
#include <time.h>

namespace {

const char* const kPlugin = KORVO_PLUGIN_FILE;

using testui::topLevel;

QObject* dataModule() { return qApp->findChild<QObject*>(QStringLiteral("DataModule_Library")); }

using testui::Plugin;

TEST(Plugin, ExportsOnlyTheFourEntryPoints)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromUtf8(kPlugin)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList symbols;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 3) symbols << QString::fromUtf8(parts[2]);
    }
    symbols.sort();
    EXPECT_EQ(symbols, (QStringList{QStringLiteral("DBSync"), QStringLiteral("Ex_F_ApuracaoContabil"),
                                    QStringLiteral("Ex_F_Historico"), QStringLiteral("LibExit")}));
}

class PluginLifecycle : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
    }
    void addRow(const QString& name, const QString& value, int order)
    {
        db::Query q(connection(), QStringLiteral("INSERT INTO korvo.korvo_session (name, c_value, n_value) VALUES (:n, :v, :o)"));
        q.bind(QStringLiteral("n"), name).bind(QStringLiteral("v"), value).bind(QStringLiteral("o"), order);
        q.exec();
    }
    int sessionRows(const QString& condition)
    {
        db::Query q(connection(), QStringLiteral("SELECT COUNT(*) FROM korvo.korvo_session WHERE ") + condition);
        return q.scalar().toInt();
    }
    int dbSync(Plugin& p, QString* message = nullptr, const QByteArray& name = {})
    {
        const QByteArray connectionName = name.isEmpty() ? connection().qtName().toUtf8() : name;
        char buffer[512] = {};
        KorvoDbHandle h{KORVO_DB_HANDLE_VERSION, connectionName.constData(), nullptr, buffer, sizeof buffer};
        const int rc = p.dbSync(0, &h, 0);
        if (message) *message = QString::fromUtf8(buffer);
        return rc;
    }
    QStringList params()
    {
        QObject* db = dataModule() ? dataModule()->findChild<QObject*>(QStringLiteral("Database1")) : nullptr;
        return db ? db->property("Params").toStringList() : QStringList{QStringLiteral("<no Database1>")};
    }
    int language()
    {
        QObject* d = dataModule() ? dataModule()->findChild<QObject*>(QStringLiteral("siLangDispatcher_Main")) : nullptr;
        return d ? d->property("ActiveLanguage").toInt() : -1;
    }
};

// Watches the modal windows that an entry point opens: closes the screen named
// `screen` and presses OK on any message box, remembering what it saw.
struct ModalWatcher {
    QString screen;
    QStringList seen;
    QTimer timer;

    explicit ModalWatcher(const QString& screenName) : screen(screenName)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << QStringLiteral("message:") + box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (QWidget* w = topLevel(screen); w && w->isVisible()) {
                seen << QStringLiteral("screen:") + w->windowTitle();
                w->close();
            }
        });
        timer.start();
    }
};

TEST_P(PluginLifecycle, HandsOverTheConnectionOpensScreensAndUnloads)
{
    addRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 2);
    addRow(QStringLiteral("*BDE*USER NAME"), QStringLiteral("ana"), 1);
    addRow(QStringLiteral("*BDE*DUPLO*BDE*NOME"), QStringLiteral("v"), 3);
    addRow(QStringLiteral("HOST"), QStringLiteral("fica"), 0);

    {
        Plugin plugin(kPlugin);
        ASSERT_TRUE(plugin.ok()) << dlerror();
        // Loaded: the shared objects exist and nothing is connected yet.
        ASSERT_NE(topLevel(QStringLiteral("F_Erro")), nullptr);
        ASSERT_NE(topLevel(QStringLiteral("F_PesquisaGlobal5")), nullptr);
        ASSERT_NE(dataModule(), nullptr);
        EXPECT_FALSE(dataModule()->findChild<QObject*>(QStringLiteral("Database1"))->property("Connected").toBool());
        EXPECT_EQ(language(), 1);

        ASSERT_EQ(dbSync(plugin), 0);
        EXPECT_EQ(params(), (QStringList{QStringLiteral("USER NAME=ana"), QStringLiteral("LANGUAGE=3"),
                                         QStringLiteral("DUPLONOME=v")}));
        EXPECT_EQ(language(), 3);
        EXPECT_EQ(sessionRows(QStringLiteral("SUBSTR(name, 1, 5) = '*BDE*'")), 0);
        EXPECT_EQ(sessionRows(QStringLiteral("name = 'HOST'")), 1);
        EXPECT_TRUE(connection().database().isOpen());

        // Modal: the screen (English title) is shown, closed by the user, destroyed.
        {
            ModalWatcher watcher(QStringLiteral("F_Historico"));
            EXPECT_EQ(plugin.historico(0, 1), 0);
            EXPECT_EQ(watcher.seen, QStringList{QStringLiteral("screen:Standard History Texts")});
            EXPECT_EQ(topLevel(QStringLiteral("F_Historico")), nullptr);
        }

        // A second DBSync starts clean: a non-number language gives Portuguese.
        addRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("três"), 1);
        ASSERT_EQ(dbSync(plugin), 0);
        EXPECT_EQ(params(), QStringList{QStringLiteral("LANGUAGE=três")});
        EXPECT_EQ(language(), 1);
        ASSERT_EQ(dbSync(plugin), 0);  // rows consumed: empty list
        EXPECT_TRUE(params().isEmpty());

        // Non-modal: returns at once, the screen lives on until LibExit.
        EXPECT_EQ(plugin.apuracao(0, 0), 0);
        QWidget* screen = topLevel(QStringLiteral("F_ApuracaoContabil"));
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->windowTitle(), QStringLiteral("Apuração Contábil"));

        // A handle that is not an open connection is refused with a message.
        QString message;
        EXPECT_NE(dbSync(plugin, &message, "no such connection"), 0);
        EXPECT_EQ(message, QStringLiteral("A conexão recebida do sistema não está aberta."));

        plugin.libExit();
        plugin.libExit = nullptr;
        EXPECT_EQ(topLevel(QStringLiteral("F_Erro")), nullptr);
        EXPECT_EQ(topLevel(QStringLiteral("F_PesquisaGlobal5")), nullptr);
        EXPECT_EQ(topLevel(QStringLiteral("F_ApuracaoContabil")), nullptr);
        EXPECT_EQ(dataModule(), nullptr);
        EXPECT_TRUE(connection().database().isOpen());  // the host's connection is never closed
    }
    // Unloaded: the host goes on with its windows and its connection.
    QWidget after;
    after.show();
    QApplication::processEvents();
    db::Query q(connection(), QStringLiteral("SELECT COUNT(*) FROM korvo.korvo_session"));
    EXPECT_EQ(q.scalar().toInt(), 1);
}

TEST_P(PluginLifecycle, ModalScreensWaitForAServerClockWithinThreeHours)
{
    if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "the SQLite server clock is the local clock";
    // The local clock in UTC; the server's session clock moved by its time zone.
    qputenv("TZ", "UTC");
    tzset();
    Plugin plugin(kPlugin);
    ASSERT_TRUE(plugin.ok()) << dlerror();
    ASSERT_EQ(dbSync(plugin), 0);
    const QList<QPair<QString, bool>> cases{{QStringLiteral("+03:01"), false},
                                            {QStringLiteral("-03:01"), false},
                                            {QStringLiteral("+02:59"), true},
                                            {QStringLiteral("-02:59"), true}};
    for (const auto& [offset, opens] : cases) {
        // POSIX zones count west positive: "UTC-03:01" is three hours and a minute ahead.
        const QString zone = QStringLiteral("UTC") + (offset[0] == u'+' ? u'-' : u'+') + offset.mid(1);
        connection().execute(QStringLiteral("SET TIME ZONE '%1'").arg(zone));
        ModalWatcher watcher(QStringLiteral("F_Historico"));
        EXPECT_EQ(plugin.historico(0, 1), 0);
        EXPECT_EQ(watcher.seen,
                  QStringList{opens ? QStringLiteral("screen:Histórico")
                                    : QStringLiteral("message:Data/hora do servidor é muito diferente do computador local.")})
            << offset.toStdString();
        EXPECT_EQ(topLevel(QStringLiteral("F_Historico")), nullptr);
    }
    // Non-modal opens without a check.
    connection().execute(QStringLiteral("SET TIME ZONE 'UTC-05'"));
    EXPECT_EQ(plugin.historico(0, 0), 0);
    ASSERT_NE(topLevel(QStringLiteral("F_Historico")), nullptr);
    EXPECT_TRUE(topLevel(QStringLiteral("F_Historico"))->isVisible());
}

KORVO_INSTANTIATE_ENGINES(PluginLifecycle);

// The host stand-in: writes the session rows, loads the library with QLibrary, hands
// over its connection, opens a screen from its menu and calls LibExit on quitting.
TEST(HostProgram, RunsThePluginAndQuits)
{
    testdb::FreshDatabase db(db::Engine::SQLite);
    hostdb::createSchema(db.connection());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVO_HOST_CONFIG"), testdb::tempDir() + QStringLiteral("/korvo-host.conf"));
    const auto run = [&](const QStringList& extra, QString* errors) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVO_HOST_PROGRAM),
                QStringList{QStringLiteral("run"), QStringLiteral("--db"), db.target()} + extra);
        if (!p.waitForFinished(120000)) return -1;
        *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    QString errors;
    EXPECT_EQ(run({QStringLiteral("--open"), QStringLiteral("historico"), QStringLiteral("--language"), QStringLiteral("3"),
                   QStringLiteral("--quit")},
                  &errors),
              0)
        << errors.toStdString();
    db::Query left(db.connection(), QStringLiteral("SELECT COUNT(*) FROM korvo.korvo_session"));
    EXPECT_EQ(left.scalar().toInt(), 0);  // written by the host, consumed by DBSync

    EXPECT_EQ(run({QStringLiteral("--library"), QStringLiteral("/nonexistent/libapuracao.so"), QStringLiteral("--quit")},
                  &errors),
              1);
    EXPECT_TRUE(errors.contains(QStringLiteral("Não foi possível carregar o módulo"))) << errors.toStdString();
}

// The host makes the screen's program current before opening it: a right the host
// database withdraws for that program reaches the screen.
TEST(HostProgram, RightsWithdrawnForTheProgramReachTheScreen)
{
    testdb::FreshDatabase db(db::Engine::SQLite);
    hostdb::createSchema(db.connection());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVO_HOST_CONFIG"), testdb::tempDir() + QStringLiteral("/korvo-host.conf"));
    const auto historico = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVO_HOST_PROGRAM),
                {QStringLiteral("run"), QStringLiteral("--db"), db.target(), QStringLiteral("--open"),
                 QStringLiteral("historico"), QStringLiteral("--quit"), QStringLiteral("--list-windows")});
        if (!p.waitForFinished(120000)) return QStringLiteral("(não terminou)");
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QStringLiteral("F_Historico "))) return line;
        return QStringLiteral("(sem F_Historico) ") + QString::fromUtf8(p.readAllStandardError());
    };
    // korvo-host user sets them for the connection's user and refuses any other name.
    const auto user = [&](const QStringList& extra, QString* out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVO_HOST_PROGRAM), QStringList{QStringLiteral("user"), QStringLiteral("--db"), db.target()} + extra);
        if (!p.waitForFinished(60000)) return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const QString granted = historico();
    EXPECT_TRUE(granted.contains(QStringLiteral(" B_Novo+"))) << granted.toStdString();
    QString out;
    EXPECT_EQ(user({QStringLiteral("--name"), QStringLiteral("korvo"), QStringLiteral("--program"), QStringLiteral("historico"),
                    QStringLiteral("--no-insert")},
                   &out),
              0)
        << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("KORVO em HISTORICO: incluir não, alterar sim, excluir sim\n"));
    const QString withdrawn = historico();
    EXPECT_TRUE(withdrawn.contains(QStringLiteral(" B_Novo-"))) << withdrawn.toStdString();
    EXPECT_EQ(user({QStringLiteral("--name"), QStringLiteral("MARIA"), QStringLiteral("--no-update")}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("use --name KORVO"))) << out.toStdString();
    EXPECT_EQ(user({QStringLiteral("--no-update")}, &out), 2);
    EXPECT_TRUE(out.startsWith(QStringLiteral("falta --name"))) << out.toStdString();
    EXPECT_TRUE(historico().contains(QStringLiteral(" B_Novo-")));  // the refusals changed nothing
    EXPECT_EQ(user({QStringLiteral("--name"), QStringLiteral("KORVO")}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("KORVO em APURACAO: incluir sim, alterar sim, excluir sim\n"
                                  "KORVO em HISTORICO: incluir sim, alterar sim, excluir sim\n"));
    EXPECT_TRUE(historico().contains(QStringLiteral(" B_Novo+")));
}

// A missing required option is named before the usage; the closings are listed under a
// header that names their columns.
TEST(Programs, NameTheMissingOptionAndHeadTheirLists)
{
    testdb::FreshDatabase db(db::Engine::SQLite);
    hostdb::createSchema(db.connection());
    db::Query(db.connection(), QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, TIPO_PESSOA,"
                                              " FORMA_ESCRITURACAO_SPED) VALUES (1, 'ALFA', '11222333000181', 'J', 'G')"))
        .exec();
    db::Query fechada(db.connection(), QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL,"
                                                      " CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, DATA_CRIACAO, USUARIO_CRIACAO,"
                                                      " DATA_FECHAMENTO, USUARIO_FECHAMENTO, ECF_FORMA_APURACAO)"
                                                      " VALUES (7, 1, :i, :f, :i, 'KORVO', :f, 'KORVO', 'A')"));
    fechada.bind(QStringLiteral("i"), QDate(2023, 1, 1)).bind(QStringLiteral("f"), QDate(2023, 12, 31)).exec();
    const auto run = [](const QString& program, const QStringList& args, QString* out, QString* err) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000)) return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const QString apuracao = QStringLiteral(KORVO_APURACAO_PROGRAM);
    QString out, err;
    EXPECT_EQ(run(apuracao, {"ecd", "--db", db.target(), "--closing", "7", "--out", testdb::tempDir() + "/ECD.txt"}, &out, &err), 2);
    EXPECT_TRUE(err.startsWith(QStringLiteral("falta --ordem\nuso: apuracao ecd "))) << err.toStdString();
    EXPECT_EQ(run(apuracao, {"ecf", "--closing", "7"}, &out, &err), 2);
    EXPECT_TRUE(err.startsWith(QStringLiteral("falta --db, --out\nuso: apuracao ecf "))) << err.toStdString();
    EXPECT_EQ(run(apuracao, {"closings", "--db", db.target()}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("APURACAO EMPRESA FORMA INICIO     FIM        PERIODICIDADE"),
                           QStringLiteral("7        1       G     2023-01-01 2023-12-31 A")}));
}

// Every program and command answers --help with its usage, also where there is no
// display, and the usages name each kind of argument with one word.
TEST(Programs, HelpWorksWithoutADisplayAndUsagesShareTheirWords)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(var));
    const QString host = QStringLiteral(KORVO_HOST_PROGRAM), apuracao = QStringLiteral(KORVO_APURACAO_PROGRAM);
    const QList<QPair<QString, QStringList>> calls{
        {host, {QStringLiteral("--help")}},
        {host, {QStringLiteral("run"), QStringLiteral("--help")}},
        {host, {QStringLiteral("run"), QStringLiteral("--db"), QStringLiteral("x"), QStringLiteral("-h")}},
        {host, {QStringLiteral("init"), QStringLiteral("--help")}},
        {host, {QStringLiteral("user"), QStringLiteral("--help")}},
        {apuracao, {QStringLiteral("--help")}},
        {apuracao, {QStringLiteral("ecf"), QStringLiteral("--help")}},
    };
    QString usages;
    for (const auto& [program, args] : calls) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString what = QFileInfo(program).fileName() + u' ' + args.join(u' ');
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << what.toStdString() << QString::fromUtf8(p.readAllStandardError()).toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("uso:"))) << what.toStdString() << out.toStdString();
        usages += out;
    }
    EXPECT_TRUE(usages.contains(QStringLiteral("korvo-host run --db PASTA|postgresql://... ")));
    EXPECT_TRUE(usages.contains(QStringLiteral("apuracao ecf --db PASTA|postgresql://... --closing ID --out ARQUIVO")));
    for (const char* other : {"TARGET", "DESTINO", "FILE", "BIBLIOTECA", "usage"})
        EXPECT_FALSE(usages.contains(QString::fromLatin1(other))) << other;
    EXPECT_EQ(usages.count(QStringLiteral("--db ")), usages.count(QStringLiteral("--db PASTA|postgresql://...")));
}

} // namespace
