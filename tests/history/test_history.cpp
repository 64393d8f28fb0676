// The history-text register as the host opens it: the plug-in library loaded with
// dlopen, the connection handed over with DBSync, Ex_F_Historico called, and the list
// and detail screens driven through their widgets (buttons, editors, the search dialog,
// message boxes and the error dialog), with the host database checked after each step.
#include "db/query.h"
#include "faultsweep.h"
#include "hostdb/schema.h"
#include "plugin.h"
#include "screens.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <string>

namespace {

using testui::quandoModal;
using testui::topLevel;

template <typename T = QWidget>
T* filho(QWidget* w, const char* name)
{
    T* c = w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!c) ADD_FAILURE() << "no " << name << " in " << (w ? w->objectName().toStdString() : "(none)");
    return c;
}

void clica(QWidget* w, const char* botao)
{
    if (auto* b = filho<QAbstractButton>(w, botao)) b->click();
}

// Replaces an editor's text as the user would: focus, select all, type (an empty text
// is a Backspace), then leave it so that it hands the text over and runs its exit step.
void digita(QWidget* janela, const char* editor, const QString& texto, const char* proximo)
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

QString botaoMensagem(QMessageBox* box, QMessageBox::StandardButton b)
{
    const QString texto = box->text();
    box->button(b)->click();
    return texto;
}

using testui::Plugin;
using testui::ErroInesperado;

class HistoricoRegister : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        // Code 3 is the reversal of code 7, so deleting 3 is refused by the host.
        texto(101, 1, "CAIXA GERAL", {});
        texto(103, 3, "ESTORNO PAGAMENTO", {});
        texto(107, 7, "PAGAMENTO FORNECEDOR", 103);
    }

    void texto(int id, int codigo, const char* descricao, const QVariant& estorno)
    {
        db::Query q(connection(), QStringLiteral("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO,"
                                                 " TIPO, PERMITE_PARTIDA_SIMPLES, ID_HISTORICO_ESTORNO)"
                                                 " VALUES (:id, :c, :d, 'D', 1, :e)"));
        q.bind(QStringLiteral("id"), id).bind(QStringLiteral("c"), codigo).bind(QStringLiteral("d"), QString::fromUtf8(descricao));
        q.bind(QStringLiteral("e"), estorno.isNull() ? QVariant(QMetaType(QMetaType::Int)) : estorno);
        q.exec();
    }
    QVariantList linha(int codigo)
    {
        db::Query q(connection(), QStringLiteral("SELECT DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES, ID_HISTORICO_ESTORNO,"
                                                 " ENVIA_NUM_LANC_ECD FROM KORVO_FIS.HISTORICO WHERE CODIGO_HISTORICO = :c"));
        q.bind(QStringLiteral("c"), codigo);
        q.open();
        if (!q.next()) return {};
        QVariantList out;
        for (int i = 0; i < 5; ++i) out << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
        return out;
    }
    QString engine() const { return GetParam() == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"); }

    // The list's rows as "code|description", in the grid's order.
    static QStringList grade(QWidget* lista)
    {
        QStringList out;
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        if (!g) return {QStringLiteral("<no DBGrid1>")};
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, 0).data().toString() + u'|' + g->model()->index(r, 1).data().toString();
        return out;
    }
    static void seleciona(QWidget* lista, const QString& codigo)
    {
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toString() == codigo) {
                g->setCurrentIndex(g->model()->index(r, 0));
                return;
            }
        ADD_FAILURE() << "code " << codigo.toStdString() << " not listed";
    }
    void salvaImagem(QWidget* w, const QString& nome)
    {
        const QString arquivo = QDir(testdb::artifactsDir()).filePath(nome + u'_' + engine() + QStringLiteral(".png"));
        const QPixmap p = w->grab();
        EXPECT_FALSE(p.isNull());
        EXPECT_TRUE(p.save(arquivo)) << arquivo.toStdString();
    }
};

