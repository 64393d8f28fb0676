// The printed listing of a list screen's grid, rendered to PDF and read back: portrait
// with the columns side by side, landscape when they do not fit, columns left out when
// they do not fit in landscape either, the logo step, and the column rules of the three
// kinds of grid. The PDFs are kept as test artifacts.
#include "fixture.h"

#include "framework/listagem5.h"

#include <QAction>
#include <QDir>
#include <QFile>

using namespace fwtest;
using framework::Report;
using framework::TF_Listagem5;

namespace {

class Listing : public ScreenTest {
protected:
    // n history texts with codes 1..n.
    void muitos(int n)
    {
        db::Query q(connection(), QStringLiteral("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO,"
                                                 " TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (:id, :id, :d, 'A', 0)"));
        for (int i = 1; i <= n; ++i)
            q.bind(QStringLiteral("id"), i).bind(QStringLiteral("d"), QStringLiteral("HISTORICO NUMERO %1").arg(i)).exec();
    }
    QString artefato(const QString& nome) const
    {
        const QString engine = GetParam() == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
        return QDir(testdb::artifactsDir()).filePath(nome + u'_' + engine + QStringLiteral(".pdf"));
    }
};

TEST_P(Listing, HistoryListPrintsInPortraitWithBothColumnsOnEveryPage)
{
    muitos(80);
    framework::setReportClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    const QString pdf = artefato(QStringLiteral("listagem_retrato"));
    int paginas = 0;
    QStringList campos;
    Report::setShowHandler([&](Report& r, Report::Acao acao) {
        EXPECT_EQ(acao, Report::Acao::Preview);
        auto& l = static_cast<TF_Listagem5&>(r);
        campos = l.camposImpressos();
        const QList<framework::ReportItem*> titulos = l.ColumnHeaderBand1->items();
        ASSERT_EQ(titulos.size(), 2);
        EXPECT_EQ(titulos[0]->geometry, QRect(0, 2, 93, 16));
        EXPECT_EQ(titulos[1]->geometry.x(), 93 + 10);
        EXPECT_EQ(titulos[1]->geometry.width(), 477);
        EXPECT_EQ(l.orientation, QPageLayout::Portrait);
        paginas = r.savePdf(pdf);
    });
    Lista lista;
    lista.show();
    lista.B_Print->click();
    Report::setShowHandler({});
    framework::setReportClock({});

    EXPECT_EQ(campos, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
    ASSERT_EQ(paginas, 2);
    EXPECT_TRUE(pdfInfo(pdf).contains(QLatin1String("595 x 842 pts"))) << pdfInfo(pdf).toStdString();
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Listagem Histórico")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Código")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Descrição")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("15/03/2024 10:30:00")));
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("Página:\\s+%1").arg(p + 1))));
    }
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\b1\\s+HISTORICO NUMERO 1\\b"))));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("HISTORICO NUMERO 80")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("HISTORICO NUMERO 80")));
}

TEST_P(Listing, WideGridTurnsToLandscapeAndLeavesOutAColumnThatStillDoesNotFit)
{
    muitos(3);
    Lista lista;
    lista.show();
    framework::TDBGrid grid;
    grid.addColumn(QStringLiteral("Código"), QStringLiteral("Código"), 250);
    grid.addColumn(QStringLiteral("Descrição"), QStringLiteral("Descrição"), 420);
    grid.addColumn(QStringLiteral("Tipo"), QStringLiteral("Tipo"), 300);                                      // 690..990: landscape
    grid.addColumn(QStringLiteral("Permite Partida Simples"), QStringLiteral("Permite Partida Simples"), 200);  // 1000..1200: out
    grid.addColumn(QStringLiteral("ID_HISTORICO"), QStringLiteral("Id"), 40);                                 // 1000..1040: in
    grid.setDataSource(lista.DS_MainTable);

    TF_Listagem5 listagem;
    const QRect dataRetrato = listagem.QRSysData1->geometry;
    listagem.CriaRelatorio(&grid);
    listagem.QRLabel1->text = QStringLiteral("Listagem Larga");
    EXPECT_EQ(listagem.orientation, QPageLayout::Landscape);
    EXPECT_EQ(listagem.camposImpressos(), (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição"),
                                                       QStringLiteral("Tipo"), QStringLiteral("ID_HISTORICO")}));
    EXPECT_EQ(listagem.QRSysData1->geometry, dataRetrato.translated(328, 0));
    EXPECT_LE(listagem.QRSysData2->right(), listagem.bandWidth());

    const QString pdf = artefato(QStringLiteral("listagem_paisagem"));
    ASSERT_EQ(listagem.savePdf(pdf), 1);
    EXPECT_TRUE(pdfInfo(pdf).contains(QLatin1String("842 x 595 pts"))) << pdfInfo(pdf).toStdString();
    const QString texto = pdfText(pdf);
    for (const char* s : {"Listagem Larga", "Código", "Descrição", "Tipo", "Id", "HISTORICO NUMERO 3", "Emissão:", "Página:"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(s))) << s;
    EXPECT_FALSE(texto.contains(QStringLiteral("Permite Partida")));
}

