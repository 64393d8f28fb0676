// The closing register as the host opens it: the plug-in library loaded with dlopen, the
// connection handed over with DBSync, Ex_F_ApuracaoContabil called, and the list and
// detail screens driven through their widgets, on SQLite and PostgreSQL, with the host
// database checked after each step. Screenshots of the list and of every page of the
// detail screen (closed and open closing) go to the test artifacts.
#include "db/query.h"
#include "faultsweep.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "plugin.h"
#include "screens.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testui::quandoModal;
using testui::clica;
using testui::filho;
using testui::topLevel;

// Types into an editor as the user would and leaves it for another control.
void digita(QWidget* janela, const QString& editor, const QString& texto, const QString& proximo)
{
    auto* e = filho<QLineEdit>(janela, editor);
    if (!e) return;
    QApplication::setActiveWindow(janela);
    e->setFocus();
    e->selectAll();
    if (texto.isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
    else QTest::keyClicks(e, texto);
    if (auto* p = filho<QWidget>(janela, proximo)) p->setFocus();
}

// Answers the next message box with a button and records its text (or, for the error
// dialog, its text and closes it).
void responde(QString* texto, QMessageBox::StandardButton b = QMessageBox::Ok)
{
    quandoModal([texto, b](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            if (texto) *texto = box->text();
            if (QAbstractButton* bt = box->button(b)) bt->click();
            else box->close();
        } else {
            if (auto* memo = m->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")); memo && texto)
                *texto = memo->toPlainText();
            if (auto* s = m->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) s->click();
            else m->close();
        }
    });
}

class ClosingScreens : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, TIPO_PESSOA) VALUES "
             "(1, 'ALFA', '11222333000181', 'J'), (2, 'BETA FILIAL', '11222333000262', 'J'),"
             " (3, 'GAMA COLIGADA', '52998224725', 'F'), (4, 'DELTA', '11444777000161', 'J')");
        exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA,"
             " PADRAO) VALUES (1, 1, 2, 2, 1, 0, 0), (2, 1, 3, 3, 1, 1, 0)");
        exec("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1), (2), (3)");
        // Two closings of ALFA, each able to pass the closing checks.
        apuracao(11, QDate(2022, 1, 1), QDate(2022, 12, 31));
        apuracao(12, QDate(2023, 1, 1), QDate(2023, 12, 31));
        hostdb::LocalRoutines r(connection());
        r.setPrograma(QStringLiteral("APURACAO"));
        r.SET_EMPRESA(2);  // the session's company is a plain branch: its head office is preselected
    }
    void TearDown() override
    {
        plugin.reset();
        EngineTest::TearDown();
    }

    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }
    QString valor(const QString& sql)
    {
        const QVariant v = db::Query(connection(), sql).scalar();
        return v.isNull() ? QString() : v.toString();
    }
    QString coluna(qint64 id, const char* col)
    {
        return valor(QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = %2")
                         .arg(QLatin1String(col))
                         .arg(id))
            .left(10);
    }
    void apuracao(qint64 id, const QDate& inicio, const QDate& fim)
    {
        exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
             " DATA_CRIACAO, USUARIO_CRIACAO, ECF_SIT_ESPECIAL, ECF_FORMA_APURACAO, ECF_FORMA_TRIB_PER, ECF_MES_BAL_RED,"
             " ECF_CONTADOR_COD_QUALIF, ECF_CONTADOR_RESP_LEGAL, ECF_PROCURADOR_RESP_LEGAL, ECD_FINALIDADE_ESCRITURACAO,"
             " ECF_FORMA_TRIBUTACAO, ECF_IND_PJ_HAB, ECF_RETIFICADORA, ECF_ECD_TIPO, ECF_IND_ALIQ_CSLL)"
             " VALUES (:id, 1, :i, :f, :i, 'KORVO', 0, 'A', 'R', 'E', 910, 'S', 'N', 0, 1, 'N', 'N', 0, '2')",
             {{"id", id}, {"i", inicio}, {"f", fim}});
    }
    void direitos(int noInsert, int noUpdate, int noDelete)
    {
        exec("INSERT INTO KORVO.DIREITO_PROGRAMA (PROGRAMA, NO_INSERT, NO_UPDATE, NO_DELETE) VALUES ('APURACAO', :i, :u, :d)",
             {{"i", noInsert}, {"u", noUpdate}, {"d", noDelete}});
    }
    void salvaImagem(QWidget* w, const QString& nome) { testui::salvaImagem(w, nome, GetParam()); }
    // Opens the register (non-modal) and returns the list.
    QWidget* abre() { return testui::abreApuracao(plugin, connection().qtName()); }
    static QStringList grade(QWidget* lista)
    {
        QStringList out;
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        for (int r = 0; g && r < g->model()->rowCount(); ++r) {
            QStringList cel;
            for (int c = 0; c < g->model()->columnCount(); ++c) cel << g->model()->index(r, c).data().toString();
            out << cel.join(u'|');
        }
        return out;
    }
    static void seleciona(QWidget* lista, qint64 id)
    {
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toLongLong() == id) {
                g->setCurrentIndex(g->model()->index(r, 0));
                return;
            }
        ADD_FAILURE() << "closing " << id << " not listed";
    }
    // Opens the detail screen on a closing and runs the action in it.
    void altera(QWidget* lista, qint64 id, std::function<void(QWidget*)> acao)
    {
        seleciona(lista, id);
        bool viu = false;
        quandoModal([&](QWidget* d) {
            viu = true;
            acao(d);
            if (d->isVisible()) {
                // Whatever is left unsaved is discarded, when the screen asks about it.
                QWidget* antes = QApplication::activeModalWidget();
                QTimer descarta;
                descarta.setInterval(5);
                QObject::connect(&descarta, &QTimer::timeout, [antes] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (box && box != antes && box->isVisible()) box->button(QMessageBox::No)->click();
                });
                descarta.start();
                clica(d, QStringLiteral("B_Sair"));
                // A screen that cannot leave (its cancel failed) is closed all the same.
                if (auto* janela = qobject_cast<QDialog*>(d); janela && janela->isVisible()) janela->reject();
            }
        });
        clica(lista, QStringLiteral("B_Altera"));
        EXPECT_TRUE(viu);
    }

    std::unique_ptr<testui::Plugin> plugin;
};

