#include "validationpanel.h"

#include "framework/services.h"
#include "host/gridexport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace sped::validate {

ValidationPanel::ValidationPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelValidacao"));
    LabelValidacao = new QLabel(this);
    LabelValidacao->setObjectName(QStringLiteral("LabelValidacao"));
    B_ExportaValidacao = new QPushButton(QStringLiteral("Exportar..."), this);
    B_ExportaValidacao->setObjectName(QStringLiteral("B_ExportaValidacao"));
    m_model = new QStandardItemModel(0, 6, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Linha"), QStringLiteral("Tipo"), QStringLiteral("Registro"),
                                        QStringLiteral("Campo"), QStringLiteral("Problema"), QStringLiteral("Esperado")});
    GridValidacao = new QTableView(this);
    GridValidacao->setObjectName(QStringLiteral("GridValidacao"));
    GridValidacao->setModel(m_model);
    GridValidacao->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridValidacao->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridValidacao->verticalHeader()->hide();
    GridValidacao->horizontalHeader()->setStretchLastSection(true);

    auto* top = new QHBoxLayout;
    top->addWidget(LabelValidacao, 1);
    top->addWidget(B_ExportaValidacao);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(GridValidacao, 1);
    connect(B_ExportaValidacao, &QPushButton::clicked, this,
            [this] { framework::guarded([this] { host::ExportaGridExcel(GridValidacao); }); });
    hide();
}

void ValidationPanel::showReport(const Report& report)
{
    QString text = report.generatedSummary();
    if (report.truncated())
        text += QStringLiteral(" (lista com os primeiros %1)").arg(report.problems().size());
    LabelValidacao->setText(text);
    m_model->removeRows(0, m_model->rowCount());
    for (const Problem& p : report.problems()) {
        auto* line = new QStandardItem;
        line->setData(p.line, Qt::EditRole);
        m_model->appendRow({line,
                            new QStandardItem(p.severity == Severity::Error ? QStringLiteral("Erro") : QStringLiteral("Aviso")),
                            new QStandardItem(QString::fromLatin1(p.reg)), new QStandardItem(QString::fromLatin1(p.field)),
                            new QStandardItem(p.what), new QStandardItem(p.expected)});
    }
    GridValidacao->setVisible(!report.problems().isEmpty());
    B_ExportaValidacao->setEnabled(!report.problems().isEmpty());
    GridValidacao->resizeColumnsToContents();
    show();
}

} // namespace sped::validate
