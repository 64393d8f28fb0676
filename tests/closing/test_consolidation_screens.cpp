// The pages "Consolidação" and "Lançamentos Extemporâneos" of the closing detail screen
// and their dialogs, as the host opens them (the plug-in library loaded with dlopen), on
// SQLite and PostgreSQL: the switch, a consolidated company with its refusals, the
// account dialog's mapping and eliminated values, the removal question, and the
// declaration of an extemporaneous entry through the search and the reason dialog; and
// end to end, a consolidated closing kept and closed through the screens whose ECD
// carries block K and the extemporaneous entry and passes the file check.
// Screenshots of both pages and of the three dialogs go to the test artifacts.
#include "../ecd/ecdfixture.h"
#include "db/query.h"
#include "sped/validate/validator.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "plugin.h"
#include "screens.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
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

// Sets the text as a program does: Qt sends textChanged for setText but not textEdited. With no
// editor found, nothing is written.
void escreve(QWidget* janela, const QString& editor, const QString& texto)
{
    if (auto* e = filho<QLineEdit>(janela, editor)) e->setText(texto);
}

// Answers the next message box with a button and records its text.
void responde(QString* texto, QMessageBox::StandardButton b = QMessageBox::Ok)
{
    // Has to be called before the click that opens the box, because that click does not return
    // until the box is closed. A window that is no message box, or a box without the wanted
    // button, is closed instead, so the test goes on and fails on the text rather than hanging.
    // The string must live until then.
    quandoModal([texto, b](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (texto) *texto = box ? box->text() : m->objectName();
        if (QAbstractButton* bt = box ? box->button(b) : nullptr) bt->click();
        else m->close();
    });
}

// Gives one text per row with the cells joined by "|". A cell without an item becomes an empty
// text, so the columns keep their places and section() can pick them by number. No grid gives an
// empty list.
QStringList linhas(QTableWidget* g)
{
    QStringList out;
    for (int r = 0; g && r < g->rowCount(); ++r) {
        QStringList cel;
        for (int c = 0; c < g->columnCount(); ++c) cel << (g->item(r, c) ? g->item(r, c)->text() : QString());
        out << cel.join(u'|');
    }
    return out;
}

// Makes the first row with this text in the column the current one, as a user's click would before
// pressing a button. A miss is recorded as a failure without ending the test, so the steps after
// it still run and the open dialogs get closed.
bool selecionaLinha(QTableWidget* g, int coluna, const QString& valor)
{
    for (int r = 0; g && r < g->rowCount(); ++r)
        if (g->item(r, coluna) && g->item(r, coluna)->text() == valor) {
            g->setCurrentCell(r, 0);
            return true;
        }
    ADD_FAILURE() << valor.toStdString() << " not in " << (g ? g->objectName().toStdString() : "(none)");
    return false;
}

// The plug-in opened as the host opens it, on the test's connection.
class PluginScreens : public testdb::EngineTest {
protected:
    void TearDown() override
    {
        // The screens work on the test's connection, so the plug-in is let go before the base
        // class takes the connection down.
        plugin.reset();
        EngineTest::TearDown();
    }
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }
    // Reads a single number over the connection the screens use too, to compare what is stored
    // with what they showed.
    qint64 conta_(const QString& sql) { return db::Query(connection(), sql).scalar().toLongLong(); }
    void salvaImagem(QWidget* w, const QString& nome) { testui::salvaImagem(w, nome, GetParam()); }
    QWidget* abre() { return testui::abreApuracao(plugin, connection().qtName()); }

    std::unique_ptr<testui::Plugin> plugin;
};