TEST_P(ClosingScreens, ListCreatesThroughTheDetailScreenWithScreenshots)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Apuração Contábil"));
    auto* empresa = filho<QComboBox>(lista, QStringLiteral("DBLookupComboBox1"));
    ASSERT_NE(empresa, nullptr);
    QStringList empresas;
    for (int i = 0; i < empresa->count(); ++i) empresas << empresa->itemText(i);
    EXPECT_EQ(empresas, (QStringList{QStringLiteral("(01) ALFA"), QStringLiteral("(03) GAMA COLIGADA")}));
    EXPECT_EQ(empresa->currentText(), QStringLiteral("(01) ALFA"));
    EXPECT_FALSE(filho<QWidget>(lista, QStringLiteral("B_Filtro"))->isVisible());
    EXPECT_FALSE(filho<QWidget>(lista, QStringLiteral("B_Print"))->isVisible());
    EXPECT_EQ(grade(lista), (QStringList{QStringLiteral("11|01/01/2022|31/12/2022|KORVO||"),
                                         QStringLiteral("12|01/01/2023|31/12/2023|KORVO||")}));

    // A new closing: key from the sequence, values carried from the latest closing,
    // the end derived from the typed start.
    QString fim, csll, aviso;
    quandoModal([&](QWidget* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("F_ApuracaoContabilDetalhe"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Apuração Contábil Detalhe"));
        EXPECT_EQ(filho<QLineEdit>(d, QStringLiteral("DBEditApuracao"))->text(), QStringLiteral("1"));
        // Another page without a start date is refused.
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        responde(&aviso);
        paginas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsQuestionario")));
        EXPECT_EQ(paginas->currentWidget()->objectName(), QStringLiteral("tsGerais"));
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        fim = filho<QLineEdit>(d, QStringLiteral("cxDBDateEdit2"))->text();
        csll = filho<QLabel>(d, QStringLiteral("lbl_ECF_IND_ALIQ_CSLL"))->text();
        clica(d, QStringLiteral("B_Grava"));
    });
    clica(lista, QStringLiteral("B_Novo"));
    EXPECT_EQ(aviso, QStringLiteral("ATENÇÃO! Informe a data inicial."));
    EXPECT_EQ(fim, QStringLiteral("31/12/2024"));
    EXPECT_EQ(csll, QStringLiteral("PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%"));
    EXPECT_EQ(coluna(1, "DATA_FINAL"), QStringLiteral("2024-12-31"));
    EXPECT_EQ(coluna(1, "ECF_CONTADOR_COD_QUALIF"), QStringLiteral("910"));  // copied from closing 12
    EXPECT_EQ(coluna(1, "ECF_IND_ALIQ_CSLL"), QStringLiteral("1"));          // reset by the 2024 start
    EXPECT_EQ(coluna(1, "ECF_TIP_ESC_PRE"), QString());  // "L" by default, emptied: not presumed profit
    EXPECT_EQ(grade(lista).size(), 3);
    salvaImagem(lista, QStringLiteral("apuracao_lista"));

    // Screenshots of every page, open (12) and closed (11 once closed directly).
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d, USUARIO_FECHAMENTO = 'ANA' "
         "WHERE ID_APURACAO_CONTABIL = 11",
         {{"d", QDate(2023, 3, 1)}});
    clica(lista, QStringLiteral("B_Localiza"));
    for (const auto& [id, estado] : {std::pair{qint64(12), QStringLiteral("aberta")}, std::pair{qint64(11), QStringLiteral("fechada")}}) {
        QString botao;
        bool leitura = false;
        altera(lista, id, [&](QWidget* d) {
            auto* externas = filho<QTabWidget>(d, QStringLiteral("PageControl1"));
            auto* internas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
            for (int i = 0; i < internas->count(); ++i) {
                internas->setCurrentIndex(i);
                salvaImagem(d, QStringLiteral("apuracao_detalhe_%1_%2").arg(estado, internas->currentWidget()->objectName()));
            }
            externas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
            salvaImagem(d, QStringLiteral("apuracao_detalhe_%1_tsFechamento").arg(estado));
            botao = filho<QToolButton>(d, QStringLiteral("btnFechar"))->text();
            leitura = !filho<QWidget>(d, QStringLiteral("lcb_ECF_FORMA_TRIBUTACAO"))->isEnabled();
        });
        EXPECT_EQ(botao, id == 11 ? QStringLiteral("Reabrir") : QStringLiteral("Fechar"));
        EXPECT_EQ(leitura, id == 11);
    }
    lista->close();
}

