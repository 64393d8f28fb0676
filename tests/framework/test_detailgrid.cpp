// The detail screen base on a real host database: the view-only lock and its release,
// the unsaved-changes question, saving and deleting in one transaction with rollback.
#include "fixture.h"

#include <QTest>

using namespace fwtest;
using framework::Button;

namespace {

class DetailGrid : public ScreenTest {};

TEST_P(DetailGrid, ViewOnlyLockStaysUntilTheNextNewRecord)
{
    historicos({{1, "BANCO"}});
    direitos(0, 1, 0);
    framework::ScriptedPrompter prompter;
    Lista lista(false);
    lista.show();
    Detalhe* d = lista.F_Detalhe;
    const auto bloqueado = [&](bool sim) {
        EXPECT_EQ(d->B_Novo->isEnabled(), !sim);
        EXPECT_EQ(d->B_Grava->isEnabled(), !sim);
        EXPECT_EQ(d->Novo1->isEnabled(), !sim);
        EXPECT_EQ(d->Grava1->isEnabled(), !sim);
        EXPECT_EQ(d->Adiciona1->isEnabled(), !sim);
        EXPECT_EQ(d->DBGridSub->ReadOnly(), sim);
        EXPECT_TRUE(d->B_Sair->isEnabled());
        EXPECT_TRUE(d->Sair1->isEnabled());
    };
    quandoModal([&](QWidget*) {
        bloqueado(true);
        // Editors stay editable, but nothing can be saved and closing asks nothing.
        d->DBEdit1->setFocus();
        QTest::keyClicks(d->DBEdit1, QStringLiteral("X"));
        d->B_Sair->click();
    });
    lista.B_Altera->click();
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_FALSE(lista.MainTable->isEditing());
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO WHERE DESCRICAO = 'BANCO'")), 1);
    bloqueado(true);  // after closing, still on
    const int shows = d->shows;

    // A second view-only opening: the first recorded states are the ones given back.
    quandoModal([&](QWidget*) { d->B_Sair->click(); });
    lista.B_Altera->click();
    EXPECT_EQ(d->shows, shows + 1);  // AlteraRegistro gives the show step back

    quandoModal([&](QWidget*) {
        bloqueado(false);
        d->B_Sair->click();
    });
    lista.B_Novo->click();
    bloqueado(false);
    EXPECT_EQ(d->SavedObjectsCount(), 0);
}

TEST_P(DetailGrid, EscAsksToSaveTypedChanges)
{
    historicos({{1, "BANCO"}});
    struct Caso {
        Button resposta;
        bool abertaDepois;
        const char* noBanco;
    } casos[] = {{framework::Yes, false, "BANCO NOVO"}, {framework::No, false, "BANCO"}, {framework::Cancel, true, "BANCO"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(int(c.resposta));
        connection().execute(QStringLiteral("UPDATE KORVO_FIS.HISTORICO SET DESCRICAO = 'BANCO'"));
        framework::ScriptedPrompter prompter;
        prompter.answer(c.resposta);
        prompter.answer(framework::No);  // a second question (after Cancel) discards
        Lista lista;
        lista.show();
        Detalhe* d = lista.F_Detalhe;
        bool abertaDepois = false;
        QString texto;
        quandoModal([&](QWidget* w) {
            d->DBEdit1->setFocus();
            d->DBEdit1->end(false);
            QTest::keyClicks(d->DBEdit1, QStringLiteral(" novo"));
            QTest::keyClick(w, Qt::Key_Escape);
            abertaDepois = w->isVisible();
            texto = d->DBEdit1->text();
            if (abertaDepois) d->B_Sair->click();
        });
        lista.B_Altera->click();
        ASSERT_GE(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
        EXPECT_EQ(prompter.shown()[0].icon, framework::Icon::Confirmation);
        EXPECT_EQ(prompter.shown()[0].buttons, framework::Yes | framework::No | framework::Cancel);
        EXPECT_EQ(abertaDepois, c.abertaDepois);
        if (c.abertaDepois) {
            EXPECT_EQ(texto, QStringLiteral("BANCO NOVO"));
        }
        EXPECT_EQ(db::Query(connection(), QStringLiteral("SELECT DESCRICAO FROM KORVO_FIS.HISTORICO")).scalar().toString(),
                  QString::fromUtf8(c.noBanco));
        EXPECT_FALSE(lista.MainTable->isEditing());
        EXPECT_FALSE(lista.MainTable->updatesPending());
        EXPECT_EQ(lista.MainTable->fieldByName(QStringLiteral("Descrição")).asString(), QString::fromUtf8(c.noBanco));
    }
}

TEST_P(DetailGrid, NewRowWithNothingInItClosesWithoutAQuestion)
{
    framework::ScriptedPrompter prompter;
    Lista lista(false);  // no defaults: the new row is all null
    lista.show();
    quandoModal([&](QWidget*) { lista.F_Detalhe->Sair1->trigger(); });
    lista.B_Novo->click();
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(lista.MainTable->recordCount(), 0);
}

TEST_P(DetailGrid, FailedSaveIsRolledBackAndLeftInEditState)
{
    historicos({{1, "BANCO"}});
    framework::ScriptedPrompter prompter;
    Lista lista;
    lista.show();
    Detalhe* d = lista.F_Detalhe;
    int chamadasOnCommit = 0;
    d->OnCommit = [&](bool) {
        ++chamadasOnCommit;
        // Written in the same transaction: rolled back with the failed save.
        db::Query(connection(), QStringLiteral("INSERT INTO KORVO.DIREITO_PROGRAMA VALUES ('OUTRO', 0, 0, 0)")).exec();
        if (chamadasOnCommit == 1) throw korvo::Error(QStringLiteral("falha depois de gravar"));
    };
    bool emEdicao = false, aberta = false, semTransacao = false;
    quandoModal([&](QWidget* w) {
        d->DBEdit20->setFocus();
        QTest::keyClicks(d->DBEdit20, QStringLiteral("2"));
        d->DBEdit1->setFocus();
        QTest::keyClicks(d->DBEdit1, QStringLiteral("caixa"));
        d->B_Grava->click();
        emEdicao = lista.MainTable->isEditing();
        aberta = w->isVisible();
        semTransacao = !connection().inTransaction();
        // Nothing of the failed save is in the database.
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 1);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO.DIREITO_PROGRAMA")), 0);
        // The user tries again: saved.
        d->B_Grava->click();
    });
    lista.B_Novo->click();
    EXPECT_TRUE(emEdicao);
    EXPECT_TRUE(aberta);
    EXPECT_TRUE(semTransacao);
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("falha depois de gravar"));
    EXPECT_EQ(chamadasOnCommit, 2);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO WHERE DESCRICAO = 'CAIXA' AND CODIGO_HISTORICO = 2")), 1);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO.DIREITO_PROGRAMA")), 1);

    // A refusal of the database (the code is unique) is rolled back the same way.
    d->OnCommit = [](bool) {};
    quandoModal([&](QWidget* w) {
        d->DBEdit20->setFocus();
        QTest::keyClicks(d->DBEdit20, QStringLiteral("1"));
        d->B_Grava->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(lista.MainTable->isEditing());
        prompter.answer(framework::No);
        d->B_Sair->click();
    });
    lista.B_Novo->click();
    EXPECT_EQ(prompter.shown().size(), 3);  // the two errors, then the question
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 2);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);
}