class ConsolidationScreens : public PluginScreens {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        // ALFA (1) closes; BETA FILIAL (2) is its branch; GAMA (3) belongs to another
        // user; DELTA (4) is a head company the user sees.
        exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, TIPO_PESSOA) VALUES "
             "(1, 'ALFA', '11222333000181', 'J'), (2, 'BETA FILIAL', '11222333000262', 'J'),"
             " (3, 'GAMA', '52998224725', 'F'), (4, 'DELTA', '11444777000161', 'J')");
        // BETA FILIAL hangs under ALFA with COLIGADA 0, a branch. ALFA also has a row for itself,
        // marked PADRAO, and its CNPJ differs from the branch's: these are the two that make the
        // box of CNPJs visible.
        exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA,"
             " PADRAO) VALUES (1, 1, 2, 2, 1, 0, 0), (3, 1, 1, 1, 1, 0, 1)");
        // Company 3 is missing here, so the user does not see it. Company 2 is permitted, so its
        // refusal comes from being a branch.
        exec("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1), (2), (4)");
        for (int e : {1, 4}) {
            // Gives ALFA the accounts 10, 11 and 12 and DELTA 40, 41 and 42. The dialogs take
            // these numbers, so 40 is DELTA's synthetic account and 41 its "1.1".
            conta(e * 10, e, QStringLiteral("1"), QVariant());
            conta(e * 10 + 1, e, QStringLiteral("1.1"), e * 10);
            conta(e * 10 + 2, e, QStringLiteral("1.2"), e * 10);
        }
        // The closing starts with ESCRITURACAO_CONSOLIDADA 0, so the click in the test turns the
        // switch on and the 1 read back at the end comes from the screen.
        exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
             " DATA_CRIACAO, USUARIO_CRIACAO, ECF_SIT_ESPECIAL, ECF_FORMA_APURACAO, ECF_FORMA_TRIB_PER, ECF_MES_BAL_RED,"
             " ECF_CONTADOR_COD_QUALIF, ECF_CONTADOR_RESP_LEGAL, ECF_PROCURADOR_RESP_LEGAL, ECD_FINALIDADE_ESCRITURACAO,"
             " ECF_FORMA_TRIBUTACAO, ECF_IND_PJ_HAB, ECF_RETIFICADORA, ECF_ECD_TIPO, ECF_IND_ALIQ_CSLL,"
             " ESCRITURACAO_CONSOLIDADA)"
             " VALUES (12, 1, :i, :f, :i, 'KORVO', 0, 'A', 'R', 'E', 910, 'S', 'N', 0, 1, 'N', 'N', 0, '2', 0)",
             {{"i", QDate(2023, 1, 1)}, {"f", QDate(2023, 12, 31)}});
        exec("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES)"
             " VALUES (1, 7, 'AJUSTE DE EXERCICIO', 'A', 0)");
        // Two entries of June 2022, the year before the closing, which a search can offer as
        // extemporaneous. Entry 1 alone gets items, a debit and a credit of 250.
        for (int i : {1, 2})
            exec("INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM,"
                 " DOCUMENTO, ID_HISTORICO, VALOR) VALUES (:id, 1, :d, 1, :doc, 1, 250)",
                 {{"id", i}, {"d", QDate(2022, 6, i)}, {"doc", QStringLiteral("NF%1").arg(i)}});
        exec("INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,"
             " CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1, 1, 11, 'D', 250), (2, 1, 12, 'C', 250)");
        hostdb::LocalRoutines r(connection());
        r.setPrograma(QStringLiteral("APURACAO"));
        r.SET_EMPRESA(1);
    }
    void conta(int chave, int empresa, const QString& classificacao, const QVariant& pai)
    {
        exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO,"
             " DESCRICAO, SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (:k, :e, :k, :c, :desc, :p, 1, 1)",
             {{"k", chave}, {"e", empresa}, {"c", classificacao}, {"desc", QStringLiteral("CONTA %1").arg(chave)},
              {"p", pai}});
    }
    // Opens the detail screen on closing 12 and runs the action in it.
    void altera(QWidget* lista, std::function<void(QWidget*)> acao)
    {
        // Closing 12 is the only one stored, so the first row of the list is the right one.
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        g->setCurrentIndex(g->model()->index(0, 0));
        bool viu = false;
        // The callback is handed over first, because the click on B_Altera below returns only when
        // the detail screen has closed. For the same reason it may refer to local variables. viu
        // shows that the screen opened at all.
        quandoModal([&](QWidget* d) {
            viu = true;
            acao(d);
            if (d->isVisible()) {
                // Leaving may ask whether to save, and that box holds up the click on B_Sair. The
                // timer keeps firing inside the box's own event loop and answers No. A box that
                // was already in front when the action ended is left alone, so it is not taken for
                // the question.
                QWidget* antes = QApplication::activeModalWidget();
                QTimer descarta;
                descarta.setInterval(5);
                QObject::connect(&descarta, &QTimer::timeout, [antes] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (box && box != antes && box->isVisible()) box->button(QMessageBox::No)->click();
                });
                descarta.start();
                clica(d, QStringLiteral("B_Sair"));
            }
        });
        clica(lista, QStringLiteral("B_Altera"));
        EXPECT_TRUE(viu);
    }
};