TEST_P(ClosingScreens, CloseAndReopenFollowTheOtherClosingsAndKeepTheBufferOnRefusal)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    struct Passo {
        qint64 id;
        QString recusa;   // empty: the click succeeds
        QString botaoDepois;
    };
    const Passo passos[] = {
        // A refusal names the closing in the way by its key and period.
        {12, QStringLiteral("Operação não permitida! Existem períodos de apuração anterior ao atual em aberto.\n"
                            "Em aberto: apuração 11, de 01/01/2022 a 31/12/2022."),
         QStringLiteral("Fechar")},
        {11, {}, QStringLiteral("Reabrir")},
        {12, {}, QStringLiteral("Reabrir")},
        {11, QStringLiteral("Operação não permitida! Existem períodos de apuração posterior ao atual já fechados.\n"
                            "Já fechada: apuração 12, de 01/01/2023 a 31/12/2023."),
         QStringLiteral("Reabrir")},
        {12, {}, QStringLiteral("Fechar")},  // reopened
    };
    for (const Passo& p : passos) {
        const QString antes = coluna(p.id, "DATA_FECHAMENTO");
        QString mostrado, botao, dataAntes, dataDepois;
        altera(lista, p.id, [&](QWidget* d) {
            dataAntes = filho<QLineEdit>(d, QStringLiteral("DBEditDataFechamento"))->text();
            if (!p.recusa.isEmpty()) responde(&mostrado);
            clica(d, QStringLiteral("btnFechar"));
            botao = filho<QToolButton>(d, QStringLiteral("btnFechar"))->text();
            dataDepois = filho<QLineEdit>(d, QStringLiteral("DBEditDataFechamento"))->text();
        });
        EXPECT_EQ(mostrado, p.recusa) << p.id;
        EXPECT_EQ(botao, p.botaoDepois) << p.id;
        if (p.recusa.isEmpty()) {
            EXPECT_NE(coluna(p.id, "DATA_FECHAMENTO"), antes) << p.id;
        } else {
            EXPECT_EQ(coluna(p.id, "DATA_FECHAMENTO"), antes) << p.id;
            EXPECT_EQ(dataDepois, dataAntes) << p.id;  // the buffer is as it was
        }
    }
    EXPECT_FALSE(coluna(11, "USUARIO_FECHAMENTO").isEmpty());
    EXPECT_TRUE(coluna(12, "USUARIO_FECHAMENTO").isEmpty());

    // A closing check refuses the close, pressed on the page "Fechamento": the message,
    // the stamps stay empty, and the editor of the value to fix, on its own page, takes
    // the focus; a missing item of the CRC is named.
    struct Recusada {
        const char* ajuste;
        QString mensagem;
        QString editor;
    } recusadas[] = {
        {"ECF_MES_BAL_RED = NULL",
         QStringLiteral("Se Forma de Apuração igual \"Anual\" a forma de apuração da estivativa mensal deve ser informada!"),
         QStringLiteral("lcb_ECF_MES_BAL_RED")},
        {"ECF_MES_BAL_RED = 'E', ECF_CONTADOR_COD_QUALIF = 900, ECF_CONTADOR_CRC = '123', ECF_CONTADOR_CRC_UF = NULL",
         QStringLiteral("O assinante da escrituração que estiver qualificado como Contador deverá ter os dados do CRC "
                        "preenchidos.\nFalta preencher: UF do CRC (bloco \"Contador\")."),
         QStringLiteral("lcb_ECF_CONTADOR_CRC_UF")},
    };
    for (const Recusada& r : recusadas) {
        exec(QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET %1, ECF_CONTADOR_CRC_DATA = :d WHERE ID_APURACAO_CONTABIL = 12")
                 .arg(QLatin1String(r.ajuste)),
             {{"d", QDate(2024, 6, 30)}});
        clica(lista, QStringLiteral("B_Localiza"));
        QString recusa, dataDepois, focado, pagina;
        altera(lista, 12, [&](QWidget* d) {
            filho<QTabWidget>(d, QStringLiteral("PageControl1"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
            responde(&recusa);
            clica(d, QStringLiteral("btnFechar"));
            dataDepois = filho<QLineEdit>(d, QStringLiteral("DBEditDataFechamento"))->text();
            focado = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            pagina = filho<QTabWidget>(d, QStringLiteral("PageControl1"))->currentWidget()->objectName();
            if (r.editor == QLatin1String("lcb_ECF_CONTADOR_CRC_UF")) salvaImagem(d, QStringLiteral("apuracao_recusa_crc"));
        });
        EXPECT_EQ(recusa, r.mensagem);
        EXPECT_EQ(focado, r.editor);
        EXPECT_EQ(pagina, QStringLiteral("tsParametros"));
        EXPECT_EQ(dataDepois, QString());
        EXPECT_TRUE(coluna(12, "DATA_FECHAMENTO").isEmpty());
    }
    lista->close();
}

TEST_P(ClosingScreens, PeriodicitySwitchDeletesOnlyWithTheSave)
{
    testui::ErroInesperado inesperado;
    hostdb::LocalRoutines r(connection());
    r.InserePeriodosLalur(12, 0, {});
    r.InserePeriodosLacs(12, 0, {});
    r.INSERE_PERIODOS_L210(12, 0, {});
    const auto linhas = [&] {
        return valor("SELECT (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 12)"
                     " + (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LACS WHERE ID_APURACAO_CONTABIL = 12)"
                     " + (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_L210 WHERE ID_APURACAO_CONTABIL = 12)")
            .toLongLong();
    };
    const qint64 antes = linhas();
    ASSERT_GT(antes, 0);
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);

    struct Caso {
        QList<QMessageBox::StandardButton> respostas;
        bool grava;
        int perguntas;
        QString forma;
        bool apagou;
    } casos[] = {
        {{QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes}, false, 3, QStringLiteral("A"), false},  // discarded
        {{QMessageBox::Yes, QMessageBox::No}, true, 2, QStringLiteral("A"), false},                      // refused
        {{QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes}, true, 3, QStringLiteral("T"), true},
    };
    for (const Caso& c : casos) {
        QStringList perguntas;
        QString mostrada;
        altera(lista, 12, [&](QWidget* d) {
            // Each question answered in turn (a box may reuse the last one's address, so
            // boxes are told apart by being shown, not by identity).
            int i = 0;
            QTimer respostas;
            respostas.setInterval(5);
            QObject::connect(&respostas, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || i >= c.respostas.size()) return;
                perguntas << box->text();
                box->button(c.respostas[i++])->click();
            });
            respostas.start();
            clica(d, QStringLiteral("rg_ECF_FORMA_APURACAO_1"));
            mostrada = filho<QRadioButton>(d, QStringLiteral("rg_ECF_FORMA_APURACAO_1"))->isChecked() ? "T" : "A";
            if (c.grava) clica(d, QStringLiteral("B_Grava"));
        });
        EXPECT_EQ(perguntas.size(), c.perguntas);
        EXPECT_EQ(perguntas.value(0),
                  QStringLiteral("Já existe apuração Anual, deseja apagá-la para gerar de forma trimestral para LALUR?"));
        EXPECT_EQ(mostrada, c.respostas.contains(QMessageBox::No) ? QStringLiteral("A") : QStringLiteral("T"));
        EXPECT_EQ(coluna(12, "ECF_FORMA_APURACAO"), c.forma);
        EXPECT_EQ(linhas(), c.apagou ? 0 : antes);
    }
    lista->close();
}

