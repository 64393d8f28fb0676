// The page "IRPJ e CSLL" end to end on the demo data, as the host opens the closing
// register: an annual and a quarterly closing are reopened, an adjustment of the LALUR
// and of the LACS is changed through the line dialog (the totals of its period follow),
// an L210 value is typed in its grid, the closing is closed again, and the ECF carries
// the changed lines and totals; the ECF of a closing nobody touched stays the same.
// Screenshots of the three books, annual and quarterly, go to the test artifacts.
#include "db/query.h"
#include "ecf/worker.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "plugin.h"
#include "screens.h"
#include "sped/cp1252.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

using testui::quandoModal;
using testui::clica;
using testui::filho;
using testui::topLevel;

// Selects the row of a book grid whose code is codigo.
bool linha(QTableWidget* g, const QString& codigo)
{
    for (int r = 0; g && r < g->rowCount(); ++r)
        if (g->item(r, 0)->text() == codigo) {
            g->setCurrentCell(r, 0);
            return true;
        }
    ADD_FAILURE() << "no line " << codigo.toStdString();
    return false;
}

class TaxBooksPage : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::GeneratorOptions o = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        o.createSchema = true;
        summary = hostdb::generate(connection(), o);
        hostdb::LocalRoutines r(connection());
        r.setPrograma(QStringLiteral("APURACAO"));
        r.SET_EMPRESA(1);
    }
    void TearDown() override
    {
        plugin.reset();
        EngineTest::TearDown();
    }

    const hostdb::GeneratedClosing& closing(qint64 company) const
    {
        for (const hostdb::GeneratedClosing& c : summary.closings)
            if (c.closed && c.company == company) return c;
        throw korvo::Error(QStringLiteral("no closed closing of company %1").arg(company));
    }
    QByteArray ecf(const hostdb::GeneratedClosing& c)
    {
        const QString path = testdb::tempDir() + QStringLiteral("/ECF.txt");
        auto worker = ecf::workerFor(QStringLiteral("0009"), connection());
        worker->setCheck(false);
        worker->GerarArquivoECF(path, c.company, c.id);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static QStringList lines(const QByteArray& file, const QString& prefix)
    {
        QStringList out;
        for (const QString& l : sped::cp1252::decode(file).split(QStringLiteral("\r\n")))
            if (l.startsWith(prefix)) out << l;
        return out;
    }
    QString valor(const QString& sql)
    {
        const QVariant v = db::Query(connection(), sql).scalar();
        return v.isNull() ? QString() : db::Decimal::fromVariant(v).toString();
    }
    void salvaImagem(QWidget* w, const QString& nome)
    {
        const QString e = GetParam() == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
        const QString arquivo = QDir(testdb::artifactsDir()).filePath(nome + u'_' + e + QStringLiteral(".png"));
        EXPECT_TRUE(w->grab().save(arquivo)) << arquivo.toStdString();
    }
    QWidget* abre()
    {
        plugin = std::make_unique<testui::Plugin>(KORVO_PLUGIN_FILE);
        if (!plugin->ok() || !plugin->sincroniza(connection().qtName()).empty()) return nullptr;
        if (plugin->apuracao(0, 0) != 0) return nullptr;
        return topLevel(QStringLiteral("F_ApuracaoContabil"));
    }
    // Opens the detail screen on the closing and runs the action in it, then leaves it.
    void altera(QWidget* lista, const hostdb::GeneratedClosing& c, std::function<void(QWidget*)> acao)
    {
        auto* empresa = filho<QComboBox>(lista, QStringLiteral("DBLookupComboBox1"));
        const int i = empresa->findData(c.company);
        ASSERT_GE(i, 0);
        empresa->setCurrentIndex(i);
        emit empresa->activated(i);  // as the user's choice
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        bool achou = false;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toLongLong() == c.id) {
                g->setCurrentIndex(g->model()->index(r, 0));
                achou = true;
            }
        ASSERT_TRUE(achou) << c.id;
        bool viu = false;
        quandoModal([&](QWidget* d) {
            viu = true;
            acao(d);
            clica(d, QStringLiteral("B_Sair"));
        });
        clica(lista, QStringLiteral("B_Altera"));
        EXPECT_TRUE(viu);
    }
    // Changes a line's value through its dialog.
    void alteraLinha(QWidget* d, const QString& grid, const QString& botao, const QString& codigo, const QString& texto)
    {
        if (!linha(filho<QTableWidget>(d, grid), codigo)) return;
        quandoModal([texto](QWidget* dialogo) {
            auto* e = dialogo->findChild<QLineEdit*>(QStringLiteral("edValor"));
            e->setText(texto);
            dialogo->findChild<QAbstractButton*>(QStringLiteral("btnOk"))->click();
        });
        clica(d, botao);
    }

    hostdb::GeneratedSummary summary;
    std::unique_ptr<testui::Plugin> plugin;
};

} // namespace

