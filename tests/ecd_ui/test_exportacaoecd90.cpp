// The ECD generator screen on generated host data: the rules of its inputs, each
// refusal with its message and focus, a finished run, a failed run, and a second
// "&Gerar Arquivo" click while a run is going.
#include "ecd/ui/exportacaoecd90.h"
#include "ecd/generator.h"
#include "testdb.h"

#include "framework/prompter.h"
#include "framework/services.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"

#include "db/query.h"
#include "sped/validate/validator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Drives the screen as a user would: it fills the public widgets, clicks the button, and reads the
// outcome from the scripted prompter, the recording link, the focus and the files on disk. The
// EcdScreen tests share one SQLite database generated once for the suite, so the tests that alter
// a row put it back before they check anything. A screen built by a test borrows the fixture's
// connection, routines and link. The last test stands apart: it builds its own PostgreSQL database
// and compares the screen's book with one written by the generator directly.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in QString's own
// namespace, which the Qt macros open when Qt was built with one.
QT_END_NAMESPACE

namespace {

// Stands in for the closing detail screen and records what the run reports back. A finished run
// leaves one path in stored and {true, false} in status; a failed one leaves the same status pair
// but no path.
struct Link : ecd::ClosingScreenLink {
    QStringList stored;
    QList<bool> status;
    void GravaArquivoECD(const QString& file) override { stored << file; }
    void mostraMensagem(bool ativa, const QString& tipoArquivo) override
    {
        EXPECT_EQ(tipoArquivo, QStringLiteral("ECD"));
        status << ativa;
    }
};

QString nameOf(const QWidget* w) { return w ? w->objectName() : QStringLiteral("<none>"); }

} // namespace

