// The search dialog on a real host database, the click guard of the report screen base,
// the simple dialog's keys and the string tables in the three languages.
#include "fixture.h"

#include "framework/form5.h"
#include "framework/pesquisaglobal5.h"
#include "framework/print_form5.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace fwtest;
using framework::TF_PesquisaGlobal5;

namespace {

class SearchDialog : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        historicos({{1, "BANCO DO BRASIL"}, {3, "Caixa de reserva"}, {5, "CAIXA GERAL"}, {14, "AGUA D'OESTE"}});
    }
    // Types a text in the search bar and presses Enter there.
    static void procura(TF_PesquisaGlobal5* d, const QString& comparacao, const QString& texto)
    {
        d->ComboBox2->setCurrentIndex(d->ComboBox2->findText(comparacao));
        d->Word_Search->setFocus();
        d->Word_Search->clear();
        QTest::keyClicks(d->Word_Search, texto);
        QTest::keyClick(d->Word_Search, Qt::Key_Return);
    }
    const QString sql = QStringLiteral("SELECT codigo_historico \"Código\", descricao \"Descrição\" FROM KORVO_FIS.HISTORICO");
};

TEST_P(SearchDialog, OneMatchingRowIsChosenAtOnceAlsoWithAQuoteInTheText)
{
    TF_PesquisaGlobal5 dialog;
    struct Caso {
        const char* comparacao;
        const char* texto;
        int codigo;
    } casos[] = {{"Contendo", "d'oeste", 14}, {"Iniciado", "banco", 1}, {"=", "CAIXA GERAL", 5}};
    for (const Caso& c : casos) {
        quandoModal([&](QWidget*) { procura(&dialog, QLatin1String(c.comparacao), QString::fromUtf8(c.texto)); });
        const QVariant r = dialog.Open(sql, 1, 2, 3, framework::pgWordSearch);
        EXPECT_EQ(r.toLongLong(), c.codigo) << c.texto;
    }
    EXPECT_EQ(dialog.Query, nullptr);  // the query goes with the Open
}

TEST_P(SearchDialog, SeveralMatchesStayOpenAndCancelGivesNull)
{
    TF_PesquisaGlobal5 dialog;
    int linhas = -1;
    QWidget* foco = nullptr;
    quandoModal([&](QWidget*) {
        procura(&dialog, QStringLiteral("Contendo"), QStringLiteral("caixa"));  // CAIXA GERAL and Caixa alike
        linhas = dialog.Query->recordCount();
        foco = dialog.focusWidget();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
        dialog.DBGrid1->setFocus();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);  // Enter in the grid accepts
    });
    const QVariant r = dialog.Open(sql, 2, 2, 3, framework::pgWordSearch, QStringLiteral("Código"));
    EXPECT_EQ(linhas, 2);
    EXPECT_EQ(foco, dialog.Word_Search);
    EXPECT_EQ(r.toString(), QStringLiteral("CAIXA GERAL"));  // second of the two, in code order

    quandoModal([&](QWidget*) { dialog.B_Cancela->click(); });
    EXPECT_TRUE(dialog.Open(sql, 1, 1, 1, framework::pgSingle).isNull());
}

TEST_P(SearchDialog, RowidIsNeitherShownNorOffered)
{
    TF_PesquisaGlobal5 dialog;
    QStringList oferecidas;
    QStringList mostradas;
    quandoModal([&](QWidget*) {
        for (int i = 0; i < dialog.ComboBox1->count(); ++i) oferecidas << dialog.ComboBox1->itemText(i);
        for (int i = 0; i < dialog.DBGrid1->columnCount(); ++i) mostradas << dialog.DBGrid1->column(i).fieldName;
        dialog.DBGrid1TitleClick(1);  // order by the description
        dialog.B_OK->click();
    });
    const QVariant r = dialog.Open(QStringLiteral("SELECT id_historico ROWID, codigo_historico \"Código\", descricao \"Descrição\""
                                                  " FROM KORVO_FIS.HISTORICO"),
                                   2, 1, 1, framework::pgWordSearch);
    EXPECT_EQ(oferecidas, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
    EXPECT_EQ(mostradas, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
    EXPECT_EQ(r.toLongLong(), 14);  // AGUA D'OESTE comes first by description
}

KORVO_INSTANTIATE_ENGINES(SearchDialog);

// A generation screen whose action runs the event loop, as a long generation does.
class Geracao : public framework::TF_Print_Form5 {
public:
    void B_VisualizaClick() override
    {
        ++inicios;
        if (inicios == 1) B_Visualiza->click();  // a second click while the first runs
        if (falha) throw korvo::Error(QStringLiteral("falhou"));
        ++fins;
    }
    int inicios = 0, fins = 0;
    bool falha = false;
};

TEST(PrintForm, ClickGuardIgnoresASecondClickWhileARunIsGoing)
{
    framework::ScriptedPrompter prompter;
    Geracao tela;
    tela.B_Visualiza->setText(QStringLiteral("&Gerar Arquivo"));
    tela.falha = true;
    tela.B_Visualiza->click();
    EXPECT_EQ(tela.inicios, 1);  // the inner click was ignored, silently
    EXPECT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("falhou"));
    EXPECT_FALSE(tela.BotaoClicado());
    tela.falha = false;
    tela.B_Visualiza->click();  // works again after a failed run
    EXPECT_EQ(tela.inicios, 2);
    EXPECT_EQ(tela.fins, 1);
    EXPECT_EQ(prompter.shown().size(), 1);
}

TEST(SingleForm, EnterMovesOnExceptInAMemoAndEscCloses)
{
    framework::TF_Single_Form5 tela;
    auto* a = new QLineEdit(tela.ClientArea);
    auto* memo = new QPlainTextEdit(tela.ClientArea);
    auto* b = new QLineEdit(tela.ClientArea);
    tela.clientLayout()->addWidget(a);
    tela.clientLayout()->addWidget(memo);
    tela.clientLayout()->addWidget(b);
    tela.show();
    tela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(tela.focusWidget(), memo);
    QTest::keyClicks(memo, QStringLiteral("x"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("y"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("x\ny"));
    EXPECT_EQ(tela.focusWidget(), memo);
    QTest::keyClick(&tela, Qt::Key_Escape);
    EXPECT_FALSE(tela.isVisible());
}

TEST(StringTables, TextsFollowTheLanguageOfTheSession)
{
    int idioma = framework::Ingles;
    framework::Services s;
    s.idiomaAtivo = [&] { return idioma; };
    framework::installServices(s);
    struct Caso {
        int idioma;
        const char* visualiza;
        const char* hint;
        const char* exclui;
    } casos[] = {
        {framework::Portugues, "&Visualiza", "Exibir o relatório em vídeo", "Deseja excluir registro?"},
        {framework::Espanhol, "&Ver", "Vea el informe en video", "Desea borrar el registro?"},
        {framework::Ingles, "&View", "View the report on video", "Do you delete record?"},
    };
    for (const Caso& c : casos) {
        idioma = c.idioma;
        framework::TF_Print_Form5 tela;
        EXPECT_EQ(tela.B_Visualiza->text(), QString::fromUtf8(c.visualiza));
        EXPECT_EQ(tela.B_Visualiza->toolTip(), QString::fromUtf8(c.hint));
        framework::TF_DetailGrid5 detalhe;
        EXPECT_EQ(detalhe.siLang_F_DetailGrid5->GetText(QStringLiteral("IDS_0")), QString::fromUtf8(c.exclui));
    }
    framework::resetServices();
}

} // namespace
