// The error dialog's flow for errors of the host's online accounting integration
// ("CTB_ONLINE"): the list of inconsistencies with 0 and 3 rows, the clean-up in every
// case, the marker's exact case, and the list's printed report.
#include "fixture.h"

#include "host/erro.h"
#include "host/inconsistencia.h"
#include "host/utilities.h"

#include "framework/report.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

using namespace fwtest;
using host::TF_ProcessarContabilizacaoInconsistencia;

namespace {

class Inconsistencias : public ScreenTest {
protected:
    void registra(int n)
    {
        hostdb::LocalRoutines r(connection());
        for (int i = 1; i <= n; ++i) {
            hostdb::Inconsistencia x;
            x.codigoEmpresa = 1;
            x.data = QDate(2024, 1, 10 + i);
            x.chave = QStringLiteral("LANC-%1").arg(i);
            x.especie = QStringLiteral("NFE");
            x.documento = QStringLiteral("DOC%1").arg(i);
            x.descricaoErro = QStringLiteral("Conta contábil não encontrada para o item %1.").arg(i);
            if (i == 3)
                for (int t = 1; t <= 40; ++t) x.descricaoErro += QStringLiteral(" ITEM3-%1").arg(t, 2, 10, QChar(u'0'));
            r.registraInconsistencia(x);
        }
    }
    qint64 linhasNaTabela() { return conta(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO")); }
};

TEST_P(Inconsistencias, NoRowsShowNothingAndTheListIsStillCleared)
{
    host::TF_Erro erro;
    int mensagens = 0;
    erro.setShowModal([&](host::TF_Erro&) { ++mensagens; });
    erro.Translate(db::DatabaseError(QStringLiteral("ERROR:  P0001: CTB_ONLINE: falha na integração contábil")));
    EXPECT_EQ(mensagens, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(linhasNaTabela(), 0);
    EXPECT_TRUE(erro.sMensagemTecnica().isEmpty());
}

TEST_P(Inconsistencias, ThreeRowsAreListedCountedPrintedAndThenCleared)
{
    registra(3);
    host::TF_Erro erro;
    int mensagens = 0;
    erro.setShowModal([&](host::TF_Erro&) { ++mensagens; });
    framework::setReportClock([] { return QDateTime(QDate(2024, 3, 15), QTime(9, 0)); });
    const QString pdf = QDir(testdb::artifactsDir())
                            .filePath(QStringLiteral("inconsistencias_%1.pdf")
                                          .arg(GetParam() == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql")));
    int impressoes = 0;
    framework::Report::setShowHandler([&](framework::Report& r, framework::Report::Acao acao) {
        EXPECT_EQ(acao, framework::Report::Acao::Print);  // straight to the printer, no preview
        ++impressoes;
        r.savePdf(pdf);
    });
    int linhas = -1;
    QString rodape, titulo, periodo;
    quandoModal([&](QWidget* w) {
        auto* tela = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        ASSERT_NE(tela, nullptr);
        titulo = tela->windowTitle();
        linhas = tela->cxGrid1DBTableView1->model()->rowCount();
        rodape = tela->Rodape_Total->text();
        periodo = tela->sPeriodoContabil;
        tela->B_Imprime->click();
        tela->B_Sair->click();
    });
    erro.Translate(db::DatabaseError(QStringLiteral("ORA-20001: CTB_ONLINE erro na contabilização")));
    framework::Report::setShowHandler({});
    framework::setReportClock({});

    EXPECT_EQ(mensagens, 0);
    EXPECT_EQ(titulo, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(linhas, 3);
    EXPECT_EQ(rodape, QStringLiteral("Total:3"));
    const QString hoje = host::DataServidor().date().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(periodo, hoje + QStringLiteral(" a ") + hoje);
    EXPECT_EQ(linhasNaTabela(), 0);

    ASSERT_EQ(impressoes, 1);
    const QString texto = pdfText(pdf);
    for (const QString& s : {QStringLiteral("Relação Inconsistências Contabilização"), QStringLiteral("Empresa:"),
                             QStringLiteral("<Todas>"), QStringLiteral("Período:"), hoje + QStringLiteral(" a ") + hoje,
                             QStringLiteral("Espécie"), QStringLiteral("Documento"), QStringLiteral("LANC-1"), QStringLiteral("DOC3"),
                             QStringLiteral("11/01/2024"), QStringLiteral("Emissão:"), QStringLiteral("15/03/2024 09:00:00"),
                             QStringLiteral("Pag.:")})
        EXPECT_TRUE(texto.contains(s)) << s.toStdString();
    // The full description of the third row, wrapped over several lines, is printed
    // (the grid shows only its first 250 characters).
    EXPECT_TRUE(texto.contains(QStringLiteral("ITEM3-01")));
    EXPECT_TRUE(texto.contains(QStringLiteral("ITEM3-40")));
}

TEST_P(Inconsistencias, TheMarkerInLowerCaseGoesThroughTheMessageFunction)
{
    registra(1);
    host::TF_Erro erro;
    int mensagens = 0;
    erro.setShowModal([&](host::TF_Erro&) { ++mensagens; });
    const QString raw = QStringLiteral("ctb_online: UNIQUE constraint failed: HISTORICO.CODIGO_HISTORICO");
    erro.Translate(db::DatabaseError(raw));
    EXPECT_EQ(mensagens, 1);
    EXPECT_EQ(erro.Memo1()->toPlainText(), hostdb::LocalRoutines(connection()).MENSAGEM_ERRO(raw));
    EXPECT_EQ(erro.sMensagemTecnica(), raw);
    EXPECT_EQ(linhasNaTabela(), 0);  // nothing was written
}

TEST_P(Inconsistencias, AFailureWhileListingStillClearsAndReachesTheUser)
{
    registra(2);
    // The list cannot be read: its table is gone.
    connection().execute(QStringLiteral("DROP TABLE KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    framework::ScriptedPrompter prompter;
    host::TF_Erro erro;
    int mensagens = 0;
    erro.setShowModal([&](host::TF_Erro&) { ++mensagens; });
    framework::installErrorHandler([&](const std::exception& e) { erro.Translate(e); });
    framework::handleError(korvo::Error(QStringLiteral("CTB_ONLINE falhou")));
    framework::installErrorHandler({});
    // The handler failed: the raw message is shown rather than nothing.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("CTB_ONLINE falhou"));
    EXPECT_EQ(mensagens, 0);
}

KORVO_INSTANTIATE_ENGINES(Inconsistencias);

} // namespace