TEST_P(ConsolidationScreens, ConsolidationPageAndItsDialogs)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    // The callbacks fill these variables and the comparison comes after the screen has closed. An
    // ASSERT inside a callback would leave that callback alone, with the dialogs still open.
    QStringList recusas;
    QStringList empresas, plano, mapeamento, valores;
    QString perguntaExclusao;
    // The starting values are the opposite of what is expected, so a callback that never ran makes
    // the checks fail instead of passing unnoticed.
    bool alteraAutomatico = true, ckLigado = false, cabecalho = false;
    altera(lista, [&](QWidget* d) {
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        QWidget* pagina = filho<QWidget>(d, QStringLiteral("tsConsolidacao"));
        paginas->setCurrentWidget(pagina);
        cabecalho = filho<QWidget>(d, QStringLiteral("gbCnpjConsolidados"))->isVisible();  // two branch CNPJs
        // While the switch is off, neither the button nor the entry of the grid's pop-up menu may
        // add a company. Both are looked at, since they are separate objects.
        EXPECT_FALSE(filho<QWidget>(pagina, QStringLiteral("btnAdicionaEmpresa"))->isEnabled());
        EXPECT_FALSE(filho<QAction>(filho<QWidget>(pagina, QStringLiteral("grdEmpresas")), QStringLiteral("Adiciona1"))
                         ->isEnabled());
        // The switch stores the closing and prepares its own company.
        clica(pagina, QStringLiteral("ckEscrituracaoConsolidada"));
        ckLigado = filho<QWidget>(pagina, QStringLiteral("btnAdicionaEmpresa"))->isEnabled();

        // A company: refused as a branch, as another user's, outside the period; then saved.
        const struct {
            QString codigo, inicio;
        } tentativas[] = {{"2", "01/01/2023"}, {"3", "01/01/2023"}, {"0", "01/01/2023"}, {"4", "31/12/2022"},
                          {"4", "01/01/2023"}};
        bool printed = false;
        // One dialog serves the five attempts: a refusal leaves it open with what was typed, and
        // the accepted row, placed last for that reason, ends it. Only then does the click on
        // btnAdicionaEmpresa return.
        quandoModal([&](QWidget* dlg) {
            for (const auto& t : tentativas) {
                escreve(dlg, QStringLiteral("edCodigo"), t.codigo);
                escreve(dlg, QStringLiteral("edDataInicial"), t.inicio);
                QString texto;
                // An answer is prepared only where a refusal is expected. Prepared for the
                // accepted row, it would wait for a box that does not come and catch the next
                // window instead.
                if (t.codigo != QLatin1String("4") || t.inicio != QLatin1String("01/01/2023")) responde(&texto);
                else if (!printed) {
                    // Opened at least as large as its contents need.
                    EXPECT_GE(dlg->width(), std::max(dlg->minimumSizeHint().width(), 300)) << dlg->width();
                    EXPECT_GE(dlg->height(), std::max(dlg->minimumSizeHint().height(), 100)) << dlg->height();
                    EXPECT_GE(dlg->minimumWidth(), dlg->minimumSizeHint().width());  // what the window manager is told
                    salvaImagem(dlg, QStringLiteral("consolidacao_empresa"));
                    printed = true;
                }
                clica(dlg, QStringLiteral("B_Grava"));
                // Already filled here, because the click above comes back after the box has been
                // answered. An attempt that was not refused as expected leaves the text empty and
                // the list shorter.
                if (!texto.isEmpty()) recusas << texto;
            }
        });
        clica(pagina, QStringLiteral("btnAdicionaEmpresa"));
        empresas = linhas(filho<QTableWidget>(pagina, QStringLiteral("grdEmpresas")));

        // The account 1.1: a synthetic mapped account is refused, 41 accepted; eliminated
        // values of both types.
        auto* gradePlano = filho<QTableWidget>(pagina, QStringLiteral("grdPlanoContas"));
        selecionaLinha(gradePlano, 1, QStringLiteral("1.1"));
        quandoModal([&](QWidget* dlg) {
            auto* gm = filho<QTableWidget>(dlg, QStringLiteral("grdMapeamento"));
            // Column 3 holds the origin of the mapping. With the automatic row selected, both the
            // change and the removal button must be off, so one of them being on is enough to set
            // the flag.
            selecionaLinha(gm, 3, QStringLiteral("Automático"));
            alteraAutomatico = filho<QWidget>(dlg, QStringLiteral("btnAlteraMapeamento"))->isEnabled()
                               || filho<QWidget>(dlg, QStringLiteral("btnExcluiMapeamento"))->isEnabled();
            clica(dlg, QStringLiteral("btnInsereMapeamento"));
            escreve(dlg, QStringLiteral("edMapEmpresa"), QStringLiteral("4"));
            escreve(dlg, QStringLiteral("edMapConta"), QStringLiteral("40"));
            QString texto;
            responde(&texto);
            clica(dlg, QStringLiteral("btnGravaMapeamento"));
            recusas << texto;
            // After the refusal of 40 the row is still being edited with company 4 in it, so only
            // the account is typed again.
            escreve(dlg, QStringLiteral("edMapConta"), QStringLiteral("41"));
            clica(dlg, QStringLiteral("btnGravaMapeamento"));
            const struct {
                QString contra, valor, tipo;
                bool refused;
            } valoresDigitados[] = {{"10", "100", "D", true}, {"12", "", "D", true}, {"12", "100,00", "D", false},
                                    {"12", "40", "C", false}};
            // Account 10 is ALFA's synthetic one and refused as a counterpart, and an empty value
            // is refused next. The two good rows give 100 as D and 40 as C, the second typed
            // without decimals.
            for (const auto& v : valoresDigitados) {
                clica(dlg, QStringLiteral("btnInsereValor"));
                escreve(dlg, QStringLiteral("edElimEmpresa"), QStringLiteral("4"));
                escreve(dlg, QStringLiteral("edElimContra"), v.contra);
                escreve(dlg, QStringLiteral("edElimValor"), v.valor);
                filho<QComboBox>(dlg, QStringLiteral("cbElimTipo"))->setCurrentText(v.tipo);
                QString t;
                if (v.refused) responde(&t);
                clica(dlg, QStringLiteral("btnGravaValor"));
                if (v.refused) recusas << t;
                if (v.contra == QLatin1String("10")) {
                    // Closing with a failing row stays on it.
                    responde(nullptr);
                    clica(dlg, QStringLiteral("B_Sair"));
                    EXPECT_TRUE(dlg->isVisible());
                }
            }
            mapeamento = linhas(gm);
            valores = linhas(filho<QTableWidget>(dlg, QStringLiteral("grdValores")));
            salvaImagem(dlg, QStringLiteral("consolidacao_plano_contas"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(pagina, QStringLiteral("btnPlanoContas"));
        // Read after the account dialog has closed, so the grid shows the new counts and sums
        // without the page being opened again.
        plano = linhas(gradePlano);
        salvaImagem(d, QStringLiteral("consolidacao_pagina"));

        // Removing DELTA names what goes with it; answered No.
        selecionaLinha(filho<QTableWidget>(pagina, QStringLiteral("grdEmpresas")), 0, QStringLiteral("4"));
        // The answer No leaves DELTA in place. The counts after the screen closes, one mapping and
        // two values, would be 0 had the removal gone on.
        responde(&perguntaExclusao, QMessageBox::No);
        clica(pagina, QStringLiteral("btnExcluiEmpresa"));
    });
    EXPECT_TRUE(cabecalho);
    EXPECT_TRUE(ckLigado);
    EXPECT_FALSE(alteraAutomatico);
    // Seven refusals in the order they came: three for the company, one for the period, one for a
    // synthetic mapped account, one for a synthetic counterpart and one for the missing value. The
    // blank that ends the period message is part of the text.
    EXPECT_EQ(recusas, (QStringList{
                           QStringLiteral("Empresa não encontrada ou não é uma Empresa Matriz!"),
                           QStringLiteral("Empresa não encontrada ou não é uma Empresa Matriz!"),
                           QStringLiteral("Empresa não encontrada ou não é uma Empresa Matriz!"),
                           QStringLiteral("O Período de Consolidação deverá pertencer ao Período da Apuração! Por favor, verifique! "),
                           QStringLiteral("Não é permitido informar Contas Sintéticas! Por favor, verifique!"),
                           QStringLiteral("Não é permitido informar Contas Sintéticas! Por favor, verifique!"),
                           QStringLiteral("É necessário informar um Valor maior que zero! Por favor, verifique!"),
                       }));
    // ALFA's row was not typed: it comes from the switch, with the whole period and 100 per cent
    // twice. DELTA shows zeros because its two percentages were left untouched in the dialog.
    EXPECT_EQ(empresas, (QStringList{
                            QStringLiteral("1|ALFA|11.222.333/0001-81|01/01/2023|31/12/2023|100,00|100,00"),
                            QStringLiteral("4|DELTA|11.444.777/0001-61|01/01/2023|31/12/2023|0,00|0,00"),
                        }));
    EXPECT_EQ(mapeamento, (QStringList{QStringLiteral("1|ALFA|11|Automático"), QStringLiteral("4|DELTA|41|Manual")}));
    EXPECT_EQ(plano.value(1).section(u'|', 1, 1), QStringLiteral("1.1"));
    // From the fourth column on come the mapped companies and the eliminated sums of D and C. The
    // two sums stay apart, 100,00 and 40,00, and are not netted to 60.
    EXPECT_EQ(plano.value(1).section(u'|', 3), QStringLiteral("2|100,00|40,00"));  // complete: both companies
    EXPECT_EQ(plano.value(2).section(u'|', 3), QStringLiteral("1|0,00|0,00"));     // DELTA missing
    // Only the beginning is compared, which names the company and its one mapping.
    EXPECT_TRUE(perguntaExclusao.startsWith(QStringLiteral("A Empresa 4 - DELTA possui 1 mapeamento(s) de contas e")))
        << perguntaExclusao.toStdString();
    EXPECT_EQ(conta_("SELECT ESCRITURACAO_CONSOLIDADA FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 12"), 1);
    EXPECT_EQ(conta_("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CODIGO_EMPRESA = 4"), 1);
    EXPECT_EQ(conta_("SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE EMPRESA_PARTICIPANTE = 4"), 2);
    lista->close();
}

// The switch stores the closing before it prepares the rows: on a new closing without its
// start date the save is refused, and the switch shows what is stored (off), nothing
// prepared. Every box on the way is answered in turn (No where it asks, else OK).
TEST_P(ConsolidationScreens, SwitchWhoseSaveIsRefusedStaysAsStored)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QStringList caixas;
    // ligada begins as true, so the false expected at the end has to be read from the switch
    // itself.
    bool ligada = true, viu = false;
    quandoModal([&](QWidget* d) {
        viu = true;
        // Boxes come up at several points, one of them on merely choosing the page, so a repeating
        // timer answers them instead of one prepared answer per box. It runs inside the boxes'
        // event loops, where the test's own code is held up.
        QTimer respostas;
        respostas.setInterval(5);
        QObject::connect(&respostas, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            caixas << box->text();
            (box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok))->click();
        });
        respostas.start();
        QWidget* pagina = filho<QWidget>(d, QStringLiteral("tsConsolidacao"));
        filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(pagina);
        auto* chave = filho<QAbstractButton>(pagina, QStringLiteral("ckEscrituracaoConsolidada"));
        // The two markers go into the same list as the box texts, so the joined text shows which
        // box came before the click, which from it and which on leaving.
        caixas << QStringLiteral("(clique)");
        chave->click();
        ligada = chave->isChecked();
        caixas << QStringLiteral("(sair)");
        clica(d, QStringLiteral("B_Sair"));
    });
    clica(lista, QStringLiteral("B_Novo"));
    EXPECT_TRUE(viu);
    // The missing start date is reported once as the page is chosen and once for the click on the
    // switch. Leaving then asks whether to save and is answered No.
    EXPECT_EQ(caixas.join(u'|').toStdString(),
              "ATENÇÃO! Informe a data inicial.|(clique)|ATENÇÃO! Informe a data inicial.|(sair)|"
              "Dados alterados. Deseja gravar o registro?");
    EXPECT_FALSE(ligada);
    EXPECT_EQ(conta_("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA"), 0);
    // The one closing counted is closing 12 from SetUp, so the new one was not stored.
    EXPECT_EQ(conta_("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL"), 1);
    lista->close();
}