TEST_P(HistoricoRegister, CreatesEditsLinksRefusesClearsAndDeletesThroughTheEntryPoint)
{
    Plugin plugin(KORVO_PLUGIN_FILE);
    ASSERT_TRUE(plugin.ok()) << dlerror();
    ASSERT_EQ(plugin.sincroniza(connection().qtName()), "");
    ErroInesperado inesperado;

    // Non-modal: the list stays open while the test works on it.
    ASSERT_EQ(plugin.historico(0, 0), 0);
    QWidget* lista = topLevel(QStringLiteral("F_Historico"));
    ASSERT_NE(lista, nullptr);
    ASSERT_TRUE(lista->isVisible());
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Histórico"));
    EXPECT_FALSE(filho<QWidget>(lista, "B_Localiza")->isVisible());
    EXPECT_EQ(grade(lista).size(), 3);

    // New text: code one above the highest, type "A", flags off; description upper case.
    QString codigoNovo;
    bool checado = true;
    quandoModal([&](QWidget* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("F_HistoricoDetalhe"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Histórico Detalhe"));
        codigoNovo = filho<QLineEdit>(d, "DBEdit20")->text();
        checado = filho<QCheckBox>(d, "ckbEnviaNumeroLancECD")->isChecked();
        digita(d, "DBEdit1", QStringLiteral("Aluguel pago"), "DBEdit2");
        salvaImagem(d, QStringLiteral("historico_detalhe"));
        clica(d, "B_Grava");
    });
    clica(lista, "B_Novo");
    EXPECT_EQ(codigoNovo, QStringLiteral("8"));
    EXPECT_FALSE(checado);
    EXPECT_EQ(linha(8), (QVariantList{QStringLiteral("ALUGUEL PAGO"), QStringLiteral("A"), QStringLiteral("0"), QVariant(),
                                      QStringLiteral("0")}));
    EXPECT_TRUE(grade(lista).contains(QStringLiteral("8|ALUGUEL PAGO")));
    salvaImagem(lista, QStringLiteral("historico_lista"));

    // Edit it, and link a reversal text by the search (its own code is not offered).
    seleciona(lista, QStringLiteral("8"));
    QString estornoMostrado;
    QStringList pesquisados;
    quandoModal([&](QWidget* d) {
        digita(d, "DBEdit1", QStringLiteral("Aluguel pago no mes"), "DBEdit2");
        quandoModal([&](QWidget* p) {
            EXPECT_EQ(p->objectName(), QStringLiteral("F_PesquisaGlobal5"));
            auto* g = filho<QTableView>(p, "DBGrid1");
            for (int r = 0; g && r < g->model()->rowCount(); ++r) pesquisados << g->model()->index(r, 0).data().toString();
            auto* w = filho<QLineEdit>(p, "Word_Search");
            w->setFocus();
            QTest::keyClicks(w, QStringLiteral("estorno"));
            clica(p, "B_Localiza");  // exactly one row: accepted at once
        });
        clica(d, "SpeedButton8");
        estornoMostrado = filho<QLabel>(d, "DBText7")->text();
        clica(d, "B_Grava");
    });
    clica(lista, "B_Altera");
    pesquisados.sort();
    EXPECT_EQ(pesquisados, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7")}));
    EXPECT_EQ(estornoMostrado, QStringLiteral("ESTORNO PAGAMENTO"));
    EXPECT_EQ(linha(8).value(0), QVariant(QStringLiteral("ALUGUEL PAGO NO MES")));
    EXPECT_EQ(linha(8).value(3), QVariant(QStringLiteral("103")));

    // Link by typing the code.
    quandoModal([&](QWidget* d) {
        digita(d, "DBEdit2", QStringLiteral("1"), "DBEdit1");
        estornoMostrado = filho<QLabel>(d, "DBText7")->text();
        clica(d, "B_Grava");
    });
    clica(lista, "B_Altera");
    EXPECT_EQ(estornoMostrado, QStringLiteral("CAIXA GERAL"));
    EXPECT_EQ(linha(8).value(3), QVariant(QStringLiteral("101")));

    // Its own code as reversal: refused with the message, nothing saved; closing
    // without saving discards the change.
    QString recusa;
    bool abertaAposRecusa = false;
    quandoModal([&](QWidget* d) {
        digita(d, "DBEdit2", QStringLiteral("8"), "DBEdit1");
        quandoModal([&](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) recusa = botaoMensagem(box, QMessageBox::Ok);
            else m->close();
        });
        clica(d, "B_Grava");
        abertaAposRecusa = d->isVisible();
        quandoModal([&](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) botaoMensagem(box, QMessageBox::No);
            else m->close();
        });
        clica(d, "B_Sair");
    });
    clica(lista, "B_Altera");
    EXPECT_EQ(recusa, QStringLiteral("Favor informe histórico de estorno diferente do código de histórico 8"));
    EXPECT_TRUE(abertaAposRecusa);
    EXPECT_EQ(linha(8).value(3), QVariant(QStringLiteral("101")));

    // Clearing the code clears the shown description and the stored link.
    estornoMostrado = QStringLiteral("?");
    quandoModal([&](QWidget* d) {
        digita(d, "DBEdit2", QString(), "DBEdit1");
        estornoMostrado = filho<QLabel>(d, "DBText7")->text();
        clica(d, "B_Grava");
    });
    clica(lista, "B_Altera");
    EXPECT_EQ(estornoMostrado, QString());
    ASSERT_FALSE(linha(8).isEmpty());
    EXPECT_TRUE(linha(8).value(3).isNull());

    // Delete a text, after the question.
    QString pergunta;
    seleciona(lista, QStringLiteral("1"));
    quandoModal([&](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m)) pergunta = botaoMensagem(box, QMessageBox::Yes);
        else m->close();
    });
    clica(lista, "B_Exclui");
    EXPECT_EQ(pergunta, QStringLiteral("Deseja excluir registro?"));
    EXPECT_TRUE(linha(1).isEmpty());
    EXPECT_FALSE(grade(lista).contains(QStringLiteral("1|CAIXA GERAL")));

    // A text that is another's reversal: the host refuses, the error dialog shows it and
    // the row is back in the list.
    QString dialogo, tecnico;
    inesperado.esperado = true;
    seleciona(lista, QStringLiteral("3"));
    quandoModal([&](QWidget* m) {
        quandoModal([&](QWidget* e) {
            dialogo = e->objectName();
            if (auto* memo = e->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) tecnico = memo->toPlainText();
            clica(e, "SpeedButton1");
        });
        if (auto* box = qobject_cast<QMessageBox*>(m)) botaoMensagem(box, QMessageBox::Yes);
        else m->close();
    });
    clica(lista, "B_Exclui");
    EXPECT_EQ(dialogo, QStringLiteral("F_Erro"));
    EXPECT_FALSE(tecnico.isEmpty());
    EXPECT_FALSE(linha(3).isEmpty());
    EXPECT_TRUE(grade(lista).contains(QStringLiteral("3|ESTORNO PAGAMENTO")));
    inesperado.esperado = false;

    // Ordering by a title click: by description.
    auto* g = filho<QTableView>(lista, "DBGrid1");
    const QHeaderView* cab = g->horizontalHeader();
    QTest::mouseClick(cab->viewport(), Qt::LeftButton, {}, QPoint(cab->sectionViewportPosition(1) + 5, cab->height() / 2));
    EXPECT_EQ(grade(lista), (QStringList{QStringLiteral("8|ALUGUEL PAGO NO MES"), QStringLiteral("3|ESTORNO PAGAMENTO"),
                                         QStringLiteral("7|PAGAMENTO FORNECEDOR")}));

    // The inherited filter: description containing a word, then the title-click ordering
    // keeps the condition.
    quandoModal([&](QWidget* f) {
        EXPECT_EQ(f->objectName(), QStringLiteral("F_FiltroGlobal2"));
        clica(f, "nbInsert");
        const auto escolhe = [&](const char* caixa, const QString& texto) {
            auto* c = filho<QComboBox>(f, caixa);
            const int i = c ? c->findText(texto) : -1;
            ASSERT_GE(i, 0) << texto.toStdString();
            c->setCurrentIndex(i);
            emit c->textActivated(texto);
        };
        escolhe("DBComboBox1", QStringLiteral("Descrição"));
        escolhe("DBComboBox2", QStringLiteral("CONTENDO"));
        auto* valor = filho<QLineEdit>(f, "DBEdit1");
        valor->setFocus();
        QTest::keyClicks(valor, QStringLiteral("PAGAMENTO"));
        clica(f, "B_OK");
    });
    clica(lista, "B_Filtro");
    QTest::mouseClick(cab->viewport(), Qt::LeftButton, {}, QPoint(cab->sectionViewportPosition(0) + 5, cab->height() / 2));
    EXPECT_EQ(grade(lista), (QStringList{QStringLiteral("3|ESTORNO PAGAMENTO"), QStringLiteral("7|PAGAMENTO FORNECEDOR")}));

    // The printed listing of the grid opens its preview.
    QString previa;
    quandoModal([&](QWidget* m) {
        previa = m->metaObject()->className();
        m->close();
    });
    clica(lista, "B_Print");
    EXPECT_FALSE(previa.isEmpty());

    QPointer<QWidget> aberta(lista);
    clica(lista, "B_Sair");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(aberta.isNull() || !aberta->isVisible());
}

