// The dialogs of the page "IRPJ e CSLL" as the host opens them, on the demo data: the
// part B account dialog with its code check, opening-balance rule and save checks.
// Screenshots of each dialog go to the test artifacts.
#include "pagefixture.h"

#include <QLabel>

using namespace pagetest;

namespace {

class TaxBooksDialogs : public TaxBooksPage {
protected:
    // Opens the quarterly closing's book page, reopened, and runs the action in it.
    void naPagina(std::function<void(QWidget*)> acao)
    {
        QWidget* lista = abre();
        ASSERT_NE(lista, nullptr);
        altera(lista, closing(2), [&](QWidget* d) {
            clica(d, QStringLiteral("btnFechar"));  // reopened
            filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
            acao(d);
        });
        lista->close();
    }
};

void escreve(QWidget* janela, const QString& editor, const QString& texto, bool sai = true)
{
    auto* e = filho<QLineEdit>(janela, editor);
    if (!e) return;
    e->setText(texto);
    if (sai) emit e->editingFinished();
}

// Answers the next message box with a button and records its text.
void responde(QString* texto, QMessageBox::StandardButton b = QMessageBox::Ok)
{
    quandoModal([texto, b](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (texto) *texto = box ? box->text() : m->objectName();
        if (QAbstractButton* bt = box ? box->button(b) : nullptr) bt->click();
        else m->close();
    });
}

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

} // namespace

TEST_P(TaxBooksDialogs, PartBAccountDialog)
{
    testui::ErroInesperado inesperado;
    naPagina([&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(0);
        const int antes = filho<QTableWidget>(d, QStringLiteral("GridM010Lalur"))->rowCount();
        bool viu = false;
        quandoModal([&](QWidget* dlg) {
            viu = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Detalhes Identificação da Conta na parte B do e-Lalur e do e-Lacs"));
            EXPECT_FALSE(filho<QComboBox>(dlg, QStringLiteral("cbTipoTributo"))->isEnabled());
            EXPECT_EQ(filho<QComboBox>(dlg, QStringLiteral("cbTipoTributo"))->currentData().toString(), "I");
            escreve(dlg, QStringLiteral("edCodigoConta"), QStringLiteral("pb-01"), false);
            escreve(dlg, QStringLiteral("edDescricao"), QStringLiteral("Prejuízos a compensar"), false);
            // Created within the closing: no opening balance.
            auto* saldo = filho<QLineEdit>(dlg, QStringLiteral("edSaldoInicial"));
            escreve(dlg, QStringLiteral("edDataCriacao"), QStringLiteral("10/05/2021"));
            EXPECT_TRUE(saldo->isEnabled());
            saldo->setText(QStringLiteral("1.500,00"));
            escreve(dlg, QStringLiteral("edDataCriacao"), QStringLiteral("10/05/2022"));
            EXPECT_FALSE(saldo->isEnabled());
            EXPECT_EQ(saldo->text(), QStringLiteral("0,00"));

            QString aviso;
            responde(&aviso);
            escreve(dlg, QStringLiteral("edCodigoRfb"), QStringLiteral("8888"));
            EXPECT_EQ(aviso, QStringLiteral("Código não encontrado, por favor, verifique!"));
            responde(&aviso);
            clica(dlg, QStringLiteral("B_Grava"));
            EXPECT_EQ(aviso, QStringLiteral("Por favor, informe o Código Padrão da Parte B!"));
            escreve(dlg, QStringLiteral("edCodigoRfb"), QStringLiteral("1000"));
            EXPECT_EQ(filho<QLabel>(dlg, QStringLiteral("lblDescricaoRfb"))->text(),
                      QStringLiteral("Prejuízo Fiscal Operacional - Atividade Geral"));
            filho<QComboBox>(dlg, QStringLiteral("cbTipo"))->setCurrentText(QStringLiteral("D"));
            EXPECT_EQ(filho<QLabel>(dlg, QStringLiteral("lblTipo"))->text(),
                      QStringLiteral("Para prejuízos ou valores que reduzam o lucro real em períodos subsequentes."));
            salvaImagem(dlg, QStringLiteral("dialogo_m010"));
            clica(dlg, QStringLiteral("B_Grava"));
        });
        clica(d, QStringLiteral("B_NovoM010Lalur"));
        EXPECT_TRUE(viu);
        auto* grid = filho<QTableWidget>(d, QStringLiteral("GridM010Lalur"));
        ASSERT_EQ(grid->rowCount(), antes + 1);
        EXPECT_TRUE(linhas(grid).join(u'\n').contains(QStringLiteral("PB-01|PREJUÍZOS A COMPENSAR|10/05/2022|1000|")))
            << linhas(grid).join(u'\n').toStdString();

        // Emptying the code of a stored account leaves it without one: the save asks.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == QLatin1String("PB-01")) grid->setCurrentCell(r, 0);
        quandoModal([&](QWidget* dlg) {
            EXPECT_EQ(filho<QLineEdit>(dlg, QStringLiteral("edCodigoRfb"))->text(), QStringLiteral("1000"));
            escreve(dlg, QStringLiteral("edCodigoRfb"), QString());
            QString aviso;
            responde(&aviso);
            clica(dlg, QStringLiteral("B_Grava"));
            EXPECT_EQ(aviso, QStringLiteral("Por favor, informe o Código Padrão da Parte B!"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_AlteraM010Lalur"));
        EXPECT_EQ(valor(QStringLiteral("SELECT ID_APURACAO_LALUR_TABELA_RFB FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"
                                       " WHERE CODIGO_CONTA = 'PB-01'")),
                  "1");
    });
}

KORVO_INSTANTIATE_ENGINES(TaxBooksDialogs);