// GoogleTest calls the static set-up once, before the first fixture object exists, and then builds
// a new fixture for each test. Routines, prompter and link therefore start fresh, while the
// database and its summary carry over from test to test.
class EcdScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<testdb::FreshDatabase>(db::Engine::SQLite);
        hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        options.createSchema = true;
        s_summary = hostdb::generate(s_db->connection(), options);
    }
    // Drops the database when the suite ends instead of leaving it to the destruction of statics
    // at program exit.
    static void TearDownTestSuite() { s_db.reset(); }

    db::Connection& c() { return s_db->connection(); }

    // A finished closing of a company with the bookkeeping form.
    hostdb::GeneratedClosing closingOf(const QString& form) const
    {
        for (const hostdb::GeneratedClosing& cl : s_summary.closings) {
            // Closings still open are passed over, so the first closed one whose company has the
            // wanted form wins; repeated calls with one form give the same closing.
            if (!cl.closed) continue;
            for (const hostdb::GeneratedCompany& co : s_summary.companies)
                if (co.code == cl.company && co.form == form) return cl;
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and the caller goes on with a default closing.
        ADD_FAILURE() << "no closing of form " << form.toStdString();
        return {};
    }

    // The screen as the closing detail screen prepares it for a closing.
    std::unique_ptr<ecd::TF_ExportacaoECD_90> screenFor(const hostdb::GeneratedClosing& cl, const QString& path)
    {
        // The screen keeps a pointer to the fixture's link, so it must not outlive the test;
        // callers hold it in a local variable.
        auto s = std::make_unique<ecd::TF_ExportacaoECD_90>(c(), routines, &link);
        s->empresaSelecionada = cl.company;
        // The id travels as a double, which holds integers exactly up to 2^53.
        s->vIdApuracaoContabil = double(cl.id);
        s->show();
        s->setDate(s->cxDateEdit1, cl.start);
        s->setDate(s->cxDateEdit2, cl.end);
        // With an order and a path set and no book nature ticked, a form G closing is ready to
        // run; form R still needs at least one box.
        s->Edit2->setText(QStringLiteral("1"));
        s->EditCaminho->setText(path);
        return s;
    }

    // Runs one statement on the shared connection. Map keys are the parameter names without their
    // colon, so {"id", 5} fills :id.
    void exec(const QString& sql, const QVariantMap& values = {})
    {
        db::Query q(c(), QStringList{sql});
        for (auto it = values.begin(); it != values.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }

    static std::unique_ptr<testdb::FreshDatabase> s_db;
    static hostdb::GeneratedSummary s_summary;
    // Initialised from s_db, which works because the suite set-up has filled it before a fixture
    // is constructed.
    hostdb::LocalRoutines routines{s_db->connection()};
    // It is not handed to the screen, yet the screen's dialogs are read from it, so it has to
    // exist before a click that may show one.
    framework::ScriptedPrompter prompter;
    Link link;
};

std::unique_ptr<testdb::FreshDatabase> EcdScreen::s_db;
hostdb::GeneratedSummary EcdScreen::s_summary;

TEST_F(EcdScreen, CompanyChoiceSetsBranchesAndBookBoxes)
{
    const QString dir = testdb::tempDir();
    auto s = screenFor(closingOf(QStringLiteral("G")), dir + "/ECD.txt");
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Escrituração Contábil Digital Versão 9.0 - Nova Versão"));
    EXPECT_EQ(s->B_Visualiza->text(), QStringLiteral("&Gerar Arquivo"));
    EXPECT_TRUE(s->B_Imprime->isHidden());
    for (const char* name : {"DBLookupComboBox1", "MemoFilial", "b_filial", "cxDateEdit1", "cxDateEdit2", "Edit2",
                             "CB_IndicadorTipoECD", "EdCodigoSCP", "rdgFinalidade", "edtHash", "CheckBox1", "CheckBox12",
                             "EditCaminho"})
        EXPECT_NE(s->findChild<QWidget*>(name), nullptr) << name;
    // Branch companies are not in the company list; the affiliate is.
    for (int i = 0; i < s->DBLookupComboBox1->count(); ++i)
        EXPECT_LT(s->DBLookupComboBox1->itemData(i).toLongLong(), 100) << s->DBLookupComboBox1->itemText(i).toStdString();
    // The item data is the company code, so companies are found by code and not by their position
    // in the list.
    EXPECT_GE(s->DBLookupComboBox1->findData(7), 0);
    EXPECT_EQ(s->DBLookupComboBox1->itemText(s->DBLookupComboBox1->findData(1)).left(5), QStringLiteral("( 01)"));

    // Selecting in code and then calling the close-up handler stands in for a user picking a
    // company from the list.
    auto choose = [&](qint64 company) {
        s->setCompany(company);
        s->DBLookupComboBox1CloseUp();
    };
    // Position i of enabled is CheckBox[i]. "111111111100" means boxes 1 to 10 can be ticked and
    // 11 and 12 cannot; "000000000011" is the reverse.
    struct Case { QString form; QString enabled; QString why; };  // enabled: twelve 0/1
    const QString principal = QStringLiteral("(Diário resumido ou balancetes): marque os livros auxiliares que o acompanham.");
    const QString auxiliar = QStringLiteral("(livro auxiliar): marque a natureza do livro principal a que ele se vincula.");
    const std::vector<Case> cases = {
        {"G", "000000000000", "(Diário Geral): o livro não declara livros auxiliares, nenhuma natureza se aplica."},
        {"R", "111111111100", principal}, {"A", "000000000011", auxiliar},
        {"B", "111111111100", principal}, {"Z", "000000000011", auxiliar}};
    // The order matters: R, A, B and Z alternate between the two groups of boxes, so each change
    // disables what the case before had enabled.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.form.toStdString());
        // Ticks whatever the previous company left enabled, so that the next choice has something
        // to clear. After R, boxes 1 to 10 are ticked, and choosing A must both disable and untick
        // them.
        for (QCheckBox* b : s->CheckBox) b->setChecked(b->isEnabled());
        choose(closingOf(k.form).company);
        QString enabled;
        for (QCheckBox* b : s->CheckBox) {
            enabled += b->isEnabled() ? u'1' : u'0';
            if (!b->isEnabled()) {
                EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
            }
        }
        EXPECT_EQ(enabled, k.enabled);
        // The boxes say why they are as they are.
        EXPECT_EQ(s->lblNatureza->text(), QStringLiteral("Forma de escrituração %1 %2").arg(k.form, k.why));
        // The picture is only an artifact for people to look at; whether it was saved is not
        // checked.
        if (k.form == QLatin1String("G")) s->grab().save(testdb::artifactsDir() + QStringLiteral("/TF_ExportacaoECD_90_forma_G.png"));
    }
    // 11 and 12 exclude each other.
    s->CheckBox[10]->setChecked(true);
    // The list is zero-based, so indexes 10 and 11 are boxes 11 and 12. The loop ended on form Z,
    // which leaves both enabled, and the box ticked last wins in either direction.
    s->CheckBox[11]->setChecked(true);
    EXPECT_FALSE(s->CheckBox[10]->isChecked());
    s->CheckBox[10]->setChecked(true);
    EXPECT_FALSE(s->CheckBox[11]->isChecked());

    // The main company: head office and its active branches, editable.
    choose(1);
    // The memo holds one branch code per line.
    EXPECT_EQ(s->MemoFilial->toPlainText(), QStringLiteral("0\n1\n2"));
    EXPECT_TRUE(s->MemoFilial->isEnabled() && s->b_filial->isEnabled());
    // Edited branches stay while the company stays.
    s->MemoFilial->setPlainText(QStringLiteral("2"));
    // Choosing the company already selected runs the handler again, which must not refill the memo
    // over the user's edit.
    choose(1);
    EXPECT_EQ(s->MemoFilial->toPlainText(), QStringLiteral("2"));
    // The affiliate: its affiliation code only, locked.
    choose(7);
    EXPECT_EQ(s->MemoFilial->toPlainText(), QStringLiteral("50"));
    EXPECT_FALSE(s->MemoFilial->isEnabled() || s->b_filial->isEnabled());

    // Purpose and type inputs.
    EXPECT_FALSE(s->EdCodigoSCP->isEnabled());
    // Setting the index in code is followed by an explicit handler call, as with the company list.
    // Index 2 opens the SCP code; going back to 0 must erase the text as well as lock the field,
    // so no stale code stays behind.
    s->CB_IndicadorTipoECD->setCurrentIndex(2);
    s->CB_IndicadorTipoECDCloseUp();
    EXPECT_TRUE(s->EdCodigoSCP->isEnabled());
    s->EdCodigoSCP->setText("123");
    s->CB_IndicadorTipoECD->setCurrentIndex(0);
    s->CB_IndicadorTipoECDCloseUp();
    EXPECT_TRUE(s->EdCodigoSCP->text().isEmpty());
    EXPECT_FALSE(s->EdCodigoSCP->isEnabled());
    // A click on the radio button emits its signals by itself, so no handler call is needed here.
    // The hash follows the same rule as the SCP code: locked again means emptied.
    s->rdgFinalidade1->click();
    EXPECT_TRUE(s->edtHash->isEnabled());
    s->edtHash->setText("ABC");
    s->rdgFinalidade0->click();
    EXPECT_TRUE(s->edtHash->text().isEmpty());
    EXPECT_FALSE(s->edtHash->isEnabled());
}