TEST_P(ConsolidationScreens, ExtemporaneousEntryThroughTheSearchAndTheReason)
{
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QStringList mensagens, oferecidos, oferecidosDepois, lancamentos, itens;
    altera(lista, [&](QWidget* d) {
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        QWidget* pagina = filho<QWidget>(d, QStringLiteral("tsLancamentosExtemporaneos"));
        paginas->setCurrentWidget(pagina);
        QString t;
        responde(&t, QMessageBox::Ok);
        clica(pagina, QStringLiteral("btnInsere"));  // no dates
        mensagens << t;
        // A start equal to the first day of the closing is already too late. The end typed here
        // lies before that start as well, yet the message is about the start: that check speaks
        // first.
        escreve(pagina, QStringLiteral("edDataInicial"), QStringLiteral("01/01/2023"));
        escreve(pagina, QStringLiteral("edDataFinal"), QStringLiteral("31/12/2022"));
        responde(&t);
        clica(pagina, QStringLiteral("btnInsere"));  // a start not before the closing
        mensagens << t;
        escreve(pagina, QStringLiteral("edDataInicial"), QStringLiteral("01/01/2022"));
        escreve(pagina, QStringLiteral("edDataFinal"), QStringLiteral("31/12/2022"));
        // Prepares what to do in the search window that the next click on btnInsere opens. The
        // list of entries seen is kept either way; then the window is cancelled or its first entry
        // is taken.
        const auto escolhe = [&](QStringList* vistos, bool escolhe) {
            // The two parameters are captured by value because the callback runs after this lambda
            // has returned and its parameters are gone. The other names belong to the enclosing
            // callback, which is still running then.
            quandoModal([&, vistos, escolhe](QWidget* p) {
                auto* g = filho<QTableView>(p, QStringLiteral("DBGrid1"));
                for (int r = 0; g && r < g->model()->rowCount(); ++r) *vistos << g->model()->index(r, 0).data().toString();
                if (!escolhe) {
                    clica(p, QStringLiteral("B_Cancela"));
                    return;
                }
                g->setCurrentIndex(g->model()->index(0, 0));
                // The reason dialog opens from the click on B_OK, so its answer is prepared before
                // that click, inside the callback of the search window.
                quandoModal([&](QWidget* m) {
                    EXPECT_EQ(m->windowTitle(), QStringLiteral("Motivo Lançamento Extemporaneo"));
                    filho<QPlainTextEdit>(m, QStringLiteral("Memo1"))->insertPlainText(
                        QStringLiteral("Nota recebida após o encerramento"));
                    salvaImagem(m, QStringLiteral("extemporaneo_motivo"));
                    clica(m, QStringLiteral("B_Confirmar"));
                });
                clica(p, QStringLiteral("B_OK"));
            });
        };
        escolhe(&oferecidos, true);
        clica(pagina, QStringLiteral("btnInsere"));
        lancamentos = linhas(filho<QTableWidget>(pagina, QStringLiteral("grdLancamentos")));
        itens = linhas(filho<QTableWidget>(pagina, QStringLiteral("grdItens")));
        salvaImagem(d, QStringLiteral("extemporaneo_pagina"));
        // The second round only reads the list and cancels, so it declares nothing and the table
        // ends with a single row.
        escolhe(&oferecidosDepois, false);
        clica(pagina, QStringLiteral("btnInsere"));
    });
    EXPECT_EQ(mensagens, (QStringList{
                             QStringLiteral("Atenção! É necessário preencher a Data Início e Data Fim da pesquisa. Por favor, verifique!"),
                             QStringLiteral("Atenção! A Data Inicial deve ser menor que a Data Inicial da Apuração. Por favor, verifique!"),
                         }));
    EXPECT_EQ(oferecidos, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(oferecidosDepois, (QStringList{QStringLiteral("2")}));  // not offered again
    ASSERT_EQ(lancamentos.size(), 1);
    // The text is cut inside the reason, so this compares the date, number, history, document and
    // value of entry 1 and the beginning of the typed reason.
    EXPECT_TRUE(lancamentos[0].startsWith(QStringLiteral("01/06/2022|1||7|AJUSTE DE EXERCICIO|NF1||250,00|Nota recebida")))
        << lancamentos[0].toStdString();
    // The debit and the credit of entry 1, shown for the declared entry without a click on its
    // row.
    EXPECT_EQ(itens.size(), 2);
    EXPECT_EQ(conta_("SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO WHERE ID_APURACAO_CONTABIL = 12"
                     " AND ID_LANCAMENTO_CONTABIL = 1"),
              1);
    lista->close();
}

KORVO_INSTANTIATE_ENGINES(ConsolidationScreens);

// A company with a year of entries (ecd fixture), a second company to consolidate and
// an entry of the year before: the accountant consolidates, maps, eliminates, declares
// the entry extemporaneous and closes, all through the screens; the ECD of the closing
// then carries them.
class ConsolidationEndToEnd : public PluginScreens {};

TEST_P(ConsolidationEndToEnd, ConsolidatedClosingKeptThroughTheScreensReachesItsEcd)
{
    ecdtest::Fixture f(connection());
    f.company(1, QStringLiteral("EMPRESA UM LTDA"), QStringLiteral("G"));
    f.company(2, QStringLiteral("EMPRESA DOIS LTDA"), QStringLiteral("G"));
    for (qint64 e : {1, 2}) {
        // Both companies get the same chart, a parent before its children. The classifications are
        // alike, so the screens are given the account numbers to tell one CAIXA from the other.
        f.account(e, "1", "ATIVO", 1);
        f.account(e, "1.1", "CIRCULANTE", 1);
        f.account(e, "1.1.01", "CAIXA", 1);
        f.account(e, "1.1.02", "BANCOS", 1);
        f.account(e, "2", "PASSIVO", 2);
        f.account(e, "2.1", "CIRCULANTE", 2);
        f.account(e, "2.1.01", "FORNECEDORES", 2);
    }
    const qint64 historico = f.history(7, QStringLiteral("TRANSFERENCIA"));
    // An entry of 2021 that becomes the opening balance of the year: CAIXA 50 D against
    // FORNECEDORES 50 C.
    f.entry(1, QDate(2021, 11, 5), "S0", {{"1.1.01", 'D', "50.00"}, {"2.1.01", 'C', "50.00"}});
    // The late entry moves 25 from CAIXA to BANCOS in December 2021. It is already part of the
    // balances carried into 2022, so declaring it must not change the figures of block K.
    const qint64 tardio =
        f.entry(1, QDate(2021, 12, 20), "X1", {{"1.1.02", 'D', "25.00"}, {"1.1.01", 'C', "25.00"}}, historico);
    f.entry(1, QDate(2022, 5, 1), "A", {{"1.1.01", 'D', "100.00"}, {"2.1.01", 'C', "100.00"}});
    // Company 2 has this one entry, so its CAIXA stands at 40 D, the amount that consolidation
    // adds to the CAIXA of company 1.
    f.entry(2, QDate(2022, 5, 1), "B", {{"1.1.01", 'D', "40.00"}, {"2.1.01", 'C', "40.00"}});
    // The year closed on its last day: the book states the end of the social year (I030),
    // which the tax authority requires.
    f.fiscalYear(1, QDate(2022, 1, 1), QDate(2022, 12, 31), QDate(2022, 12, 31));
    const qint64 apuracao = f.closing(1, QDate(2022, 1, 1), QDate(2022, 12, 31));
    // The ECF answers of the page Gerais that closing the closing checks, but for the
    // monthly estimate of an annual closing: the first closing is refused.
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_CRIACAO = :i, USUARIO_CRIACAO = 'KORVO', ECF_FORMA_TRIB_PER = 'R',"
         " ECF_CONTADOR_COD_QUALIF = 910, ECF_CONTADOR_RESP_LEGAL = 'S',"
         " ECF_PROCURADOR_RESP_LEGAL = 'N', ECF_FORMA_TRIBUTACAO = 1, ECF_IND_PJ_HAB = 'N', ECF_RETIFICADORA = 'N',"
         " ECF_IND_ALIQ_CSLL = '2' WHERE ID_APURACAO_CONTABIL = :id",
         {{"i", QDate(2022, 1, 1)}, {"id", apuracao}});
    // Company 2 must be permitted too, or the dialog would refuse it as a company to consolidate.
    exec("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1), (2)");
    hostdb::LocalRoutines r(connection());
    r.setPrograma(QStringLiteral("APURACAO"));
    r.SET_EMPRESA(1);
    const QString contaDois = QString::number(f.accountKey(2, "1.1.01"));    // its number is its key
    const QString fornecedores = QString::number(f.accountKey(1, "2.1.01"));

    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    auto* grade = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grade, nullptr);
    grade->setCurrentIndex(grade->model()->index(0, 0));
    bool fechou = false;
    QString recusa;
    // The whole visit to the detail screen takes place in this callback, started by the click on
    // B_Altera far below. That click returns once B_Sair has closed the screen.
    quandoModal([&](QWidget* d) {
        auto* paginas = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
        QWidget* consolidacao = filho<QWidget>(d, QStringLiteral("tsConsolidacao"));
        paginas->setCurrentWidget(consolidacao);
        clica(consolidacao, QStringLiteral("ckEscrituracaoConsolidada"));  // the closing is saved first

        quandoModal([&](QWidget* dlg) {
            escreve(dlg, QStringLiteral("edCodigo"), QStringLiteral("2"));
            // The two percentages differ on purpose for the reader of the file: 60 must come out
            // in the K100 line of company 2 as 60,0000 before the N, and 100 as 100,0000 after it.
            escreve(dlg, QStringLiteral("edParticipacao"), QStringLiteral("60"));
            escreve(dlg, QStringLiteral("edConsolidacao"), QStringLiteral("100"));
            clica(dlg, QStringLiteral("B_Grava"));
        });
        // Through the grids' pop-up menus, as the buttons.
        filho<QAction>(filho<QWidget>(consolidacao, QStringLiteral("grdEmpresas")), QStringLiteral("Adiciona1"))->trigger();

        auto* plano = filho<QTableWidget>(consolidacao, QStringLiteral("grdPlanoContas"));
        selecionaLinha(plano, 1, QStringLiteral("1.1.01"));
        quandoModal([&](QWidget* dlg) {
            clica(dlg, QStringLiteral("btnInsereMapeamento"));
            escreve(dlg, QStringLiteral("edMapEmpresa"), QStringLiteral("2"));
            escreve(dlg, QStringLiteral("edMapConta"), contaDois);
            clica(dlg, QStringLiteral("btnGravaMapeamento"));
            // Both values are set against FORNECEDORES of company 1. In the file each becomes a
            // K310 line with its own letter and a K315 line for the counterpart with the opposite
            // one: 30 D there gives 30 C.
            for (const auto& [valor, tipo] : {std::pair{"30,00", "D"}, std::pair{"10,00", "C"}}) {
                clica(dlg, QStringLiteral("btnInsereValor"));
                escreve(dlg, QStringLiteral("edElimEmpresa"), QStringLiteral("2"));
                escreve(dlg, QStringLiteral("edElimContra"), fornecedores);
                escreve(dlg, QStringLiteral("edElimValor"), QString::fromLatin1(valor));
                filho<QComboBox>(dlg, QStringLiteral("cbElimTipo"))->setCurrentText(QString::fromLatin1(tipo));
                clica(dlg, QStringLiteral("btnGravaValor"));
            }
            clica(dlg, QStringLiteral("B_Sair"));
        });
        filho<QAction>(plano, QStringLiteral("Modifica1"))->trigger();

        QWidget* extemporaneos = filho<QWidget>(d, QStringLiteral("tsLancamentosExtemporaneos"));
        paginas->setCurrentWidget(extemporaneos);
        escreve(extemporaneos, QStringLiteral("edDataInicial"), QStringLiteral("01/01/2021"));
        escreve(extemporaneos, QStringLiteral("edDataFinal"), QStringLiteral("31/12/2021"));
        quandoModal([&](QWidget* p) {
            auto* g = filho<QTableView>(p, QStringLiteral("DBGrid1"));
            // The search range covers the November entry too, so the late entry is looked up by
            // its id rather than taken from the first row.
            for (int i = 0; g && i < g->model()->rowCount(); ++i)
                if (g->model()->index(i, 0).data().toLongLong() == tardio) g->setCurrentIndex(g->model()->index(i, 0));
            quandoModal([&](QWidget* m) {
                filho<QPlainTextEdit>(m, QStringLiteral("Memo1"))->insertPlainText(QStringLiteral("Transferência de 2021"));
                clica(m, QStringLiteral("B_Confirmar"));
            });
            clica(p, QStringLiteral("B_OK"));
        });
        clica(extemporaneos, QStringLiteral("btnInsere"));

        // Closing checks the ECF answers: refused until the monthly estimate is chosen.
        auto* externas = filho<QTabWidget>(d, QStringLiteral("PageControl1"));
        externas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
        // The first attempt to close has to fail, so an answer is prepared for its box. The second
        // attempt further down has none, as it should go through without one.
        responde(&recusa);
        clica(d, QStringLiteral("btnFechar"));
        externas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsParametros")));
        paginas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsGerais")));
        if (auto* mes = filho<QComboBox>(d, QStringLiteral("lcb_ECF_MES_BAL_RED"))) {
            const int i = mes->findData(QStringLiteral("E"));  // "Receita Bruta"
            // Setting the index from code changes what the box shows, but Qt sends activated only
            // when a user picks an item. The line below sends it by hand, so whatever the screen
            // ties to a user's choice runs.
            mes->setCurrentIndex(i);
            emit mes->activated(i);  // chosen as the user chooses
        }
        externas->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
        clica(d, QStringLiteral("btnFechar"));
        // The same button closes and reopens, and its text tells the state: "Reabrir" means that
        // the closing is now closed.
        fechou = filho<QAbstractButton>(d, QStringLiteral("btnFechar"))->text() == QLatin1String("Reabrir");
        clica(d, QStringLiteral("B_Sair"));
    });
    clica(lista, QStringLiteral("B_Altera"));
    lista->close();
    EXPECT_EQ(recusa, QStringLiteral("Se Forma de Apuração igual \"Anual\" a forma de apuração da estivativa mensal deve ser "
                                     "informada!"));
    EXPECT_TRUE(fechou);
    // The button only shows what the screen believes. This row must carry both the consolidation
    // flag and the closing date in the database.
    EXPECT_EQ(conta_(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ESCRITURACAO_CONSOLIDADA = 1"
                                    " AND DATA_FECHAMENTO IS NOT NULL AND ID_APURACAO_CONTABIL = %1")
                         .arg(apuracao)),
              1);

    // The book is compared from memory as returned, and the same path is given to the file check
    // at the end.
    const QString arquivo = testdb::tempDir() + QStringLiteral("/ECD.txt");
    const QByteArray livro = f.generate(apuracao, QStringLiteral("1"), {}, std::nullopt, arquivo);
    // Keeps the K lines in file order, since the order is part of the expectation: a K210 line
    // follows the K200 account it belongs to. CAIXA gives two K300 lines, one per type of
    // eliminated value. The final K990 says 24, the number of lines here with K001 and K990
    // themselves counted.
    QStringList blocoK;
    for (const QString& linha : ecdtest::allLines(livro))
        if (linha.startsWith(QLatin1String("|K"))) blocoK << linha;
    // Worked by hand. Balances at the end of 2022: company 1 CAIXA 50 - 25 + 100 = 125 D,
    // BANCOS 25 D, FORNECEDORES 150 C; company 2 CAIXA 40 D. CAIXA is mapped to company
    // 2's CAIXA and eliminates 30 D and 10 C against FORNECEDORES: per type B = 125 + 40,
    // consolidated 165 - 30 = 135 D and 165 + 10 = 175 D.
    EXPECT_EQ(blocoK, (QStringList{
                          "|K001|0|",
                          "|K030|01012022|31122022|",
                          "|K100|01058|1|12345678|EMPRESA UM LTDA|100,0000|N|100,0000|01012022|31122022|",
                          "|K100|01058|2|12345678|EMPRESA DOIS LTDA|60,0000|N|100,0000|01012022|31122022|",
                          "|K200|01|S|1|1||ATIVO|",
                          "|K200|01|S|2|1.1|1|CIRCULANTE|",
                          "|K200|01|A|3|1.1.01|1.1|CAIXA|",
                          "|K210|2|1.1.01|",
                          "|K210|1|1.1.01|",
                          "|K200|01|A|3|1.1.02|1.1|BANCOS|",
                          "|K210|1|1.1.02|",
                          "|K200|02|S|1|2||PASSIVO|",
                          "|K200|02|S|2|2.1|2|CIRCULANTE|",
                          "|K200|02|A|3|2.1.01|2.1|FORNECEDORES|",
                          "|K210|1|2.1.01|",
                          "|K300|1.1.01|165,00|D|30,00|D|135,00|D|",
                          "|K310|1|30,00|D|",
                          "|K315|2|2.1.01|30,00|C|",
                          "|K300|1.1.01|165,00|D|10,00|C|175,00|D|",
                          "|K310|1|10,00|C|",
                          "|K315|2|2.1.01|10,00|D|",
                          "|K300|1.1.02|25,00|D|0,00|D|25,00|D|",
                          "|K300|2.1.01|150,00|C|0,00|D|150,00|C|",
                          "|K990|24|",
                      }))
        << blocoK.join(u'\n').toStdString();
    // The late entry is written as type X with its value of 25, dated on the last day of the
    // closing, and its real date, 20/12/2021, stands in the last field.
    EXPECT_EQ(ecdtest::lines(livro, "I200").filter(QStringLiteral("|X|")),
              QStringList{QStringLiteral("|I200|%1|31122022|25|X|20122021|").arg(tardio)});
    // The reason typed in the dialog has to reach the item lines of the book. It is looked for in
    // their joined text, not in a particular line.
    EXPECT_TRUE(ecdtest::lines(livro, "I250").join(u'\n').contains(QStringLiteral("Transferência de 2021")));

    const sped::validate::Report verificacao = sped::validate::checkFile(arquivo);
    QStringList problemas;
    for (const auto& p : verificacao.problems()) problemas << p.toText();
    // The problems are gathered beforehand so that a failure prints what the check found and not
    // just a number.
    EXPECT_EQ(verificacao.errors(), 0) << problemas.join(u'\n').toStdString();
    EXPECT_EQ(verificacao.version, QStringLiteral("9.00"));
}

KORVO_INSTANTIATE_ENGINES(ConsolidationEndToEnd);


} // namespace