TEST_P(Listing, ColumnRulesOfTheThreeKindsOfGrid)
{
    muitos(1);
    Lista lista;
    lista.show();
    const auto prepara = [&](framework::TDBGridBase& g) {
        g.addColumn(QStringLiteral("Código"), QString(), 60);
        g.addColumn(QStringLiteral("Descrição"), QString(), 200);
        g.column(1).visible = false;
        g.columnsChanged();
        g.setDataSource(lista.DS_MainTable);
    };
    framework::TDBGrid dados;
    framework::TcxGridDBTableView tabela;
    framework::TcxGridDBBandedTableView bandas;
    prepara(dados);
    prepara(tabela);
    prepara(bandas);
    TF_Listagem5 a, b, c;
    a.CriaRelatorio(&dados);
    b.CriaRelatorio(&tabela);
    c.CriaRelatorio(&bandas);
    // A hidden data-grid column is still printed; the banded view prints visible ones.
    EXPECT_EQ(a.camposImpressos().size(), 2);
    EXPECT_EQ(b.camposImpressos().size(), 2);
    EXPECT_EQ(c.camposImpressos(), QStringList{QStringLiteral("Código")});
    // Numbers right-aligned everywhere; texts too in the toolkit's views.
    const auto alinhamento = [](TF_Listagem5& l, int i) { return l.DetailBand1->items().at(i)->alignment & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(alinhamento(a, 0), Qt::AlignRight);
    EXPECT_EQ(alinhamento(a, 1), Qt::AlignLeft);
    EXPECT_EQ(alinhamento(b, 1), Qt::AlignRight);
    // Without a dataset the listing has no columns.
    framework::TDBGrid solto;
    TF_Listagem5 d;
    d.CriaRelatorio(&solto);
    EXPECT_TRUE(d.camposImpressos().isEmpty());
}

TEST_P(Listing, LogoIsLoadedOnceAndItsAbsenceIsNoError)
{
    muitos(70);
    Lista lista;
    lista.show();
    int chamadas = 0;
    bool comLogo = true;
    framework::Services s;
    s.logotipoEmpresa = [&]() -> std::optional<QImage> {
        ++chamadas;
        if (!comLogo) throw korvo::Error(QStringLiteral("sem logotipo"));
        QImage logo(145, 47, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        return logo;
    };
    framework::installServices(s);
    {
        TF_Listagem5 l;
        l.CriaRelatorio(lista.DBGrid1);
        EXPECT_EQ(l.savePdf(artefato(QStringLiteral("listagem_logo"))), 2);
        EXPECT_EQ(chamadas, 1);
        EXPECT_FALSE(l.QRImage1->image.isNull());
    }
    comLogo = false;
    TF_Listagem5 l;
    l.CriaRelatorio(lista.DBGrid1);
    EXPECT_EQ(l.savePdf(artefato(QStringLiteral("listagem_sem_logo"))), 2);
    EXPECT_TRUE(l.QRImage1->image.isNull());
}

TEST_P(Listing, PreviewSavesAPdfFromItsToolBar)
{
    muitos(3);
    Lista lista;
    lista.show();
    const QString pdf = artefato(QStringLiteral("listagem_visualizacao"));
    QFile::remove(pdf);
    framework::ScriptedPrompter prompter;
    prompter.answerFile(pdf.chopped(4));  // typed without the extension
    // Saving again over the file asks first: No keeps it, Yes replaces it.
    prompter.answerFile(pdf);
    prompter.answer(framework::No);
    prompter.answerFile(pdf);
    prompter.answer(framework::Yes);
    QString titulo;
    bool salvou = false;
    bool mantido = false;
    quandoModal([&](QWidget* w) {
        titulo = w->windowTitle();
        if (auto* acao = w->findChild<QAction*>(QStringLiteral("SalvarPDF"))) {
            acao->trigger();
            salvou = QFile::exists(pdf);
            QFile marca(pdf);
            if (marca.open(QIODevice::WriteOnly)) marca.write("guardado");
            marca.close();
            acao->trigger();
            QFile lido(pdf);
            mantido = lido.open(QIODevice::ReadOnly) && lido.readAll() == "guardado";
            lido.close();
            acao->trigger();
        }
        w->close();
    });
    lista.B_Print->click();
    EXPECT_EQ(titulo, QStringLiteral("Visualização"));
    ASSERT_TRUE(salvou);
    EXPECT_TRUE(mantido);
    ASSERT_EQ(prompter.fileRequests().size(), 3);
    EXPECT_EQ(prompter.fileRequests()[0].filters, QStringList{QStringLiteral("PDF (*.pdf)")});
    ASSERT_EQ(prompter.shown().size(), 2);
    for (const auto& pergunta : prompter.shown()) {
        EXPECT_EQ(pergunta.text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
        EXPECT_EQ(pergunta.buttons, framework::Buttons(framework::Yes | framework::No));
    }
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("HISTORICO NUMERO 3")));
}

KORVO_INSTANTIATE_ENGINES(Listing);

} // namespace