TEST_P(DetailGrid, DeleteAsksUsesTheGivenAnswerAndRestoresARowThatCouldNotGo)
{
    historicos({{1, "BANCO"}, {2, "CAIXA"}});
    framework::ScriptedPrompter prompter;
    Lista lista;
    lista.show();
    Detalhe* d = lista.F_Detalhe;

    d->ExcluiRegistro(*lista.MainTable, false, framework::No);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);
    EXPECT_TRUE(prompter.shown().isEmpty());

    prompter.answer(framework::No);
    lista.B_Exclui->click();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Deseja excluir registro?"));
    EXPECT_EQ(prompter.shown()[0].buttons, framework::Yes | framework::No);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);

    bool excluiu = false;
    d->OnCommit = [&](bool e) {
        excluiu = e;
        throw korvo::Error(QStringLiteral("não pode"));
    };
    prompter.answer(framework::Yes);
    lista.B_Exclui->click();
    EXPECT_TRUE(excluiu);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);  // back in the list
    EXPECT_FALSE(lista.MainTable->updatesPending());
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 2);

    d->OnCommit = [](bool) {};
    d->ExcluiRegistro(*lista.MainTable, false, framework::Yes);
    EXPECT_EQ(lista.MainTable->recordCount(), 1);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 1);
    EXPECT_FALSE(connection().inTransaction());
}

