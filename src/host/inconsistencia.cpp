#include "inconsistencia.h"

#include "datamodule.h"
#include "utilities.h"

#include "db/query.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "hostdb/routines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace host {

using framework::Report;
using framework::ReportBand;
using framework::ReportItem;

namespace {

const QString kBanner = QStringLiteral("Korvo ERP - Apuração Contábil");

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : framework::TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(885, 560);

    Q_Inconsistencia = new framework::TQuery(dataBase(), this, QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setSql(QStringList{
        QStringLiteral("select i.*,"),
        QStringLiteral("substr(i.descricao_erro, 1, 250) descricao"),
        QStringLiteral("from korvo_fis.inconsistencia_contabilizacao i"),
        QStringLiteral("order by i.data,"),
        QStringLiteral("i.especie"),
    });
    Q_Inconsistencia->defineField(QStringLiteral("DATA")).setType(db::Field::Type::Date);
    Q_Inconsistencia->defineField(QStringLiteral("CODIGO_EMPRESA")).setType(db::Field::Type::Integer);
    DS_Inconsistencia = new framework::TDataSource(this, QStringLiteral("DS_Inconsistencia"), Q_Inconsistencia);

    cxGrid1DBTableView1 = new framework::TcxGridDBTableView(ClientArea);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setReadOnly(true);
    const struct {
        const char* caption;
        const char* field;
        int width;
    } colunas[] = {{"Empresa", "CODIGO_EMPRESA", 70},   {"Data", "DATA", 80},
                   {"Chave", "CHAVE", 130},             {"Espécie", "ESPECIE", 90},
                   {"Documento", "DOCUMENTO", 110},     {"Descrição", "DESCRICAO", 360}};
    for (const auto& c : colunas) {
        const int i = cxGrid1DBTableView1->addColumn(QLatin1String(c.field), QString::fromUtf8(c.caption), c.width);
        cxGrid1DBTableView1->column(i).titleAlignment = Qt::AlignCenter;
    }
    cxGrid1DBTableView1->columnsChanged();
    cxGrid1DBTableView1->setDataSource(DS_Inconsistencia);
    Rodape_Total = new QLabel(ClientArea);
    Rodape_Total->setObjectName(QStringLiteral("Rodape_Total"));
    clientLayout()->addWidget(cxGrid1DBTableView1, 1);
    clientLayout()->addWidget(Rodape_Total);
    connect(DS_Inconsistencia, &framework::TDataSource::recordChanged, this, [this] { atualizaRodape(); });

    B_Imprime = framework::addToolButton(toolBar(), QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir o relatório"), 70, 26);
    connect(B_Imprime, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_ImprimeClick(); }); });

    criaRelatorio();
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString hoje = DataServidor().date().toString(QString::fromLatin1(kDateFormat));
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::atualizaRodape()
{
    const qint64 linhas = Q_Inconsistencia->isActive() ? Q_Inconsistencia->recordCount() : 0;
    Rodape_Total->setText(db::formatNumber(db::Decimal(linhas), QStringLiteral("Total:,0")));
}

