// The list screen base on a real host database: button rules by the user's rights, the
// title-click ordering and the filter dialog rewriting the main query.
#include "fixture.h"

#include "framework/filtroglobal2.h"
#include "framework/report.h"
#include "framework/sqltext.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace fwtest;
using framework::TF_FiltroGlobal2;

namespace {

class EntryGrid : public ScreenTest {};

TEST_P(EntryGrid, ButtonRulesFollowTheRightsTheHostWithdraws)
{
    historicos({{1, "BANCO"}, {2, "CAIXA"}});
    struct Caso {
        int noInsert, noUpdate, noDelete;  // -1: no row for the program (the host answers null)
        bool novo, altera, exclui;
    } casos[] = {
        {-1, -1, -1, true, true, true}, {0, 0, 0, true, true, true}, {1, 0, 0, false, true, true},
        {0, 1, 0, true, true, true},    {0, 0, 1, true, true, false}, {2, 2, 2, true, true, true},
    };
    for (const Caso& c : casos) {
        if (c.noInsert < 0) connection().execute(QStringLiteral("DELETE FROM KORVO.DIREITO_PROGRAMA"));
        else direitos(c.noInsert, c.noUpdate, c.noDelete);
        Lista lista;
        lista.show();
        SCOPED_TRACE(testing::Message() << c.noInsert << c.noUpdate << c.noDelete);
        EXPECT_EQ(lista.B_Novo->isEnabled(), c.novo);
        EXPECT_EQ(lista.Novo1->isEnabled(), c.novo);
        EXPECT_EQ(lista.B_Altera->isEnabled(), c.altera);
        EXPECT_EQ(lista.Altera1->isEnabled(), c.altera);
        EXPECT_EQ(lista.B_Exclui->isEnabled(), c.exclui);
        EXPECT_EQ(lista.Exclui1->isEnabled(), c.exclui);
        EXPECT_TRUE(lista.B_Print->isEnabled());
        EXPECT_TRUE(lista.Imprime1->isEnabled());
    }
}

TEST_P(EntryGrid, AnEmptyListEnablesItsButtonsWhenTheFirstRowIsSaved)
{
    framework::ScriptedPrompter prompter;
    Lista lista;
    lista.show();
    for (QObject* o : {static_cast<QObject*>(lista.B_Altera), static_cast<QObject*>(lista.B_Exclui),
                       static_cast<QObject*>(lista.B_Print), static_cast<QObject*>(lista.Altera1),
                       static_cast<QObject*>(lista.Exclui1), static_cast<QObject*>(lista.Imprime1)})
        EXPECT_FALSE(o->property("enabled").toBool()) << o->objectName().toStdString();

    quandoModal([&](QWidget*) {
        lista.F_Detalhe->DBEdit20->setFocus();
        QTest::keyClicks(lista.F_Detalhe->DBEdit20, QStringLiteral("7"));
        lista.F_Detalhe->DBEdit1->setFocus();
        QTest::keyClicks(lista.F_Detalhe->DBEdit1, QStringLiteral("primeiro"));
        lista.F_Detalhe->B_Grava->click();
    });
    lista.B_Novo->click();
    EXPECT_TRUE(prompter.shown().isEmpty()) << prompter.lastText().toStdString();
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.HISTORICO WHERE DESCRICAO = 'PRIMEIRO' AND CODIGO_HISTORICO = 7")), 1);
    EXPECT_TRUE(lista.B_Altera->isEnabled());
    EXPECT_TRUE(lista.Exclui1->isEnabled());
    EXPECT_TRUE(lista.Imprime1->isEnabled());
}

TEST_P(EntryGrid, TitleClicksSortThroughTheStatement)
{
    historicos({{3, "CCC"}, {1, "BBB"}, {2, "AAA"}});
    Lista lista;
    lista.show();
    QHeaderView* header = lista.DBGrid1->horizontalHeader();
    const auto clica = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clica(0);
    clica(0);
    const QStringList sql = lista.MainTable->sql();
    EXPECT_EQ(sql.mid(sql.size() - 3),
              (QStringList{framework::sql::MarcadorWhere, framework::sql::MarcadorOrderBy, QStringLiteral("ORDER BY \"Código\"")}));
    EXPECT_EQ(sql.filter(framework::sql::MarcadorOrderBy).size(), 1);
    EXPECT_EQ(codigos(*lista.MainTable), (QList<qint64>{1, 2, 3}));
    clica(1);
    EXPECT_EQ(codigos(*lista.MainTable), (QList<qint64>{2, 1, 3}));
    EXPECT_EQ(sql.size(), lista.MainTable->sql().size());
}

TEST_P(EntryGrid, PrintsNothingWithoutAGridToList)
{
    historicos({{1, "BANCO"}});
    int listagens = 0;
    framework::Report::setShowHandler([&](framework::Report&, framework::Report::Acao) { ++listagens; });
    framework::TF_EntryGrid5 tela;  // sets none of Grid, cxGridTV, cxGridBandTV
    tela.MainTable->setSql(sqlHistorico());
    tela.show();
    tela.B_Print->click();
    EXPECT_EQ(listagens, 0);
    Lista lista;
    lista.show();
    lista.B_Print->click();
    EXPECT_EQ(listagens, 1);
    framework::Report::setShowHandler({});
}

// Adds a criterion through the dialog's controls, as a user does.
void criterio(TF_FiltroGlobal2* d, const QString& conector, const QString& campo, const QString& operador,
              const QString& valor1)
{
    d->nbInsert->click();
    const auto escolhe = [](framework::TDBComboBox* box, const QString& texto) {
        const int i = box->findText(texto);
        ASSERT_GE(i, 0) << texto.toStdString();
        box->setCurrentIndex(i);
        emit box->textActivated(texto);
    };
    escolhe(d->DBComboBox3, conector);
    escolhe(d->DBComboBox1, campo);
    escolhe(d->DBComboBox2, operador);
    if (!valor1.isEmpty()) {
        d->DBEdit1->setFocus();
        QTest::keyClicks(d->DBEdit1, valor1);
    }
}

TEST_P(EntryGrid, FilterOfTwoCriteriaThenATitleClickKeepsTheCondition)
{
    historicos({{1, "BANCO DO BRASIL"}, {3, "Caixa de reserva"}, {5, "CAIXA GERAL"}, {11, "CAIXA FILIAL"},
                {12, "PAGAMENTO DE FORNECEDOR"}, {13, "CAIXA PEQUENO"}, {14, "AGUA D'OESTE"}});
    framework::ScriptedPrompter prompter;
    Lista lista;
    lista.show();
    quandoModal([&](QWidget* w) {
        auto* d = qobject_cast<TF_FiltroGlobal2*>(w);
        ASSERT_NE(d, nullptr);
        criterio(d, QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("MAIOR"), QStringLiteral("10"));
        criterio(d, QStringLiteral("E"), QStringLiteral("Descrição"), QStringLiteral("CONTENDO"), QStringLiteral("CAIXA"));
        d->B_OK->click();
    });
    lista.B_Filtro->click();
    EXPECT_TRUE(prompter.shown().isEmpty()) << prompter.lastText().toStdString();
    EXPECT_EQ(codigos(*lista.MainTable), (QList<qint64>{11, 13}));
    // The criteria are kept for the next use of the filter.
    EXPECT_EQ(lista.Q_Criterio_Filtro2->recordCount(), 2);

    lista.CliqueTitulo(lista.DBGrid1, 1);  // "Descrição"
    EXPECT_EQ(codigos(*lista.MainTable), (QList<qint64>{11, 13}));
    lista.CliqueTitulo(lista.DBGrid1, 0);
    lista.CliqueTituloCxGrid(nullptr, 0);  // no view: nothing
    EXPECT_EQ(codigos(*lista.MainTable), (QList<qint64>{11, 13}));

    // Opening the filter again shows the two criteria; removing them lists every row.
    quandoModal([&](QWidget* w) {
        auto* d = static_cast<TF_FiltroGlobal2*>(w);
        EXPECT_EQ(d->Q_Criterio->recordCount(), 2);
        d->nbDelete->click();
        d->nbDelete->click();
        d->B_OK->click();
    });
    lista.B_Filtro->click();
    EXPECT_EQ(lista.MainTable->recordCount(), 7);
    EXPECT_EQ(lista.MainTable->sql().filter(QStringLiteral("WHERE")).size(), 0);
}

TEST_P(EntryGrid, FilterRefusesAnInvalidDateAndACriterionTheDatabaseRejects)
{
    db::Query ins(connection(), QStringLiteral("INSERT INTO KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE)"
                                               " VALUES (:e, :d, :c)"));
    ins.bind(QStringLiteral("e"), 1).bind(QStringLiteral("d"), QDate(2024, 1, 15)).bind(QStringLiteral("c"), QStringLiteral("A")).exec();
    ins.bind(QStringLiteral("e"), 2).bind(QStringLiteral("d"), QDate(2024, 2, 20)).bind(QStringLiteral("c"), QStringLiteral("B")).exec();
    framework::TF_EntryGrid5 tela;
    tela.MainTable->setSql(QStringList{QStringLiteral("SELECT * FROM (SELECT CODIGO_EMPRESA, DATA, CHAVE"),
                                       QStringLiteral("  FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO) I")});
    tela.show();
    const QStringList original = tela.MainTable->sql();

    struct Caso {
        const char* campo;
        const char* operador;
        const char* valor;
        const char* mensagem;  // null: accepted
        int linhas;
    } casos[] = {
        {"DATA", "IGUAL", "31/02/2024", "Data Inválida!\n\rFormato válido : DD/MM/AAAA", 2},
        {"CODIGO_EMPRESA", "IGUAL", "abc", "Erro no Critério de Seleção!", 2},
        {"DATA", "IGUAL", "20/02/2024", nullptr, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        framework::ScriptedPrompter prompter;
        quandoModal([&](QWidget* w) {
            auto* d = static_cast<TF_FiltroGlobal2*>(w);
            d->nbDelete->click();
            criterio(d, QStringLiteral("E"), QLatin1String(c.campo), QLatin1String(c.operador), QString::fromUtf8(c.valor));
            d->B_OK->click();
        });
        tela.B_Filtro->click();
        if (c.mensagem) {
            ASSERT_EQ(prompter.shown().size(), 1);
            EXPECT_EQ(prompter.shown()[0].text, QString::fromUtf8(c.mensagem));
            EXPECT_EQ(prompter.shown()[0].icon, framework::Icon::Error);
            EXPECT_EQ(prompter.shown()[0].buttons, framework::Ok);
            EXPECT_EQ(tela.MainTable->sql(), original);
            EXPECT_TRUE(tela.MainTable->isActive());
        } else {
            EXPECT_TRUE(prompter.shown().isEmpty());
        }
        EXPECT_EQ(tela.MainTable->recordCount(), c.linhas);
    }
}

KORVO_INSTANTIATE_ENGINES(EntryGrid);

} // namespace