// In English, and without the key sequence: the error dialog shows the sequence's
// message and no row is started.
// The host may hand its connection over again at any time, while a list is open: the
// list's rows are closed with the connection they came from, and the list then works on
// the new connection (a title click reads, a new text is saved), even after the host
// closed the old one.
TEST_P(HistoricoRegister, ASecondHandOverMovesTheOpenListToTheNewConnection)
{
    Plugin plugin(KORVO_PLUGIN_FILE);
    ASSERT_TRUE(plugin.ok()) << dlerror();
    std::unique_ptr<db::Connection> primeira = database().openAnother();
    ASSERT_EQ(plugin.sincroniza(primeira->qtName()), "");
    ErroInesperado inesperado;
    ASSERT_EQ(plugin.historico(0, 0), 0);
    QWidget* lista = topLevel(QStringLiteral("F_Historico"));
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(grade(lista).size(), 3);

    const std::unique_ptr<db::Connection> segunda = database().openAnother();
    ASSERT_EQ(plugin.sincroniza(segunda->qtName()), "");
    EXPECT_TRUE(grade(lista).isEmpty());  // closed with the connection it was read from
    primeira.reset();                     // the host is free to close its old connection

    auto* g = filho<QTableView>(lista, "DBGrid1");
    ASSERT_NE(g, nullptr);
    const QHeaderView* cab = g->horizontalHeader();
    QTest::mouseClick(cab->viewport(), Qt::LeftButton, {}, QPoint(cab->sectionViewportPosition(1) + 5, cab->height() / 2));
    EXPECT_EQ(grade(lista), (QStringList{QStringLiteral("1|CAIXA GERAL"), QStringLiteral("3|ESTORNO PAGAMENTO"),
                                         QStringLiteral("7|PAGAMENTO FORNECEDOR")}));

    quandoModal([&](QWidget* d) {
        digita(d, "DBEdit1", QStringLiteral("Juros recebidos"), "DBEdit2");
        clica(d, "B_Grava");
    });
    clica(lista, "B_Novo");
    EXPECT_EQ(linha(8).value(0), QVariant(QStringLiteral("JUROS RECEBIDOS")));
    EXPECT_TRUE(grade(lista).contains(QStringLiteral("8|JUROS RECEBIDOS")));
}