TEST_F(EcdScreen, EachRefusalShowsItsMessageAndFocusesItsInput)
{
    struct Case {
        const char* name;
        QString form;
        // Runs after the screen is filled with valid values, so it spoils only the input the case
        // is about; an empty function leaves them as they are.
        std::function<void(ecd::TF_ExportacaoECD_90&)> input;
        std::pair<QDate, QDate> closingDates;  // set on the closing for the case, then restored
        QString message;
        framework::Icon icon;
        QString focus;  // objectName of the control that has the focus afterwards
    };
    // Some rows sit on an edge. 31/12/2013 is the last start date refused. The memo "0\n   \n99"
    // has a known branch, a blank line that must be skipped and an unknown branch, and the message
    // has to name 99. An order of two spaces counts as empty.
    const std::vector<Case> cases = {
        {"period before 2014", "G", {}, {QDate(2013, 12, 31), QDate(2014, 12, 31)},
         "Período não permitido nesta versão. Para datas até 31/12/2013 utilizar a versão anterior específica para o "
         "período!",
         framework::Icon::Warning, "<none>"},
        {"branch of no one", "G", [](auto& s) { s.MemoFilial->setPlainText("0\n   \n99"); }, {},
         "Filial (99) não cadastrada para empresa informada!", framework::Icon::Error, "MemoFilial"},
        {"initial date empty", "G", {}, {QDate(), QDate(2022, 12, 31)}, "É necessário informar a Data Inicial!",
         framework::Icon::Error, "cxDateEdit1"},
        {"final date empty", "G", {}, {QDate(2022, 1, 1), QDate()}, "É necessário informar a Data Final!",
         framework::Icon::Error, "cxDateEdit2"},
        {"dates out of order", "G", {}, {QDate(2022, 12, 31), QDate(2022, 1, 1)},
         "A Data Final deverá ser maior que a Data Inicial!", framework::Icon::Error, "cxDateEdit1"},
        {"order empty", "G", [](auto& s) { s.Edit2->setText("  "); }, {}, "É necessário preencher o campo Ordem!",
         framework::Icon::Error, "Edit2"},
        {"path empty", "G", [](auto& s) { s.EditCaminho->clear(); }, {},
         "É necessário informar o Caminho onde o Arquivo será gerado!", framework::Icon::Error, "EditCaminho"},
        {"no book nature", "R", {}, {}, "É necessário selecionar a Natureza do Livro!", framework::Icon::Error,
         "CheckBox1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const hostdb::GeneratedClosing cl = closingOf(k.form);
        // Either date being valid marks a case that changes the period, so a row with one empty
        // date still counts; rows with {} leave both invalid and keep the closing's own dates.
        if (k.closingDates.first.isValid() || k.closingDates.second.isValid())
            exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_INICIAL = :a, DATA_FINAL = :b WHERE ID_APURACAO_CONTABIL = :id",
                 {{"a", QVariant(k.closingDates.first)}, {"b", QVariant(k.closingDates.second)}, {"id", cl.id}});
        const QString dir = testdb::tempDir();
        auto s = screenFor(cl, dir + "/ECD.txt");
        if (k.closingDates.first.isValid() || k.closingDates.second.isValid()) {
            // screenFor has just written the dates of cl, a copy made before the update, so the
            // case's dates must be put in after it.
            s->setDate(s->cxDateEdit1, k.closingDates.first);
            s->setDate(s->cxDateEdit2, k.closingDates.second);
        }
        if (k.input) k.input(*s);
        // Cleared after the screen is prepared, so that only dialogs raised by the click are
        // counted and nothing is left from the case before.
        prompter.clear();
        // Assigned in place: the screen holds the address of this object, so the object itself
        // must stay.
        link = {};
        s->B_Visualiza->click();
        // Restored before the assertions, because a failing ASSERT leaves the test at once and the
        // other tests would then read the altered closing.
        if (k.closingDates.first.isValid() || k.closingDates.second.isValid())
            exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_INICIAL = :a, DATA_FINAL = :b WHERE ID_APURACAO_CONTABIL = :id",
                 {{"a", cl.start}, {"b", cl.end}, {"id", cl.id}});
        // Fatal because the next lines index the first dialog, which an empty list does not have.
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown()[0].text, k.message);
        EXPECT_EQ(int(prompter.shown()[0].icon), int(k.icon));
        // focusWidget() gives the child that last took the focus inside this window, even if the
        // window is not the active one, so the check does not depend on the desktop.
        EXPECT_EQ(nameOf(s->focusWidget()), k.focus);
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(link.stored.isEmpty());
        // A refusal must release the busy flag, or later clicks would be taken for clicks during a
        // run.
        EXPECT_FALSE(s->BotaoClicado());
    }
}