// The view moves its current index off a row being removed; the row that goes must
// still be the one chosen in the grid, wherever it stands, and the grid ends on the
// dataset's row.
TEST_P(DetailGrid, DeleteRemovesTheRowChosenInTheGrid)
{
    for (int escolhida : {0, 1, 2}) {
        SCOPED_TRACE(escolhida);
        connection().execute(QStringLiteral("DELETE FROM KORVO_FIS.HISTORICO"));
        historicos({{1, "BANCO"}, {2, "CAIXA"}, {3, "CHEQUE"}});
        framework::ScriptedPrompter prompter;
        Lista lista;
        lista.show();
        QAbstractItemModel* m = lista.DBGrid1->model();
        const QString codigo = m->index(escolhida, 0).data().toString();
        lista.DBGrid1->setCurrentIndex(m->index(escolhida, 0));
        prompter.answer(framework::Yes);
        lista.B_Exclui->click();
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO WHERE CODIGO_HISTORICO = ") + codigo), 0);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 2);
        ASSERT_EQ(m->rowCount(), 2);
        for (int r = 0; r < 2; ++r) EXPECT_NE(m->index(r, 0).data().toString(), codigo);
        EXPECT_EQ(lista.DBGrid1->currentIndex().row(), lista.MainTable->currentRow());
    }
}

TEST_P(DetailGrid, NewSavesAndStartsTheNextRowUnlessTheExitCheckFails)
{
    framework::ScriptedPrompter prompter;
    Lista lista;
    lista.show();
    Detalhe* d = lista.F_Detalhe;
    int checks = 0;  // checks of the row being saved (leaving the editor later checks the next row)
    bool recusa = true;
    d->DBEdit1->OnExit = [&](QObject* sender) {
        EXPECT_EQ(sender, d->DBEdit1);
        if (lista.MainTable->fieldByName(QStringLiteral("Descrição")).asString() == QLatin1String("XX")) ++checks;
        if (recusa) {
            prompter.message(d, QStringLiteral("Descrição inválida"), framework::Icon::Warning, framework::Ok);
            throw korvo::SilentAbort();
        }
    };
    quandoModal([&](QWidget*) {
        const int showsAntes = d->shows;
        d->DBEdit20->setFocus();
        QTest::keyClicks(d->DBEdit20, QStringLiteral("9"));
        d->DBEdit1->setFocus();
        QTest::keyClicks(d->DBEdit1, QStringLiteral("xx"));
        d->B_Novo->click();
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(d->focusWidget(), d->DBEdit1);
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 0);
        EXPECT_EQ(lista.MainTable->recordCount(), 1);
        recusa = false;
        d->B_Novo->click();
        EXPECT_EQ(checks, 2);  // once per save, never twice
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO")), 1);
        EXPECT_EQ(lista.MainTable->state(), db::Dataset::State::Insert);
        EXPECT_EQ(d->shows, showsAntes + 1);  // the show step ran for the new row
        prompter.answer(framework::No);
        d->B_Sair->click();
    });
    lista.B_Novo->click();
    EXPECT_EQ(lista.MainTable->recordCount(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Descrição inválida"));
}

KORVO_INSTANTIATE_ENGINES(DetailGrid);

} // namespace
