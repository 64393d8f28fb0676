// The library's life cycle pieces: the session hand-over rows, the language, the clock
// check of ExibeTela, the data module's own login, the toolkit translator, the error
// dialog.
#include "hostfixture.h"

#include "framework/prompter.h"
#include "host/datamodule.h"
#include "host/erro.h"
#include "host/library.h"
#include "hostdb/routines.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace {

class SessionRows : public HostDatabaseTest {
protected:
    void addRow(const QString& name, const QString& value, const QVariant& order)
    {
        exec(QStringLiteral("INSERT INTO korvo.korvo_session (name, c_value, n_value) VALUES (:n, :v, :o)"),
             {{QStringLiteral("n"), name}, {QStringLiteral("v"), value}, {QStringLiteral("o"), order}});
    }
};

TEST_P(SessionRows, BecomeParameterLinesInOrderAndAreConsumed)
{
    addRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 2);
    addRow(QStringLiteral("*BDE*USER NAME"), QStringLiteral("ana"), 1);
    addRow(QStringLiteral("*BDE*A*BDE*B"), QStringLiteral("x"), 3);
    addRow(QStringLiteral("*BDE*SEM ORDEM"), QStringLiteral("z"), QVariant());
    addRow(QStringLiteral("OUTRO"), QStringLiteral("fica"), 0);
    addRow(QStringLiteral("*bde*minusculo"), QStringLiteral("fica"), 5);
    addRow(QStringLiteral("X*BDE*"), QStringLiteral("fica"), 6);

    EXPECT_EQ(host::LeParametrosSessao(connection()),
              (QStringList{QStringLiteral("USER NAME=ana"), QStringLiteral("LANGUAGE=3"), QStringLiteral("AB=x"),
                           QStringLiteral("SEM ORDEM=z")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM korvo.korvo_session WHERE c_value = 'fica'")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM korvo.korvo_session")).toInt(), 3);
    EXPECT_TRUE(host::LeParametrosSessao(connection()).isEmpty());
}

KORVO_INSTANTIATE_ENGINES(SessionRows);