TEST_F(EcdScreen, FinishedRunStoresTheBookAndASecondClickMeanwhileIsIgnored)
{
    const QString dir = testdb::tempDir();
    const QString path = dir + "/ECD.txt";
    auto s = screenFor(closingOf(QStringLiteral("R")), path);
    // Indexes 0 and 1 are books 1 and 2, which come back below as the I012 lines DIARIO GERAL and
    // RAZAO.
    s->CheckBox[0]->setChecked(true);
    s->CheckBox[1]->setChecked(true);
    // A click queued now arrives while the run lets the window process its events.
    bool arrivedDuringRun = false;
    // The outer click does not return until the run is over, so this timer can fire in time only
    // if the run itself processes events. It notes the busy flag first and then clicks again.
    QTimer::singleShot(0, s.get(), [&] {
        arrivedDuringRun = s->BotaoClicado();
        s->B_Visualiza->click();
    });
    s->B_Visualiza->click();

    // Proves that the second click really fell inside the run; without it the single dialog and
    // single stored path below would show nothing about repeated clicks.
    EXPECT_TRUE(arrivedDuringRun);
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Processamento Concluído!"));
    EXPECT_EQ(int(prompter.shown()[0].icon), int(framework::Icon::Information));
    EXPECT_EQ(link.stored, QStringList{path});
    // One pair only: a second run would have added another true and false.
    EXPECT_EQ(link.status, QList<bool>({true, false}));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"ECD.txt"});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray book = f.readAll();
    EXPECT_TRUE(book.startsWith("|0000|LECD|")) << book.left(80).constData();
    // The leading line break ties each match to the start of a line and also checks that lines end
    // in CR LF.
    EXPECT_TRUE(book.contains("\r\n|I012|1|DIARIO GERAL|") && book.contains("\r\n|I012|2|RAZAO|"));
    EXPECT_TRUE(book.contains("|9999|"));
    EXPECT_FALSE(s->BotaoClicado());

    // The finished file was checked and the outcome is on the screen.
    const sped::validate::Report check = sped::validate::checkFile(path);
    auto* panel = s->findChild<sped::validate::ValidationPanel*>(QStringLiteral("PanelValidacao"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("LabelValidacao"))->text(), check.generatedSummary());
    // The panel is compared with a separate check of the same file, not with zero, so the test
    // holds whether or not the generated data yields problems.
    EXPECT_EQ(s->validation().errors(), check.errors());
    EXPECT_EQ(panel->findChild<QTableView*>(QStringLiteral("GridValidacao"))->model()->rowCount(),
              check.problems().size());
    s->grab().save(testdb::artifactsDir() + QStringLiteral("/TF_ExportacaoECD_90_validacao.png"));
}