void TF_ProcessarContabilizacaoInconsistencia::criaRelatorio()
{
    Relatorio = new Report(this);
    Relatorio->setObjectName(QStringLiteral("Relatorio"));
    Relatorio->ReportTitle = QStringLiteral("Relação Inconsistências Contabilização");
    Relatorio->marginsMm = QMarginsF(6.35, 6.35, 6.35, 19.05);
    Relatorio->DataSet = Q_Inconsistencia;
    const int w = Relatorio->bandWidth();
    const QFont titulo = Report::reportFont(QStringLiteral("Arial"), 14, true);
    const QFont rotulo = Report::reportFont(QStringLiteral("Arial"), 9, false, true);
    const QFont normal9 = Report::reportFont(QStringLiteral("Arial"), 9);
    const QFont texto = Report::reportFont(QStringLiteral("Arial"), 8);

    auto* cabecalho = new ReportBand(Relatorio, QStringLiteral("BandCabecalho"), ReportBand::Type::PageHeader, 88);
    cabecalho->addLabel(QStringLiteral("LabelTitulo"), QStringLiteral("Relação Inconsistências Contabilização"),
                        QRect(0, 0, w, 26), titulo, Qt::AlignRight | Qt::AlignVCenter);
    cabecalho->add(QStringLiteral("Linha1"), ReportItem::Kind::Shape, QRect(0, 26, w, 4));
    cabecalho->addLabel(QStringLiteral("LabelEmpresa"), QStringLiteral("Empresa:"), QRect(0, 32, 60, 15), rotulo);
    QRLabelEmpresa = cabecalho->addLabel(QStringLiteral("QRLabelEmpresa"), QString(), QRect(62, 32, w - 62, 15), normal9);
    cabecalho->addLabel(QStringLiteral("LabelPeriodo"), QStringLiteral("Período:"), QRect(0, 48, 60, 15), rotulo);
    QRLabelPeriodo = cabecalho->addLabel(QStringLiteral("QRLabelPeriodo"), QString(), QRect(62, 48, w - 62, 15), normal9);
    cabecalho->add(QStringLiteral("Linha2"), ReportItem::Kind::Shape, QRect(0, 64, w, 4));
    const struct {
        const char* caption;
        const char* field;
        int x, width;
        bool memo;
    } colunas[] = {{"Empresa", "CODIGO_EMPRESA", 0, 50, false}, {"Data", "DATA", 54, 62, false},
                   {"Chave", "CHAVE", 120, 120, false},         {"Espécie", "ESPECIE", 244, 70, false},
                   {"Documento", "DOCUMENTO", 318, 90, false},  {"Descrição", "DESCRICAO_ERRO", 412, w - 412, true}};
    for (const auto& c : colunas)
        cabecalho->addLabel(QStringLiteral("Titulo_") + QLatin1String(c.field), QString::fromUtf8(c.caption),
                            QRect(c.x, 68, c.width, 14), texto);
    cabecalho->add(QStringLiteral("Linha3"), ReportItem::Kind::Shape, QRect(0, 82, w, 4));

    auto* detalhe = new ReportBand(Relatorio, QStringLiteral("BandDetalhe"), ReportBand::Type::Detail, 16);
    for (const auto& c : colunas) {
        ReportItem* item = detalhe->add(QStringLiteral("Detalhe_") + QLatin1String(c.field),
                                        c.memo ? ReportItem::Kind::Memo : ReportItem::Kind::DBText,
                                        QRect(c.x, 1, c.width, 14));
        item->field = QLatin1String(c.field);
        item->font = texto;
        if (c.memo) item->alignment = Qt::AlignLeft | Qt::AlignTop;
    }

    auto* rodape = new ReportBand(Relatorio, QStringLiteral("BandRodape"), ReportBand::Type::PageFooter, 30);
    rodape->add(QStringLiteral("Linha4"), ReportItem::Kind::Shape, QRect(0, 0, w, 4));
    rodape->addLabel(QStringLiteral("LabelBanner"), kBanner, QRect(0, 8, 300, 16), normal9);
    rodape->addLabel(QStringLiteral("LabelEmissao"), QStringLiteral("Emissão:"), QRect(w - 330, 8, 56, 16), normal9);
    ReportItem* data = rodape->add(QStringLiteral("SysDataEmissao"), ReportItem::Kind::SysDateTime, QRect(w - 272, 8, 140, 16));
    data->font = normal9;
    rodape->addLabel(QStringLiteral("LabelPagina"), QStringLiteral("Pag.:"), QRect(w - 110, 8, 40, 16), normal9);
    ReportItem* pagina = rodape->add(QStringLiteral("SysDataPagina"), ReportItem::Kind::SysPageNumber, QRect(w - 68, 8, 68, 16));
    pagina->font = normal9;
    pagina->alignment = Qt::AlignRight | Qt::AlignVCenter;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QRLabelEmpresa->text = sEmpresaContabil;
    QRLabelPeriodo->text = sPeriodoContabil;
    Relatorio->PrintDirect(this);
}

void ProcessaInconsistenciasContabeis(QWidget* owner)
{
    db::Connection& c = dataBase();
    hostdb::Routines& rotinas = framework::routines(c);
    // 1. The host writes the inconsistencies of the failed operation.
    rotinas.grava_inconsistencia();
    const auto limpa = [&] {
        rotinas.zera_inconsistencia();
        db::Query(c, QStringLiteral("DELETE FROM KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO")).exec();
    };
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> tela;
    try {
        // 2. The list, on the rows just written.
        tela = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(owner);
        tela->ensureCreated();
        tela->Q_Inconsistencia->close();
        tela->Q_Inconsistencia->open();
        // 3. Shown only when there is something to show.
        if (!tela->Q_Inconsistencia->isEmpty()) tela->exec();
    } catch (...) {
        // 4. Also after a failure: release the screen and empty the list.
        tela.reset();
        try {
            limpa();
        } catch (...) {
        }
        throw;
    }
    tela.reset();
    limpa();
}

} // namespace host