TEST_P(ClosingScreens, ViewOnlyLockDisablesEveryWritingAction)
{
    testui::ErroInesperado inesperado;
    direitos(0, 1, 0);
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QStringList ativos;
    altera(lista, 12, [&](QWidget* d) {
        for (const char* n : {"B_Grava", "B_Novo", "btnFechar", "btnAnexarTermo", "btnRemoverTermo", "rg_ECF_FORMA_APURACAO",
                              "lcb_ECF_FORMA_TRIBUTACAO", "cxDBDateEdit1", "rg_ECF_OPT_REFIS", "rb_ECF_CONTADOR_RESP_LEGAL",
                              "btnAdicionaAuditor", "btnExcluiAuditor"})
            if (filho<QWidget>(d, QLatin1String(n))->isEnabled()) ativos << QLatin1String(n);
        auto* data = filho<QLineEdit>(d, QStringLiteral("cxDBDateEdit1"));
        EXPECT_TRUE(data->isReadOnly());
        EXPECT_EQ(filho<QTableWidget>(d, QStringLiteral("grdAuditores"))->editTriggers(),
                  QAbstractItemView::NoEditTriggers);
        // What may not be changed looks so: a read-only editor has the window's fill, not
        // the white of a field to type in; a disabled tool button greys its navy caption.
        EXPECT_EQ(data->palette().color(QPalette::Active, QPalette::Base),
                  data->palette().color(QPalette::Active, QPalette::Window));
        auto* grava = filho<QWidget>(d, QStringLiteral("B_Grava"));
        EXPECT_NE(grava->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0, 0, 128));
        EXPECT_EQ(grava->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 128));
        // Reading stays: the stored files can be exported, their paths chosen.
        for (const char* n : {"btnExportarEcd", "btnExportarEcf", "btnCaminhoEcd", "btnCaminhoEcf", "B_Sair"})
            EXPECT_TRUE(filho<QWidget>(d, QLatin1String(n))->isEnabled()) << n;
        filho<QTabWidget>(d, QStringLiteral("PageControl1"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
        salvaImagem(d, QStringLiteral("apuracao_detalhe_somente_leitura"));
    });
    EXPECT_EQ(ativos, QStringList{});
    EXPECT_TRUE(filho<QWidget>(lista, QStringLiteral("B_Exportar"))->isEnabled());
    // With the right to change, the same editor is white again.
    exec("DELETE FROM KORVO.DIREITO_PROGRAMA");
    altera(lista, 12, [&](QWidget* d) {
        auto* data = filho<QLineEdit>(d, QStringLiteral("cxDBDateEdit1"));
        EXPECT_FALSE(data->isReadOnly());
        EXPECT_NE(data->palette().color(QPalette::Active, QPalette::Base),
                  data->palette().color(QPalette::Active, QPalette::Window));
    });
    lista->close();
}