TEST_P(HistoricoRegister, MissingSequenceStartsNoRowAndCaptionsFollowTheLanguage)
{
    {
        db::Query q(connection(), QStringLiteral("INSERT INTO korvo.korvo_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '3', 1)"));
        q.exec();
    }
    connection().execute(GetParam() == db::Engine::SQLite ? QStringLiteral("DROP TABLE KORVO_FIS.SQ_HISTORICO")
                                                          : QStringLiteral("DROP SEQUENCE KORVO_FIS.SQ_HISTORICO"));
    Plugin plugin(KORVO_PLUGIN_FILE);
    ASSERT_TRUE(plugin.ok()) << dlerror();
    ASSERT_EQ(plugin.sincroniza(connection().qtName()), "");
    ASSERT_EQ(plugin.historico(0, 0), 0);
    QWidget* lista = topLevel(QStringLiteral("F_Historico"));
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Standard History Texts"));
    EXPECT_EQ(filho<QToolButton>(lista, "B_Novo")->text(), QStringLiteral("&New"));

    QString dialogo, mostrado;
    quandoModal([&](QWidget* e) {
        dialogo = e->objectName();
        if (auto* memo = e->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) mostrado = memo->toPlainText();
        clica(e, "SpeedButton1");
    });
    clica(lista, "B_Novo");
    EXPECT_EQ(dialogo, QStringLiteral("F_Erro"));
    EXPECT_EQ(mostrado, QStringLiteral("Sequence KORVO_FIS.SQ_HISTORICO não existe!"));
    EXPECT_EQ(grade(lista).size(), 3);
    EXPECT_EQ(db::Query(connection(), QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")).scalar().toInt(), 3);
    lista->close();
}

// Saving a new text and deleting one, with each statement and each row read of the
// action failing in turn: the table and the list are as before or as after a good run,
// the user is told, and a failed save keeps what was typed in the open detail screen.
TEST_P(HistoricoRegister, SaveAndDeleteAreAllOrNothingWhateverStepFails)
{
    Plugin plugin(KORVO_PLUGIN_FILE);
    ASSERT_TRUE(plugin.ok()) << dlerror();
    ASSERT_EQ(plugin.sincroniza(connection().qtName()), "");
    ASSERT_EQ(plugin.historico(0, 0), 0);
    QWidget* lista = topLevel(QStringLiteral("F_Historico"));
    ASSERT_NE(lista, nullptr);
    testui::ErrosMostrados erros;

    const auto tabela = [&] {
        db::Query q(connection(), QStringLiteral("SELECT CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES,"
                                                 " ID_HISTORICO_ESTORNO, ENVIA_NUM_LANC_ECD FROM KORVO_FIS.HISTORICO"
                                                 " ORDER BY CODIGO_HISTORICO"));
        q.open();
        QStringList linhas;
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < 6; ++i) campos << q.value(i).toString();
            linhas << campos.join(u'|');
        }
        return linhas.join(u'\n') + QStringLiteral("\nlista: ") + grade(lista).join(u' ');
    };
    // The list read again, ordered by code, as a title click does.
    const auto releLista = [&] {
        auto* g = filho<QTableView>(lista, "DBGrid1");
        const QHeaderView* cab = g->horizontalHeader();
        QTest::mouseClick(cab->viewport(), Qt::LeftButton, {}, QPoint(cab->sectionViewportPosition(0) + 5, cab->height() / 2));
    };
    const auto fechaSemGravar = [&](QWidget* d) {
        auto nao = testui::seModal([](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) box->button(QMessageBox::No)->click();
        });
        clica(d, "B_Sair");
        if (auto* dialogo = qobject_cast<QDialog*>(d); dialogo && dialogo->isVisible()) dialogo->reject();
    };

    testdb::FaultSweep novo;
    novo.arrange = [&] {
        connection().execute(QStringLiteral("DELETE FROM KORVO_FIS.HISTORICO WHERE CODIGO_HISTORICO = 8"));
        releLista();
        erros.textos.clear();
    };
    novo.act = [&] {
        auto detalhe = testui::seModal([&](QWidget* d) {
            if (d->objectName() != QLatin1String("F_HistoricoDetalhe")) return;  // the error of a failed start
            digita(d, "DBEdit1", QStringLiteral("Aluguel pago"), "DBEdit2");
            clica(d, "B_Grava");
            if (!d->isVisible()) return;
            EXPECT_EQ(filho<QLineEdit>(d, "DBEdit1")->text(), QStringLiteral("ALUGUEL PAGO")) << "the typed text was lost";
            fechaSemGravar(d);
        });
        clica(lista, "B_Novo");
    };
    novo.state = tabela;
    novo.toldTheUser = [&] { return !erros.textos.isEmpty(); };
    const testdb::SweepCount gravacao = testdb::sweepFaults(connection().database(), novo);
    EXPECT_GE(gravacao.statements, 3);  // at least the start, the insert and the commit

    testdb::FaultSweep exclusao;
    exclusao.arrange = [&] {
        if (linha(1).isEmpty()) texto(101, 1, "CAIXA GERAL", {});
        releLista();
        seleciona(lista, QStringLiteral("1"));
        erros.textos.clear();
    };
    exclusao.act = [&] {
        auto sim = testui::seModal([](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) box->button(QMessageBox::Yes)->click();
        });
        clica(lista, "B_Exclui");
    };
    exclusao.state = tabela;
    exclusao.toldTheUser = novo.toldTheUser;
    testdb::sweepFaults(connection().database(), exclusao);
    lista->close();
}

KORVO_INSTANTIATE_ENGINES(HistoricoRegister);

} // namespace