TEST_F(EcdScreen, ValidationPanelListsTheProblemsAndExportsThem)
{
    sped::validate::Report report;
    report.add({sped::validate::Severity::Error, 12, "I155", "VL_SLD_FIN", QStringLiteral("saldo final 10,00 D"),
                QStringLiteral("9,00 D")});
    report.add({sped::validate::Severity::Warning, 30, "I250", "HIST", QStringLiteral("campo preenchido só com brancos"),
                QString()});
    sped::validate::ValidationPanel panel;
    panel.showReport(report);
    // The label keeps its plural words even for a count of one.
    EXPECT_EQ(panel.LabelValidacao->text(), QStringLiteral("Arquivo gerado: 1 erros, 1 avisos"));
    const QAbstractItemModel* m = panel.GridValidacao->model();
    ASSERT_EQ(m->rowCount(), 2);
    // The grid's columns in order: line, severity in Portuguese, register, field, and the two
    // texts given in the report.
    const QStringList first{"12", "Erro", "I155", "VL_SLD_FIN", "saldo final 10,00 D", "9,00 D"};
    for (int c = 0; c < first.size(); ++c) EXPECT_EQ(m->index(0, c).data().toString(), first[c]);
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("Aviso"));

    const QString file = testdb::tempDir() + QStringLiteral("/problemas.xlsx");
    // Queues the file name that the export's file prompt will receive, so no real dialog waits for
    // a user.
    prompter.answerFile(file);
    panel.B_ExportaValidacao->click();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Exportação do grid concluída."));
    // QFileInfo gives size 0 for a missing file, so this covers both that the file exists and that
    // it has content; the content itself is not compared.
    EXPECT_GT(QFileInfo(file).size(), 0);

    // An empty report must undo the earlier one: the grid is hidden and the export, with nothing
    // to write, is disabled.
    panel.showReport(sped::validate::Report());
    EXPECT_EQ(panel.LabelValidacao->text(), QStringLiteral("Arquivo gerado: 0 erros, 0 avisos"));
    EXPECT_TRUE(panel.GridValidacao->isHidden());
    EXPECT_FALSE(panel.B_ExportaValidacao->isEnabled());
}