// The independent auditors of a closing: edited in the grid of their page, checked
// before the save and written with the closing in its transaction; the grid shows what
// is stored.
TEST_P(ClosingScreens, AuditorsGridSavesWithTheClosing)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    const auto auditores = [this] {
        QStringList out;
        db::Query q(connection(), QStringLiteral("SELECT CPF_CNPJ, NOME, REGISTRO_CVM, DATA_INICIO, DATA_FIM FROM "
                                                 "KORVO_FIS.APURACAO_CONTABIL_AUDITOR WHERE ID_APURACAO_CONTABIL = 12 "
                                                 "ORDER BY NOME"));
        q.open();
        while (q.next())
            out << QStringList{q.text(0), q.text(1), q.text(2), q.date(3).toString(u"dd/MM/yyyy"),
                               q.date(4).toString(u"dd/MM/yyyy")}.join(u'|');
        return out;
    };
    const auto preenche = [](QTableWidget* g, int linha, const QStringList& textos) {
        for (int c = 0; c < textos.size(); ++c) g->item(linha, c)->setText(textos[c]);
    };
    QString recusa;
    altera(lista, 12, [&](QWidget* d) {
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        paginas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsAuditores")));
        auto* g = filho<QTableWidget>(d, QStringLiteral("grdAuditores"));
        EXPECT_EQ(g->rowCount(), 0);
        clica(d, QStringLiteral("btnAdicionaAuditor"));
        preenche(g, 0, {"529.982.247-25", "HELENA COUTINHO", "", "01/01/2023", ""});
        clica(d, QStringLiteral("btnAdicionaAuditor"));
        preenche(g, 1, {"11222333000181", "PAULISTA AUDITORES", "", "01012023", "311223"});  // typed as digits
        // An individual auditor without the CVM registration: refused, nothing written.
        responde(&recusa);
        clica(d, QStringLiteral("B_Grava"));
        EXPECT_TRUE(d->isVisible());
        preenche(g, 0, {"529.982.247-25", "HELENA COUTINHO", "8821", "01/01/2023", "31/02/2023"});
        QString data;
        responde(&data);
        clica(d, QStringLiteral("B_Grava"));
        EXPECT_EQ(data, QStringLiteral("\"31/02/2023\" não é uma data válida do auditor independente HELENA COUTINHO. "
                                       "Digite dd/mm/aaaa ou só os dígitos, ddmmaaaa."));
        g->item(0, 4)->setText(QString());
        salvaImagem(d, QStringLiteral("apuracao_auditores"));
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_EQ(recusa, QStringLiteral("Informe o registro na CVM do auditor independente HELENA COUTINHO (pessoa física)."));
    EXPECT_EQ(auditores(), (QStringList{"52998224725|HELENA COUTINHO|8821|01/01/2023|",
                                        "11222333000181|PAULISTA AUDITORES||01/01/2023|31/12/2023"}));

    // Opened again: the stored rows; one removed and one changed go with the next save.
    QStringList mostrado;
    altera(lista, 12, [&](QWidget* d) {
        auto* g = filho<QTableWidget>(d, QStringLiteral("grdAuditores"));
        for (int r = 0; r < g->rowCount(); ++r) mostrado << g->item(r, 1)->text();
        g->setCurrentCell(0, 0);
        clica(d, QStringLiteral("btnExcluiAuditor"));
        g->item(0, 2)->setText(QStringLiteral("10456"));
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_EQ(mostrado, (QStringList{"HELENA COUTINHO", "PAULISTA AUDITORES"}));
    EXPECT_EQ(auditores(), QStringList{"11222333000181|PAULISTA AUDITORES|10456|01/01/2023|31/12/2023"});

    // Leaving after changing the grid only asks like a changed row: "No" keeps what is
    // stored, "Yes" saves the grid with the closing.
    for (const auto resposta : {QMessageBox::No, QMessageBox::Yes}) {
        QString pergunta;
        altera(lista, 12, [&](QWidget* d) {
            auto* g = filho<QTableWidget>(d, QStringLiteral("grdAuditores"));
            g->item(0, 2)->setText(QStringLiteral("20789"));
            responde(&pergunta, resposta);
            clica(d, QStringLiteral("B_Sair"));
            EXPECT_FALSE(d->isVisible());
        });
        EXPECT_EQ(pergunta, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
        EXPECT_EQ(auditores(), QStringList{QStringLiteral("11222333000181|PAULISTA AUDITORES|%1|01/01/2023|31/12/2023")
                                               .arg(resposta == QMessageBox::Yes ? "20789" : "10456")});
    }
    lista->close();
}

TEST_P(ClosingScreens, DeleteGuardAndDependents)
{
    testui::ErroInesperado inesperado;
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d WHERE ID_APURACAO_CONTABIL = 11",
         {{"d", QDate(2023, 2, 1)}});  // half-stamped: open for the detail screen, not deletable
    hostdb::LocalRoutines(connection()).InserePeriodosLalur(12, 1, {});
    exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA)"
         " VALUES (1, 12, 3)");
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString mensagem;
    seleciona(lista, 11);
    quandoModal([&](QWidget* m) {
        responde(&mensagem);
        qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click();
    });
    clica(lista, QStringLiteral("B_Exclui"));
    EXPECT_EQ(mensagem, QStringLiteral("Não é possível excluir o período de apuração contábil pois o mesmo se encontra "
                                       "fechado!"));
    EXPECT_EQ(coluna(11, "ID_APURACAO_CONTABIL"), QStringLiteral("11"));

    seleciona(lista, 12);
    responde(nullptr, QMessageBox::Yes);
    clica(lista, QStringLiteral("B_Exclui"));
    EXPECT_EQ(coluna(12, "ID_APURACAO_CONTABIL"), QString());
    EXPECT_EQ(valor("SELECT (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 12)"
                    " + (SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 12)"),
              QStringLiteral("0"));
    EXPECT_EQ(grade(lista).size(), 1);
    lista->close();
}

// The list read closing 12 open; another user closes it; the delete is refused with the
// guard's message, the closing keeps its books and the list shows it closed.
TEST_P(ClosingScreens, DeleteOfAClosingAnotherUserClosedIsRefused)
{
    testui::ErroInesperado inesperado;
    hostdb::LocalRoutines(connection()).InserePeriodosLalur(12, 0, {});
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    auto outra = database().openAnother();
    db::Query(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = CURRENT_DATE,"
                                     " USUARIO_FECHAMENTO = 'ANA' WHERE ID_APURACAO_CONTABIL = 12"))
        .exec();
    seleciona(lista, 12);
    QString mensagem;
    quandoModal([&](QWidget* m) {
        responde(&mensagem);
        qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click();
    });
    clica(lista, QStringLiteral("B_Exclui"));
    EXPECT_EQ(mensagem, QStringLiteral("Não é possível excluir o período de apuração contábil pois o mesmo se encontra "
                                       "fechado!"));
    EXPECT_EQ(coluna(12, "ID_APURACAO_CONTABIL"), QStringLiteral("12"));
    EXPECT_NE(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 12"), QStringLiteral("0"));
    EXPECT_TRUE(grade(lista).last().endsWith(QStringLiteral("|ANA"))) << grade(lista).join(u'\n').toStdString();
    lista->close();
}

// Two users edit closing 12: the second save does not write over the first user's
// change (here the assessment form, which decides the books' periods) and says why.
TEST_P(ClosingScreens, SecondUsersSaveDoesNotOverwriteTheFirst)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString erro;
    altera(lista, 12, [&](QWidget* d) {
        auto outra = database().openAnother();
        db::Query(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_FORMA_APURACAO = 'T',"
                                         " ECF_FORMA_TRIB_PER = 'R', ECF_MES_BAL_RED = NULL WHERE ID_APURACAO_CONTABIL = 12"))
            .exec();
        digita(d, QStringLiteral("ed_ECF_CONTADOR_NOME"), QStringLiteral("MARIA"), QStringLiteral("ed_ECF_CONTADOR_FONE"));
        responde(&erro);
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_TRUE(erro.contains(QStringLiteral("alterado ou excluído por outro usuário"))) << erro.toStdString();
    EXPECT_EQ(coluna(12, "ECF_FORMA_APURACAO"), QStringLiteral("T"));
    EXPECT_EQ(coluna(12, "ECF_CONTADOR_NOME"), QString());
    lista->close();
}

// "Fechar" on a closing never saved follows the rule of the earlier closings as a stored
// one does: 2022 and 2023 are open, so a new 2024 closing is not closed (nor stored).
TEST_P(ClosingScreens, NewClosingIsNotClosedWhileEarlierOnesAreOpen)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString recusa;
    quandoModal([&](QWidget* d) {
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        filho<QTabWidget>(d, QStringLiteral("PageControl1"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
        responde(&recusa);
        clica(d, QStringLiteral("btnFechar"));
        responde(nullptr, QMessageBox::No);
        clica(d, QStringLiteral("B_Sair"));
    });
    clica(lista, QStringLiteral("B_Novo"));
    EXPECT_EQ(recusa, QStringLiteral("Operação não permitida! Existem períodos de apuração anterior ao atual em aberto.\n"
                                     "Em aberto: apuração 12, de 01/01/2023 a 31/12/2023; apuração 11, de 01/01/2022 a "
                                     "31/12/2022."));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL"), QStringLiteral("2"));
    lista->close();
}

// A user who may insert closings but not change them creates one: the new closing's
// editors are open to them and its save goes through; the stored one is then shown only.
TEST_P(ClosingScreens, InsertOnlyUserCreatesAClosing)
{
    testui::ErroInesperado inesperado;
    direitos(0, 1, 0);
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    bool dataAberta = false;
    quandoModal([&](QWidget* d) {
        dataAberta = filho<QWidget>(d, QStringLiteral("cxDBDateEdit1"))->isEnabled();
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        clica(d, QStringLiteral("B_Grava"));
    });
    clica(lista, QStringLiteral("B_Novo"));
    EXPECT_TRUE(dataAberta);
    EXPECT_EQ(coluna(1, "DATA_INICIAL"), QStringLiteral("2024-01-01"));
    bool editavel = true;
    altera(lista, 1, [&](QWidget* d) { editavel = filho<QWidget>(d, QStringLiteral("cxDBDateEdit1"))->isEnabled(); });
    EXPECT_FALSE(editavel);
    lista->close();
}

// A closed closing whose answers the closing checks would refuse today (here the monthly
// estimate emptied by hand) is shown, its books page entered and its justification saved:
// the checks judge the closing when it is closed, not every save after.
TEST_P(ClosingScreens, ClosedClosingIsNotJudgedAgainWhenViewedOrKept)
{
    testui::ErroInesperado inesperado;
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d, USUARIO_FECHAMENTO = 'ANA', "
         "ECF_MES_BAL_RED = NULL",
         {{"d", QDate(2024, 3, 1)}});
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    altera(lista, 12, [&](QWidget* d) {
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        paginas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
        EXPECT_EQ(paginas->currentWidget()->objectName(), QStringLiteral("tsIrpjCsll"));
        filho<QTabWidget>(d, QStringLiteral("PageControl1"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
        auto* justificativa = filho<QPlainTextEdit>(d, QStringLiteral("mm_ECF_JUSTITICATIVA_DIFERENCA"));
        justificativa->setFocus();
        QTest::keyClicks(justificativa, QStringLiteral("Saldo de abertura ajustado"));
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_EQ(valor("SELECT ECF_JUSTITICATIVA_DIFERENCA FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 12"),
              QStringLiteral("Saldo de abertura ajustado"));
    EXPECT_EQ(coluna(12, "USUARIO_FECHAMENTO"), QStringLiteral("ANA"));
    lista->close();
}

// A new closing inherits "Possui Escrituração Consolidada" from the latest closing; saved
// from the page "Gerais", without the page "Consolidação" ever shown, it has the latest
// closing's companies all the same.
TEST_P(ClosingScreens, NewClosingTakesTheInheritedConsolidationWithItsFirstSave)
{
    testui::ErroInesperado inesperado;
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ESCRITURACAO_CONSOLIDADA = 1 WHERE ID_APURACAO_CONTABIL = 12");
    exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA)"
         " VALUES (9001, 12, 3)");
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    quandoModal([&](QWidget* d) {
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        clica(d, QStringLiteral("B_Grava"));
    });
    clica(lista, QStringLiteral("B_Novo"));
    EXPECT_EQ(coluna(1, "ESCRITURACAO_CONSOLIDADA"), QStringLiteral("1"));
    EXPECT_EQ(valor("SELECT CODIGO_EMPRESA FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 1"),
              QStringLiteral("3"));
    lista->close();
}

TEST_P(ClosingScreens, StaleScreenCannotReopenAClosingChangedElsewhere)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d, USUARIO_FECHAMENTO = 'ANA' "
         "WHERE ID_APURACAO_CONTABIL = 12",
         {{"d", QDate(2024, 2, 1)}});
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString erro, usuarioMostrado;
    altera(lista, 12, [&](QWidget* d) {
        // Meanwhile another screen reopens it and closes it again.
        auto outra = database().openAnother();
        db::Query(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET USUARIO_FECHAMENTO = 'BIA' "
                                         "WHERE ID_APURACAO_CONTABIL = 12"))
            .exec();
        responde(&erro);
        clica(d, QStringLiteral("btnFechar"));
        usuarioMostrado = filho<QLineEdit>(d, QStringLiteral("DBEditUsuarioFechamento"))->text();
    });
    EXPECT_TRUE(erro.contains(QStringLiteral("alterado ou excluído por outro usuário"))) << erro.toStdString();
    EXPECT_EQ(coluna(12, "USUARIO_FECHAMENTO"), QStringLiteral("BIA"));
    EXPECT_EQ(usuarioMostrado, QStringLiteral("BIA"));  // the row as stored
    lista->close();
}