TEST_P(TaxBooksPage, AdjustmentsChangedOnTheScreenReachTheEcf)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& anual = closing(1);
    const hostdb::GeneratedClosing& trimestral = closing(2);
    const hostdb::GeneratedClosing& intocada = closing(3);
    ASSERT_EQ(anual.assessment, "A");
    ASSERT_EQ(trimestral.assessment, "T");
    const QByteArray antes = ecf(intocada);

    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    for (const hostdb::GeneratedClosing* c : {&anual, &trimestral}) {
        const bool q = c->assessment == u"T";
        const QString sufixo = q ? QStringLiteral("trimestral") : QStringLiteral("anual");
        altera(lista, *c, [&](QWidget* d) {
            clica(d, QStringLiteral("btnFechar"));  // reopened
            auto* parametros = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
            parametros->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
            auto* livros = filho<QTabWidget>(d, QStringLiteral("PageControlLivros"));
            filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresM300"))->tabText(0),
                      q ? QStringLiteral("1º Trimestre") : QStringLiteral("Anual"));
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresM300"))->isTabVisible(3), q);
            alteraLinha(d, QStringLiteral("GridM300_1"), QStringLiteral("B_AlteraM300"), QStringLiteral("14"),
                        QStringLiteral("1.234,56"));
            // A computed line cannot be edited.
            linha(filho<QTableWidget>(d, QStringLiteral("GridM300_1")), QStringLiteral("93"));
            EXPECT_FALSE(filho<QToolButton>(d, QStringLiteral("B_AlteraM300"))->isEnabled());
            salvaImagem(d, QStringLiteral("irpj_lalur_") + sufixo);

            livros->setCurrentIndex(1);
            filho<QTabWidget>(d, QStringLiteral("PageControlLacs"))->setCurrentIndex(1);
            alteraLinha(d, QStringLiteral("GridM350_1"), QStringLiteral("B_AlteraM350"), QStringLiteral("14"),
                        QStringLiteral("654,32"));
            salvaImagem(d, QStringLiteral("irpj_lacs_") + sufixo);

            livros->setCurrentIndex(2);
            auto* l210 = filho<QTableWidget>(d, QStringLiteral("GridL210"));
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresL210"))->isVisible(), q);
            if (linha(l210, QStringLiteral("2"))) l210->item(l210->currentRow(), 2)->setText(QStringLiteral("100,00"));
            salvaImagem(d, QStringLiteral("irpj_l210_") + sufixo);

            clica(d, QStringLiteral("btnFechar"));  // closed again
        });
        const QDate inicio = q ? QDate(2022, 1, 1) : c->start;
        const QDate fim = q ? QDate(2022, 3, 31) : c->end;
        const QString periodo = QStringLiteral("ID_APURACAO_CONTABIL = %1 AND DATA_INICIAL = '%2' AND DATA_FINAL = '%3'")
                                    .arg(c->id)
                                    .arg(inicio.toString(Qt::ISODate), fim.toString(Qt::ISODate));
        const auto linhaDe = [&](const char* livro, const char* codigo) {
            return valor(QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_%1 A JOIN KORVO_FIS.TIPO_LANCAMENTO_%1 T"
                                        " ON T.ID_TIPO_LANCAMENTO_%1 = A.ID_TIPO_LANCAMENTO_%1 WHERE A.%2"
                                        " AND T.CODIGO_LANCAMENTO = '%3'")
                             .arg(QLatin1String(livro), periodo, QLatin1String(codigo)));
        };
        EXPECT_EQ(linhaDe("LALUR", "14"), "1234.56");
        EXPECT_EQ(linhaDe("LACS", "14"), "654.32");
        EXPECT_EQ(linhaDe("L210", "2"), "100");
        EXPECT_EQ(linhaDe("L210", "31"), "100");
        EXPECT_FALSE(valor(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = %1"
                                          " AND DATA_FECHAMENTO IS NOT NULL").arg(c->id)) == "0");

        // The file carries the changed lines and the totals recalculated from them.
        const QByteArray file = ecf(*c);
        const auto sped = [](QString v) { return v.replace(u'.', u','); };
        const QString m300 = QStringLiteral("|M300|14|");
        EXPECT_TRUE(lines(file, m300).join(u'\n').contains(QStringLiteral("|1234,56|"))) << lines(file, m300).join(u'\n').toStdString();
        EXPECT_TRUE(lines(file, QStringLiteral("|M350|14|")).join(u'\n').contains(QStringLiteral("|654,32|")));
        const QStringList total = lines(file, QStringLiteral("|M300|93|"));
        ASSERT_FALSE(total.isEmpty());
        EXPECT_TRUE(total.first().contains(u'|' + sped(linhaDe("LALUR", "93")) + u'|')) << total.first().toStdString();
        EXPECT_TRUE(lines(file, QStringLiteral("|L210|31|")).join(u'\n').contains(QStringLiteral("|100|")));
    }
    lista->close();
    EXPECT_EQ(ecf(intocada), antes);
}

KORVO_INSTANTIATE_ENGINES(TaxBooksPage);