// The book is the closing company's: the lookup shows it and is locked, and a run with
// another company in it (and that company's branch codes in the memo) is refused before
// any file instead of writing the closing's book with the other company's branches.
TEST_F(EcdScreen, OpenedForAClosingTheCompanyIsTheClosingsAndAnotherIsRefused)
{
    const hostdb::GeneratedClosing cl = closingOf(QStringLiteral("G"));
    const QString dir = testdb::tempDir();
    auto s = std::make_unique<ecd::TF_ExportacaoECD_90>(c(), routines, &link);
    // Deliberately a company other than the closing's, to show that the closing id decides.
    s->empresaSelecionada = closingOf(QStringLiteral("R")).company;  // the list screen's row may be another
    s->vIdApuracaoContabil = double(cl.id);
    s->show();
    s->setDate(s->cxDateEdit1, cl.start);
    s->setDate(s->cxDateEdit2, cl.end);
    s->Edit2->setText(QStringLiteral("1"));
    s->EditCaminho->setText(dir + "/ECD.txt");
    EXPECT_EQ(s->company(), cl.company);
    EXPECT_FALSE(s->DBLookupComboBox1->isEnabled());

    const qint64 other = closingOf(QStringLiteral("R")).company;
    // The lookup is locked for the user, but code can still change it; this is how the test
    // reaches the check made at the click.
    s->setCompany(other);
    s->DBLookupComboBox1CloseUp();
    s->B_Visualiza->click();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text,
              QStringLiteral("A empresa selecionada (%1) não é a empresa da apuração contábil (%2).").arg(other).arg(cl.company));
    EXPECT_EQ(int(prompter.shown()[0].icon), int(framework::Icon::Error));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(link.stored.isEmpty());
}

TEST_F(EcdScreen, FailureWhileWritingReachesTheErrorDialogWrapped)
{
    QString reported;
    // The handler is global and captures a local variable by reference, so it is removed right
    // after the click, before any assertion.
    framework::installErrorHandler([&](const std::exception& e) { reported = framework::errorText(e); });
    const QString dir = testdb::tempDir();
    const hostdb::GeneratedClosing closing = closingOf(QStringLiteral("G"));
    // A company name the file cannot carry stops the run at its first line.
    db::Query name(c(), QStringLiteral("SELECT RAZAO_SOCIAL FROM KORVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = :e"));
    // Read before the update, since the shared database needs this exact name back.
    const QVariant original = name.bind("e", closing.company).scalar();
    exec("UPDATE KORVO_FIS.EMPRESA SET RAZAO_SOCIAL = :n WHERE CODIGO_EMPRESA = :e",
         {{"n", QStringLiteral("ŁÓDŹ LTDA")}, {"e", closing.company}});
    auto s = screenFor(closing, dir + "/ECD.txt");
    s->B_Visualiza->click();
    framework::installErrorHandler(nullptr);
    // Besides protecting the other tests, the restored name is what lets the second click below
    // succeed.
    exec("UPDATE KORVO_FIS.EMPRESA SET RAZAO_SOCIAL = :n WHERE CODIGO_EMPRESA = :e", {{"n", original}, {"e", closing.company}});

    EXPECT_TRUE(reported.startsWith("Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro retornado.\n"))
        << reported.toStdString();
    // The fixed opening takes 75 characters with its line break, so more than 80 means that the
    // underlying error's own text follows it.
    EXPECT_GT(reported.size(), 80);
    // A failure goes to the error handler and not through the prompter, so no success or refusal
    // dialog may appear beside it.
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_TRUE(link.stored.isEmpty());
    EXPECT_EQ(link.status, QList<bool>({true, false}));
    EXPECT_FALSE(s->BotaoClicado());
    // The next click runs again.
    s->B_Visualiza->click();
    // Exactly one path: the retry stored it and the failed attempt added nothing.
    EXPECT_EQ(link.stored, QStringList{dir + "/ECD.txt"});
}