// Dates typed as a Brazilian user types them: the digits alone, a two-digit year; a day
// that does not exist is refused naming the caption and the form, and the focus stays.
TEST_P(ClosingScreens, StartDateTakesTheDigitsAndRefusalNamesTheCaption)
{
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString recusa, fim;
    bool focoNaData = false;
    altera(lista, 12, [&](QWidget* d) {
        responde(&recusa);
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("32012023"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        focoNaData = d->focusWidget() == filho<QWidget>(d, QStringLiteral("cxDBDateEdit1"));
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("010223"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        fim = filho<QLineEdit>(d, QStringLiteral("cxDBDateEdit2"))->text();
        EXPECT_EQ(filho<QLineEdit>(d, QStringLiteral("cxDBDateEdit1"))->text(), QStringLiteral("01/02/2023"));
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_EQ(recusa, QStringLiteral("\"32012023\" não é uma data válida para o campo \"Data Inicial\". "
                                     "Digite dd/mm/aaaa ou só os dígitos, ddmmaaaa."));
    EXPECT_FALSE(recusa.contains(QStringLiteral("DATA_INICIAL")));
    EXPECT_TRUE(focoNaData);
    EXPECT_EQ(fim, QStringLiteral("31/12/2023"));
    EXPECT_EQ(coluna(12, "DATA_INICIAL"), QStringLiteral("2023-02-01"));
    lista->close();
}

TEST_P(ClosingScreens, CpfCnpjEditorsMaskAndRefuse)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    struct Caso {
        QString digitado;
        QString aviso;
        QString mostrado;
    } casos[] = {
        {QStringLiteral("52998224725"), {}, QStringLiteral("529.982.247-25")},
        {QStringLiteral("11222333000181"), {}, QStringLiteral("11.222.333/0001-81")},
        {QStringLiteral("529982247250"), QStringLiteral("Atenção! Para CNPJ preencha com 14 digitos, para CPF preencha com 11 digitos."), {}},
        {QStringLiteral("52998224724"), QStringLiteral("Atenção! CPF inválido: confira os dígitos verificadores."), {}},
        {QStringLiteral("5a2998224725"), {}, QStringLiteral("529.982.247-25")},  // letters cannot be typed
    };
    for (const Caso& c : casos) {
        QString aviso, mostrado;
        altera(lista, 12, [&](QWidget* d) {
            if (!c.aviso.isEmpty()) responde(&aviso);
            digita(d, QStringLiteral("ed_ECF_CONTADOR_CNPJ_CPF"), c.digitado, QStringLiteral("ed_ECF_CONTADOR_NOME"));
            mostrado = filho<QLineEdit>(d, QStringLiteral("ed_ECF_CONTADOR_CNPJ_CPF"))->text();
            if (c.aviso.isEmpty()) clica(d, QStringLiteral("B_Grava"));
            else digita(d, QStringLiteral("ed_ECF_CONTADOR_CNPJ_CPF"), QString(), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        });
        EXPECT_EQ(aviso, c.aviso) << c.digitado.toStdString();
        if (c.aviso.isEmpty()) {
            EXPECT_EQ(mostrado, c.mostrado);
            EXPECT_EQ(coluna(12, "ECF_CONTADOR_CNPJ_CPF"), QString(c.mostrado).remove(QRegularExpression("[^0-9]")).left(10));
        }
    }
    lista->close();
}

TEST_P(ClosingScreens, CsllQuestionFollowsTheStartYearInBothPaths)
{
    testui::ErroInesperado inesperado;
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_INICIAL = :i, DATA_FINAL = :f WHERE ID_APURACAO_CONTABIL = 12",
         {{"i", QDate(2019, 1, 1)}, {"f", QDate(2019, 12, 31)}});
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString aberta, digitada, botoes;
    altera(lista, 12, [&](QWidget* d) {
        aberta = filho<QLabel>(d, QStringLiteral("lbl_ECF_IND_ALIQ_CSLL"))->text();
        digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/06/2019"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        digitada = filho<QLabel>(d, QStringLiteral("lbl_ECF_IND_ALIQ_CSLL"))->text();
        for (QRadioButton* b : filho<QWidget>(d, QStringLiteral("rg_ECF_IND_ALIQ_CSLL"))->findChildren<QRadioButton*>())
            botoes += b->text() + (b->isChecked() ? QStringLiteral("*") : QString()) + u' ';
        clica(d, QStringLiteral("B_Grava"));
    });
    // Opened from the list, 2019 already has the 15% rate; typed, it does not.
    EXPECT_EQ(aberta, QStringLiteral("PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%"));
    EXPECT_EQ(digitada, QStringLiteral("PJ Sujeita à Alíquota da CSLL de 9% ou 17% ou 20%"));
    EXPECT_EQ(botoes, QStringLiteral("9% 17%* 20% "));
    EXPECT_EQ(coluna(12, "ECF_IND_ALIQ_CSLL"), QStringLiteral("2"));
    EXPECT_EQ(coluna(12, "DATA_INICIAL"), QStringLiteral("2019-06-01"));
    lista->close();
}

TEST_P(ClosingScreens, EcfPurposeIsKeptAndRectifyingOpensItsReceipt)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    bool reciboAntes = true, reciboDepois = false;
    altera(lista, 12, [&](QWidget* d) {
        reciboAntes = filho<QWidget>(d, QStringLiteral("ed_ECF_NUM_REC"))->isEnabled();
        clica(d, QStringLiteral("rg_ECF_RETIFICADORA_1"));
        reciboDepois = filho<QWidget>(d, QStringLiteral("ed_ECF_NUM_REC"))->isEnabled();
        digita(d, QStringLiteral("ed_ECF_NUM_REC"), QStringLiteral("12.34.56"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
        clica(d, QStringLiteral("B_Grava"));
    });
    EXPECT_FALSE(reciboAntes);
    EXPECT_TRUE(reciboDepois);
    EXPECT_EQ(coluna(12, "ECF_RETIFICADORA"), QStringLiteral("S"));
    EXPECT_EQ(coluna(12, "ECF_NUM_REC"), QStringLiteral("12.34.56"));
    lista->close();
}

// Every action of the register that writes, with each statement and each row read of it
// failing in turn: a new closing (also one that inherits the consolidation of the latest
// closing), an edit that switches the assessment to quarterly
// (deleting the annual book rows) and adds an auditor, closing, reopening, the
// consolidation switch and the delete with its dependents. After every try the closings,
// their dependent rows and the list are as before the action or as after a good run,
// and the user was told of the failure.
TEST_P(ClosingScreens, WritingActionsAreAllOrNothingWhateverStepFails)
{
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    testui::ErrosMostrados erros;
    hostdb::LocalRoutines rotinas(connection());
    // Closing 11 open, 12 open with annual books and a consolidated company, no other closing.
    const auto base = [&] {
        db::Transaction t(connection());  // written to disk once
        exec("DELETE FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR");
        exec("DELETE FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA");
        exec("DELETE FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA");
        for (const char* livro : {"LALUR", "LACS", "L210"})
            exec(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_%1").arg(QLatin1String(livro)));
        exec("DELETE FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL <> 11");
        exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = NULL, USUARIO_FECHAMENTO = NULL");
        apuracao(12, QDate(2023, 1, 1), QDate(2023, 12, 31));
        rotinas.InserePeriodosLalur(12, 0, {});
        rotinas.InserePeriodosLacs(12, 0, {});
        rotinas.INSERE_PERIODOS_L210(12, 0, {});
        exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL,"
             " CODIGO_EMPRESA) VALUES (9001, 12, 3)");  // a key the sequence does not reach
        t.commit();
    };
    const auto estado = [&] {
        QStringList out;
        db::Query q(connection(), QStringLiteral(
                                      "SELECT ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO, DATA_FECHAMENTO,"
                                      " USUARIO_FECHAMENTO, ESCRITURACAO_CONSOLIDADA, ECF_CONTADOR_COD_QUALIF,"
                                      " (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR L WHERE L.ID_APURACAO_CONTABIL = A.ID_APURACAO_CONTABIL),"
                                      " (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LACS L WHERE L.ID_APURACAO_CONTABIL = A.ID_APURACAO_CONTABIL),"
                                      " (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_L210 L WHERE L.ID_APURACAO_CONTABIL = A.ID_APURACAO_CONTABIL)"
                                      " FROM KORVO_FIS.APURACAO_CONTABIL A ORDER BY DATA_INICIAL"));
        q.open();
        while (q.next()) {
            // A new closing's key comes from a sequence that a failed try also moves on.
            QStringList campos{q.integer(0) == 11 || q.integer(0) == 12 ? q.text(0) : QStringLiteral("nova")};
            for (int i = 1; i < 11; ++i) campos << q.value(i).toString().left(10);
            out << campos.join(u'|');
        }
        for (const char* sql : {"SELECT ID_APURACAO_CONTABIL, CODIGO_EMPRESA FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA"
                                " ORDER BY ID_APURACAO_CONTABIL, CODIGO_EMPRESA",
                                "SELECT ID_APURACAO_CONTABIL, NOME FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR ORDER BY NOME"}) {
            db::Query d(connection(), QString::fromLatin1(sql));
            d.open();
            while (d.next())
                out << (d.integer(0) == 11 || d.integer(0) == 12 ? d.text(0) : QStringLiteral("nova")) + u' ' + d.text(1);
        }
        out << QStringLiteral("lista:");
        for (QString linha : grade(lista)) {
            const qint64 id = linha.section(u'|', 0, 0).toLongLong();
            if (id != 11 && id != 12) linha = QStringLiteral("nova|") + linha.section(u'|', 1);
            out << linha;
        }
        return out.join(u'\n');
    };
    // Answers every box of the action: a question with Yes (the periodicity switch, the
    // delete), a message with OK, whose text is kept (a refused save tells the user so).
    QStringList mensagens;
    const auto responde = [&mensagens] {
        auto t = std::make_shared<QTimer>();
        t->setInterval(5);
        QObject::connect(t.get(), &QTimer::timeout, [&mensagens] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            if (QAbstractButton* sim = box->button(QMessageBox::Yes)) {
                sim->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                mensagens << box->text();
                ok->click();
            }
        });
        t->start();
        return t;
    };
    // Opens the detail screen on a closing, as altera() does, where opening may itself fail:
    // the error dialog then comes before the screen, or over it while it opens. Whichever
    // window is the active one is answered, so neither order leaves one waiting.
    const auto abreDetalhe = [&](qint64 id, std::function<void(QWidget*)> acao) {
        if (id) seleciona(lista, id);
        bool tratado = false;
        QTimer vigia;
        vigia.setInterval(5);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible()) return;
            if (m->objectName() == QLatin1String("F_Erro")) {
                if (auto* memo = m->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) erros.textos << memo->toPlainText();
                if (auto* b = m->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) b->click();
                return;
            }
            if (tratado || m->objectName() != QLatin1String("F_ApuracaoContabilDetalhe")) return;
            tratado = true;
            acao(m);
            if (!m->isVisible()) return;
            auto nao = testui::seModal([](QWidget* box) {
                if (auto* b = qobject_cast<QMessageBox*>(box)) b->button(QMessageBox::No)->click();
            });
            clica(m, QStringLiteral("B_Sair"));
            if (auto* janela = qobject_cast<QDialog*>(m); janela && janela->isVisible()) janela->reject();
        });
        vigia.start();
        clica(lista, id ? QStringLiteral("B_Altera") : QStringLiteral("B_Novo"));
    };

    struct Acao {
        const char* nome;
        std::function<void()> prepara;  // after the base
        std::function<void()> executa;
    };
    const Acao acoes[] = {
        {"new closing", [] {},
         [&] {
             abreDetalhe(0, [&](QWidget* d) {
                 auto respostas = responde();
                 digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
                 clica(d, QStringLiteral("B_Grava"));
             });
         }},
        // The latest closing is consolidated: the new one takes its companies when its
        // consolidation page is entered, which stores it.
        {"new closing inheriting the consolidation",
         [&] { exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ESCRITURACAO_CONSOLIDADA = 1 WHERE ID_APURACAO_CONTABIL = 12"); },
         [&] {
             abreDetalhe(0, [&](QWidget* d) {
                 auto respostas = responde();
                 digita(d, QStringLiteral("cxDBDateEdit1"), QStringLiteral("01/01/2024"), QStringLiteral("ed_ECF_CONTADOR_NOME"));
                 filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsConsolidacao")));
             });
         }},
        {"edit: quarterly and an auditor", [] {},
         [&] {
             abreDetalhe(12, [&](QWidget* d) {
                 auto respostas = responde();
                 clica(d, QStringLiteral("rg_ECF_FORMA_APURACAO_1"));
                 // A switch that failed was shown as such and taken back: the user does
                 // not go on to save the rest.
                 if (!filho<QRadioButton>(d, QStringLiteral("rg_ECF_FORMA_APURACAO_1"))->isChecked()) return;
                 filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsAuditores")));
                 clica(d, QStringLiteral("btnAdicionaAuditor"));
                 auto* g = filho<QTableWidget>(d, QStringLiteral("grdAuditores"));
                 const QStringList auditor{"11222333000181", "PAULISTA AUDITORES", "", "01/01/2023", ""};
                 for (int c = 0; c < auditor.size(); ++c) g->item(0, c)->setText(auditor[c]);
                 clica(d, QStringLiteral("B_Grava"));
             });
         }},
        {"close", [] {},
         [&] {
             abreDetalhe(11, [&](QWidget* d) {
                 auto respostas = responde();
                 clica(d, QStringLiteral("btnFechar"));
             });
         }},
        {"reopen",
         [&] {
             exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d, USUARIO_FECHAMENTO = 'ANA' "
                  "WHERE ID_APURACAO_CONTABIL = 11",
                  {{"d", QDate(2023, 3, 1)}});
         },
         [&] {
             abreDetalhe(11, [&](QWidget* d) {
                 auto respostas = responde();
                 clica(d, QStringLiteral("btnFechar"));
             });
         }},
        {"consolidation switch", [] {},
         [&] {
             abreDetalhe(12, [&](QWidget* d) {
                 auto respostas = responde();
                 QWidget* pagina = filho<QWidget>(d, QStringLiteral("tsConsolidacao"));
                 filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(pagina);
                 clica(pagina, QStringLiteral("ckEscrituracaoConsolidada"));
             });
         }},
        {"delete with its dependents", [] {},
         [&] {
             seleciona(lista, 12);
             auto respostas = responde();
             clica(lista, QStringLiteral("B_Exclui"));
         }},
    };
    for (const Acao& a : acoes) {
        SCOPED_TRACE(a.nome);
        testdb::FaultSweep s;
        s.arrange = [&] {
            base();
            a.prepara();
            clica(lista, QStringLiteral("B_Localiza"));
            erros.textos.clear();
            mensagens.clear();
        };
        s.act = a.executa;
        s.state = estado;
        s.toldTheUser = [&] { return !erros.textos.isEmpty() || !mensagens.isEmpty(); };
        // Tries spread over the statements, and a few over the rows of the lists the
        // screen reads: every try opens the detail screen.
        s.limit = 16;
        s.rowLimit = 4;
        // Once first, so that the counted run finds the screens made and their lists read,
        // as every try does.
        s.arrange();
        s.act();
        QElapsedTimer relogio;
        relogio.start();
        const testdb::SweepCount n = testdb::sweepFaults(connection().database(), s);
        std::printf("%s: %d statements, %d row reads, %lld ms\n", a.nome, n.statements, n.rows, relogio.elapsed());
        if (HasFailure()) break;
    }
    lista->close();
}

KORVO_INSTANTIATE_ENGINES(ClosingScreens);

} // namespace
