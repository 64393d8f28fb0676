#include "listagem5.h"

#include "services.h"

namespace framework {

namespace {

const QString kBanner = QStringLiteral("Korvo ERP - Apuração Contábil");
constexpr int kDeslocamentoPaisagem = 328;

} // namespace

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject* parent) : Report(parent)
{
    setObjectName(QStringLiteral("Relatorio_Default5"));
    ReportTitle = QStringLiteral("Visualização");
    marginsMm = QMarginsF(10, 10, 10, 10);

    QRBand2 = new ReportBand(this, QStringLiteral("QRBand2"), ReportBand::Type::PageHeader, 56);
    QRImage1 = QRBand2->add(QStringLiteral("QRImage1"), ReportItem::Kind::Image, QRect(0, 4, 145, 47));
    QRLabel1 = QRBand2->addLabel(QStringLiteral("QRLabel1"), QStringLiteral("Título do Relatório"), QRect(300, 14, 418, 24),
                                 reportFont(QStringLiteral("Arial"), 14, true), Qt::AlignRight | Qt::AlignVCenter);
    QRLabel1->alignToBandRight = true;
    QRShape2 = QRBand2->add(QStringLiteral("QRShape2"), ReportItem::Kind::Shape, QRect(0, 51, 718, 5));
    QRShape2->alignToBandRight = true;
    QRBand2->beforePrint = [this](ReportBand&) { QRBand2BeforePrint(); };

    QRBand4 = new ReportBand(this, QStringLiteral("QRBand4"), ReportBand::Type::PageFooter, 33);
    const QFont rodape = reportFont(QStringLiteral("Arial"), 8);
    ShapeRodape = QRBand4->add(QStringLiteral("ShapeRodape"), ReportItem::Kind::Shape, QRect(0, 0, 718, 5));
    ShapeRodape->alignToBandRight = true;
    QRLabel4 = QRBand4->addLabel(QStringLiteral("QRLabel4"), kBanner, QRect(0, 10, 300, 16), rodape);
    QRLabel5 = QRBand4->addLabel(QStringLiteral("QRLabel5"), QStringLiteral("Emissão:"), QRect(330, 10, 52, 16), rodape);
    QRSysData1 = QRBand4->add(QStringLiteral("QRSysData1"), ReportItem::Kind::SysDateTime, QRect(384, 10, 130, 16));
    QRSysData1->font = rodape;
    QRLabel6 = QRBand4->addLabel(QStringLiteral("QRLabel6"), QStringLiteral("Página:"), QRect(606, 10, 50, 16), rodape);
    QRSysData2 = QRBand4->add(QStringLiteral("QRSysData2"), ReportItem::Kind::SysPageNumber, QRect(658, 10, 60, 16));
    QRSysData2->font = rodape;
    QRSysData2->alignment = Qt::AlignRight | Qt::AlignVCenter;

    beforePrint = [this](Report&) { QuickRepBeforePrint(); };
}

void TF_Relatorio_Default5::carregaLogo()
{
    if (!QRImage1->enabled || m_logoCarregado) return;
    m_logoCarregado = true;
    if (const std::optional<QImage> logo = logotipoEmpresa()) QRImage1->image = *logo;
}

void TF_Relatorio_Default5::QuickRepBeforePrint() { carregaLogo(); }
void TF_Relatorio_Default5::QRBand2BeforePrint() { carregaLogo(); }

// ---------------------------------------------------------------------------------------

TF_Listagem5::TF_Listagem5(QObject* parent) : TF_Relatorio_Default5(parent)
{
    setObjectName(QStringLiteral("Listagem5"));
    QRBand2->height = 66;
    QRImage1->geometry = QRect(0, 2, 145, 61);
    QRLabel1->geometry = QRect(300, 20, 418, 26);
    QRShape2->enabled = false;
    ShapeRodape->enabled = false;

    ColumnHeaderBand1 = new ReportBand(this, QStringLiteral("ColumnHeaderBand1"), ReportBand::Type::ColumnHeader, 20);
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = new ReportBand(this, QStringLiteral("DetailBand1"), ReportBand::Type::Detail, 17);
    DetailBand1->color = Qt::white;
}

void TF_Listagem5::CriaRelatorio(TDBGrid* Grid) { criaColunas(Grid, false, false); }
void TF_Listagem5::CriaRelatorio(TcxGridDBTableView* cxGridTV) { criaColunas(cxGridTV, false, true); }
void TF_Listagem5::CriaRelatorio(TcxGridDBBandedTableView* cxGridBDTV) { criaColunas(cxGridBDTV, true, true); }

void TF_Listagem5::criaColunas(TDBGridBase* grid, bool somenteVisiveis, bool viewDoToolkit)
{
    DataSet = grid ? grid->DataSet() : nullptr;
    if (!DataSet) return;
    int n = 0;
    for (int i = 0; i < grid->columnCount(); ++i) {
        const TDBGridBase::Column& coluna = grid->column(i);
        if (somenteVisiveis && !coluna.visible) continue;
        // 1. Alignment by the field's kind.
        const db::Field* campo = grid->fieldOf(i);
        bool direita = false;
        if (campo) {
            const db::Field::Type t = campo->type();
            direita = campo->isNumeric()
                   || (viewDoToolkit && (t == db::Field::Type::Text || t == db::Field::Type::Date
                                         || t == db::Field::Type::DateTime));
        }
        const Qt::Alignment alinhamento = (direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // 2. The column's title, 10 pixels right of the band's rightmost item.
        const int borda = ColumnHeaderBand1->rightmostEdge();
        const int x = borda < 0 ? 0 : borda + 10;
        const QString titulo = coluna.caption.isEmpty() ? (campo ? campo->displayLabel() : coluna.fieldName) : coluna.caption;
        ++n;
        ReportItem* label = ColumnHeaderBand1->addLabel(QStringLiteral("QRLabelColuna%1").arg(n), titulo,
                                                        QRect(x, 2, coluna.width, 16),
                                                        reportFont(QStringLiteral("Arial"), 8, true), alinhamento);
        // 3. The column's values under it.
        ReportItem* texto = DetailBand1->add(QStringLiteral("QRDBTextColuna%1").arg(n), ReportItem::Kind::DBText,
                                             QRect(x, 1, coluna.width, 15));
        texto->field = coluna.fieldName;
        texto->alignment = alinhamento;
        // 4. The page turns to landscape at the first column that does not fit.
        if (bandWidth() < texto->right() && orientation == QPageLayout::Portrait) {
            orientation = QPageLayout::Landscape;
            m_paisagem = true;
            for (ReportItem* item : {QRLabel5, QRSysData1, QRLabel6, QRSysData2})
                item->geometry.translate(kDeslocamentoPaisagem, 0);
        }
        // 5. A column that does not fit in landscape either is left out.
        if (bandWidth() < texto->right()) {
            delete label;
            delete texto;
        }
    }
}

QStringList TF_Listagem5::camposImpressos() const
{
    QStringList campos;
    for (const ReportItem* i : DetailBand1->items()) campos << i->field;
    return campos;
}

} // namespace framework