TEST(Language, ParameterAndDispatcher)
{
    const QList<QPair<QString, int>> cases{{QStringLiteral("3"), 3}, {QStringLiteral(" 2 "), 2}, {QStringLiteral("abc"), 1},
                                           {QString(), 1}, {QStringLiteral("3.0"), 1}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(host::languageParameter(text), expected) << text.toStdString();
    host::LangDispatcher d;
    d.setActiveLanguage(3);
    EXPECT_EQ(d.property("ActiveLanguage").toInt(), 3);
    EXPECT_EQ(d.text(QStringLiteral("Sim"), QStringLiteral("Sí"), QStringLiteral("Yes")), QStringLiteral("Yes"));
    d.setActiveLanguage(7);  // no such language
    EXPECT_EQ(d.activeLanguage(), 1);
}

// A screen that closes itself as soon as it is shown, remembering that it was.
QWidget* selfClosingScreen(bool* wasShown, bool dialog = false)
{
    QWidget* w = dialog ? new QDialog : new QWidget;
    w->setObjectName(QStringLiteral("F_Teste"));
    QTimer::singleShot(0, w, [w, wasShown] {
        *wasShown = w->isVisible();
        w->close();
    });
    return w;
}

host::Clocks clocksWithServerAhead(qint64 msecs)
{
    const QDateTime local(QDate(2024, 3, 10), QTime(12, 0));
    return {[=] { return local.addMSecs(msecs); }, [=] { return local; }};
}

TEST(ExibeTela, ClocksCompareInWholeSecondsAsTheServerGivesThem)
{
    constexpr qint64 second = 1000, threeHours = 3 * 3600 * second;
    // The server clock in whole seconds; the local one read at some millisecond.
    struct Case {
        int localMsec;
        qint64 serverAhead;  // of the local clock's whole second
        bool disagree;
    };
    const Case cases[] = {
        {0, threeHours, false},          {0, -threeHours, false},
        {700, threeHours, false},        {700, -threeHours, false},
        {999, -threeHours, false},       {0, threeHours + second, true},
        {0, -threeHours - second, true}, {700, threeHours + second, true},
        {700, -threeHours - second, true},
    };
    const QDateTime whole(QDate(2024, 3, 10), QTime(12, 0));
    for (const Case& c : cases)
        EXPECT_EQ(host::clocksDisagree(whole.addMSecs(c.serverAhead), whole.addMSecs(c.localMsec)), c.disagree)
            << c.localMsec << " " << c.serverAhead;
}

TEST(ExibeTela, ModalOpeningChecksTheClocksAndAlwaysDestroysTheScreen)
{
    constexpr qint64 hour = 3600 * 1000, minute = 60 * 1000;
    const QList<QPair<qint64, bool>> cases{{0, true},
                                           {3 * hour, true},
                                           {-3 * hour, true},
                                           {3 * hour + minute, false},
                                           {-3 * hour - minute, false},
                                           {3 * hour + 1000, false}};
    for (const auto& [offset, opens] : cases) {
        for (bool dialog : {false, true}) {
            framework::ScriptedPrompter prompter;
            bool wasShown = false;
            QPointer<QWidget> screen = selfClosingScreen(&wasShown, dialog);
            EXPECT_EQ(host::ExibeTela(screen, true, clocksWithServerAhead(offset)), opens) << offset;
            EXPECT_EQ(wasShown, opens) << offset;
            EXPECT_TRUE(screen.isNull()) << offset;
            if (opens) {
                EXPECT_TRUE(prompter.shown().isEmpty()) << offset;
            } else {
                ASSERT_EQ(prompter.shown().size(), 1) << offset;
                EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
                EXPECT_EQ(prompter.shown()[0].icon, framework::Icon::Warning);
                EXPECT_EQ(prompter.shown()[0].buttons, framework::Buttons(framework::Ok));
            }
            QApplication::processEvents();
        }
    }
}

TEST(ExibeTela, NonModalOpensWithoutCheckAndLivesUntilLibExit)
{
    host::loadLibrary(QDir::tempPath());
    framework::ScriptedPrompter prompter;
    QPointer<QWidget> screen = new QWidget;
    EXPECT_TRUE(host::ExibeTela(screen, false, clocksWithServerAhead(10LL * 3600 * 1000)));
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_TRUE(host::Application->openScreens().contains(screen.data()));
    host::unloadLibrary();
    EXPECT_TRUE(screen.isNull());
}

TEST(ExibeTela, AFailingClockStillDestroysTheScreen)
{
    QPointer<QWidget> screen = new QWidget;
    host::Clocks clocks{[]() -> QDateTime { throw korvo::Error(QStringLiteral("sem conexão")); },
                        [] { return QDateTime::currentDateTime(); }};
    EXPECT_THROW(host::ExibeTela(screen, true, clocks), korvo::Error);
    EXPECT_TRUE(screen.isNull());
}

TEST(Library, LoadCreatesTheSharedObjectsAndUnloadFreesThem)
{
    host::loadLibrary(QDir::tempPath());
    ASSERT_TRUE(host::libraryLoaded());
    QPointer<QObject> module = host::DataModule_Library;
    QPointer<QWidget> erro = host::F_Erro;
    EXPECT_EQ(module->objectName(), QStringLiteral("DataModule_Library"));
    EXPECT_EQ(erro->objectName(), QStringLiteral("F_Erro"));
    EXPECT_FALSE(host::DataModule_Library->Database1()->connected());  // creating them opens nothing
    EXPECT_EQ(host::DataModule_Library->Database1()->param(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
    host::unloadLibrary();
    EXPECT_TRUE(module.isNull());
    EXPECT_TRUE(erro.isNull());
    EXPECT_EQ(host::F_Erro, nullptr);
    EXPECT_EQ(host::DataModule_Library, nullptr);
}

class OwnLogin : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        qputenv("KORVO_CONFIG", (testdb::tempDir() + QStringLiteral("/none.conf")).toUtf8());
        qunsetenv("KORVO_DB");
    }
    void TearDown() override
    {
        qunsetenv("KORVO_ROLE_PASSWORD");
        qunsetenv("KORVO_CONFIG");
        EngineTest::TearDown();
    }
};

TEST_P(OwnLogin, SetsTheDefaultCompanyOnlyWhenTheModuleLogsInByItself)
{
    qputenv("KORVO_ROLE_PASSWORD", "R0LEPASSW0RDFORTESTS");
    for (const auto& [param, expected] : QList<QPair<QString, qint64>>{{QStringLiteral("7"), 7}, {QStringLiteral("abc"), 1}}) {
        host::TDataModule_Library module(nullptr, QDir::tempPath());
        host::Database* d = module.Database1();
        d->setParams({QStringLiteral("SERVER NAME=") + database().target(), QStringLiteral("DEFAULT COMPANY=") + param});
        db::Connection& own = d->connection();
        EXPECT_TRUE(d->connected());
        EXPECT_FALSE(d->adopted());
        EXPECT_EQ(db::Connection::byAlias(QStringLiteral("data_base")), &own);
        EXPECT_EQ(hostdb::LocalRoutines(own).GET_EMPRESA(), expected);
        d->close();
        EXPECT_EQ(db::Connection::byAlias(QStringLiteral("Data_Base")), nullptr);

        // Adopting the host's connection runs no after-login step.
        hostdb::LocalRoutines(connection()).SET_EMPRESA(42);
        d->adoptHandle(connection().qtName());
        EXPECT_EQ(hostdb::LocalRoutines(d->connection()).GET_EMPRESA(), 42);
        EXPECT_THROW(d->setParams({}), korvo::Error);  // only without a connection
        d->releaseHandle();
        EXPECT_TRUE(connection().database().isOpen());  // the host's connection stays open
    }
}

TEST_P(OwnLogin, RefusesWithoutTheRolePassword)
{
    host::TDataModule_Library module(nullptr, QDir::tempPath());
    host::Database* d = module.Database1();
    d->setParams({QStringLiteral("SERVER NAME=") + database().target()});
    try {
        d->connection();
        FAIL() << "logged in without a role password";
    } catch (const korvo::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A senha do papel KORVO_USER não está configurada."));
    }
    EXPECT_FALSE(d->connected());
    EXPECT_EQ(db::Connection::byAlias(QStringLiteral("Data_Base")), nullptr);

    // The configuration file is the other place the password may be set.
    QFile config(qEnvironmentVariable("KORVO_CONFIG"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[database]\nrole_password=CONFIGUREDROLEPASSWORD1234567\n");
    config.close();
    EXPECT_NO_THROW(d->connection());
    EXPECT_TRUE(d->connected());
}

KORVO_INSTANTIATE_ENGINES(OwnLogin);

// The module logging in by itself opens its configured folder as the programs do: a
// mistyped or never initialised folder is refused in one line and nothing is created.
TEST(OwnLoginTarget, RefusesAFolderWithoutAHostDatabaseAndCreatesNothing)
{
    struct Case {
        const char* name;
        const char* folder;     // under the test's folder
        bool create;            // made (empty) before the login
        const char* refusal;
    };
    const Case cases[] = {
        {"missing folder", "demo-dat", false, "não existe: use korvo-host init."},
        {"folder without the files", "vazia", true, "não contém um banco do sistema: use korvo-host init."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString base = testdb::tempDir();
        if (k.create) {
            ASSERT_TRUE(QDir(base).mkdir(QString::fromLatin1(k.folder)));
        }
        const QStringList before = testdb::folderSnapshot(base);
        host::TDataModule_Library module(nullptr, QDir::tempPath());
        host::Database* d = module.Database1();
        d->setParams({QStringLiteral("SERVER NAME=") + base + u'/' + QString::fromLatin1(k.folder)});
        try {
            d->connection();
            ADD_FAILURE() << "logged in";
        } catch (const korvo::Error& e) {
            EXPECT_TRUE(e.message().endsWith(QString::fromUtf8(k.refusal))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u'\n'));
        }
        EXPECT_FALSE(d->connected());
        EXPECT_EQ(db::Connection::byAlias(QStringLiteral("Data_Base")), nullptr);
        EXPECT_EQ(testdb::folderSnapshot(base), before);
    }
}

TEST(ToolkitLocalizer, LoadsTheSecondLanguageOfTheFileBesideTheHost)
{
    const QString dir = testdb::tempDir();
    {
        host::TDataModule_Library module(nullptr, dir);  // no file: built-in texts
        EXPECT_FALSE(module.cxLocalizer()->active());
    }
    QFile f(dir + QStringLiteral("/traducaodevexpress.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; toolkit texts\n[English]\nCancel=Cancel\n[Portugues]\n&Yes=&Sim\nCancel=Cancelar\n[Espanol]\nCancel=Cancelar!\n");
    f.close();
    {
        host::TDataModule_Library module(nullptr, dir);
        EXPECT_TRUE(module.cxLocalizer()->active());
        EXPECT_EQ(module.cxLocalizer()->languageName(), QStringLiteral("Portugues"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sim"));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

class ErrorDialog : public HostDatabaseTest {};

TEST_P(ErrorDialog, ShowsTheHostTextKeepsTheRawOneAndDropsSilentAborts)
{
    host::TF_Erro dialog;
    int shown = 0;
    dialog.setShowModal([&](host::TF_Erro&) { ++shown; });
    const QString raw = QStringLiteral("UNIQUE constraint failed: EMPRESA.CODIGO_EMPRESA");
    dialog.Translate(db::DatabaseError(raw, QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA ...")));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog.Memo1()->toPlainText(), hostdb::LocalRoutines(connection()).MENSAGEM_ERRO(raw));
    EXPECT_TRUE(dialog.sMensagemTecnica().startsWith(raw));

    framework::ScriptedPrompter prompter;
    dialog.Copiarinformaestcnicas1Click();
    EXPECT_EQ(prompter.clipboardText(), QStringLiteral("****** Mensagem Exibida ******\n") + dialog.Memo1()->toPlainText()
                                            + QStringLiteral("\n\n****** Mensagem Técnica ******\n")
                                            + dialog.sMensagemTecnica() + u'\n');

    dialog.Translate(korvo::SilentAbort());
    EXPECT_EQ(shown, 1);

    // Without a connection the raw message is shown.
    db::Connection::unregisterAlias(QStringLiteral("Data_Base"));
    dialog.Translate(korvo::Error(QStringLiteral("Falha sem conexão")));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(dialog.Memo1()->toPlainText(), QStringLiteral("Falha sem conexão"));
}

TEST_P(ErrorDialog, ShowsEveryLineOfTheMessageWithTheFirstAsTheHostTranslatesIt)
{
    host::TF_Erro dialog;
    dialog.setShowModal([](host::TF_Erro&) {});
    const QString generator = QStringLiteral("Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro retornado.");
    const QString cause = QStringLiteral("Não foi possível criar o arquivo /sem/pasta/ECD_BKP.txt: No such file or directory");
    struct Case {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {generator + u'\n' + cause, generator + u'\n' + cause},
        {QStringLiteral("UNIQUE constraint failed: EMPRESA.CODIGO_EMPRESA\nao gravar a empresa 7\nlinha 3"),
         QStringLiteral("Registro já cadastrado! Por favor, verifique.\nao gravar a empresa 7\nlinha 3")},
        {QStringLiteral("Uma linha só"), QStringLiteral("Uma linha só")},
    };
    for (const Case& c : cases) {
        dialog.Translate(korvo::Error(c.message, QStringLiteral("detalhe técnico")));
        EXPECT_EQ(dialog.Memo1()->toPlainText(), c.shown);
        EXPECT_EQ(dialog.sMensagemTecnica(), c.message + QStringLiteral("\ndetalhe técnico"));
    }
}

KORVO_INSTANTIATE_ENGINES(ErrorDialog);

} // namespace