// The run lets the window process its events. On PostgreSQL a query that an input runs
// meanwhile on the same connection makes the driver drop the rest of the run's open
// read; the book must then be the same as without the user's action, or the run must
// fail, never end early as a shorter book reported as done.
TEST(EcdScreenOnPostgreSQL, UserActionsDuringARunNeverGiveAShorterBook)
{
    // Without a PostgreSQL engine to use, the test ends here with nothing checked.
    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    testdb::FreshDatabase database(db::Engine::PostgreSQL);
    db::Connection& c = database.connection();
    // Far larger than the "tiny" data of the fixture, because the run must read long enough to
    // report line counts while the timer acts.
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("30000"));
    options.createSchema = true;
    const hostdb::GeneratedSummary summary = hostdb::generate(c, options);
    hostdb::GeneratedClosing closing;
    for (const hostdb::GeneratedClosing& cl : summary.closings)
        if (cl.closed && cl.company == 1) {
            closing = cl;
            break;
        }
    // An id of 0 means that the search above found no closed closing of company 1.
    ASSERT_NE(closing.id, 0);
    hostdb::LocalRoutines routines(c);
    const QString dir = testdb::tempDir();

    ecd::Request alone;
    alone.closingId = closing.id;
    alone.order = QStringLiteral("1");
    alone.path = dir + "/SOZINHO.txt";
    // The reference book: same closing and order, written by the generator alone with no window
    // and no events in between.
    ecd::Generator(c, routines).run(alone);
    QFile aloneFile(alone.path);
    ASSERT_TRUE(aloneFile.open(QIODevice::ReadOnly));
    const QByteArray expected = aloneFile.readAll();

    // Makes the run's own connection reachable by this alias, so that a lookup going through it
    // shares the connection. The alias points to a local object and is removed before the
    // assertions.
    db::Connection::registerAlias(QStringLiteral("Data_Base"), &c);
    framework::ScriptedPrompter prompter;
    Link link;
    QString reported;
    framework::installErrorHandler([&](const std::exception& e) { reported = framework::errorText(e); });
    auto s = std::make_unique<ecd::TF_ExportacaoECD_90>(c, routines, &link);
    s->empresaSelecionada = closing.company;
    s->vIdApuracaoContabil = double(closing.id);
    s->show();
    s->setDate(s->cxDateEdit1, closing.start);
    s->setDate(s->cxDateEdit2, closing.end);
    s->Edit2->setText(QStringLiteral("1"));
    s->EditCaminho->setText(dir + "/ECD.txt");

    // Whenever the run reports lines (its reads are open then), the user opens the
    // branch search and presses keys in the memo and the lookup; a search dialog that
    // opened is closed again.
    int actions = 0, enabledInputs = 0;
    // Remembers the text last acted on, so the user acts once for each new progress message and
    // not at every tick.
    QString lastProgress;
    QTimer user;
    // Interval 0 fires on each pass of the event loop, so the user's actions fall wherever the run
    // processes events.
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // A modal dialog takes priority: one left open by an earlier action would block the
        // window, so this tick only closes it.
        if (auto* modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        auto* label = s->findChild<QLabel*>(QStringLiteral("lbProgresso"));
        // Acts only while the run is busy and its label speaks of lines, which is when its reads
        // are open.
        if (!s->BotaoClicado() || !label->text().contains(QStringLiteral("linhas")) || label->text() == lastProgress) return;
        lastProgress = label->text();
        ++actions;
        // Counted before the clicks and keys below, so it shows the state in which the run left
        // the inputs. Each action can add up to four; the test expects a total of 0.
        for (QWidget* w : std::initializer_list<QWidget*>{s->b_filial, s->MemoFilial, s->DBLookupComboBox1, s->Edit2})
            enabledInputs += w->isEnabled() ? 1 : 0;
        QTest::mouseClick(s->b_filial, Qt::LeftButton);
        QTest::keyClick(s->MemoFilial, Qt::Key_F3);
        QTest::keyClick(s->DBLookupComboBox1, Qt::Key_Down);
    });
    user.start();
    // Returns only when the run has finished or failed; the timer works inside this call.
    s->B_Visualiza->click();
    user.stop();
    framework::installErrorHandler(nullptr);
    db::Connection::unregisterAlias(QStringLiteral("Data_Base"));

    // Guards against an empty success: with no action during the reads, equal books would prove
    // nothing.
    EXPECT_GT(actions, 0) << "the run never reported lines while reading";
    EXPECT_EQ(enabledInputs, 0) << "inputs stayed usable during the run";
    // Two outcomes are accepted. A reported error must come without a dialog or a stored path;
    // otherwise the run must announce completion and its file must match the reference byte for
    // byte.
    if (!reported.isEmpty()) {
        EXPECT_TRUE(prompter.shown().isEmpty());
        EXPECT_TRUE(link.stored.isEmpty());
    } else {
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Processamento Concluído!"));
        QFile f(dir + "/ECD.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray book = f.readAll();
        EXPECT_EQ(book.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch prints this message and not two whole
        // books; the size check above already gives the lengths.
        EXPECT_TRUE(book == expected) << "the book differs from the one written without the user's actions";
    }
}
