#include "gridexport.h"

#include "db/datasetmodel.h"
#include "db/decimal.h"
#include "framework/dbgrid.h"
#include "db/error.h"
#include "framework/prompter.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <functional>

namespace host {

static_assert(DisplayFormatRole == Qt::UserRole + 0x4B01);

namespace {

QHeaderView* columnHeader(const QAbstractItemView* grid)
{
    if (auto* t = qobject_cast<const QTableView*>(grid)) return t->horizontalHeader();
    if (auto* t = qobject_cast<const QTreeView*>(grid)) return t->header();
    return nullptr;
}

bool columnHidden(const QAbstractItemView* grid, int column)
{
    if (auto* t = qobject_cast<const QTableView*>(grid)) return t->isColumnHidden(column);
    if (auto* t = qobject_cast<const QTreeView*>(grid)) return t->isColumnHidden(column);
    return false;
}

bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// How to read a grid's model: data-bound grids give the stored value in Qt::UserRole
// (their EditRole holds amounts as pt_BR text) and keep formats in their fields.
struct ModelReading {
    int valueRole = Qt::EditRole;
    std::function<QString(int column)> columnFormat;
};

ModelReading readingOf(const QAbstractItemView* grid)
{
    ModelReading r;
    const QAbstractItemModel* m = grid->model();
    if (auto* g = qobject_cast<const framework::TDBGridBase*>(grid)) {
        r.valueRole = Qt::UserRole;
        r.columnFormat = [g](int c) {
            const db::Field* f = g->fieldOf(c);
            return f ? f->displayFormat() : QString();
        };
    } else if (auto* dm = dynamic_cast<const db::DatasetModel*>(m)) {
        r.valueRole = Qt::UserRole;
        r.columnFormat = [dm](int c) {
            const db::Field* f = dm->fieldAt(c);
            return f ? f->displayFormat() : QString();
        };
    } else {
        r.columnFormat = [m](int c) { return m->headerData(c, Qt::Horizontal, DisplayFormatRole).toString(); };
    }
    return r;
}

SheetCell cellOf(const QAbstractItemModel* m, const QModelIndex& idx, const QString& columnFormat, int valueRole)
{
    SheetCell cell;
    QString displayFormat = m->data(idx, DisplayFormatRole).toString();
    if (displayFormat.isEmpty()) displayFormat = columnFormat;
    const QString excelFormat = excelNumberFormat(displayFormat);
    QVariant v = m->data(idx, valueRole);
    if (!v.isValid()) v = m->data(idx, Qt::DisplayRole);
    if (!v.isValid() || v.isNull()) return cell;
    const int type = v.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        cell.value = v;
        cell.format = excelFormat;
    } else if (isNumberType(type)) {
        cell.value = v.toDouble();
        cell.format = excelFormat;
    } else if (v.metaType() == QMetaType::fromType<db::Decimal>()) {
        cell.value = v.value<db::Decimal>().toDouble();
        cell.format = excelFormat;
    } else if (type == QMetaType::QString && !excelFormat.isEmpty() && !isDateFormat(excelFormat)) {
        // Exact numbers often travel as text ("1234.50"): a number format makes them numbers.
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) {
            cell.value = d;
            cell.format = excelFormat;
        } else {
            cell.value = m->data(idx, Qt::DisplayRole).toString();
        }
    } else {
        cell.value = m->data(idx, Qt::DisplayRole).toString();
    }
    return cell;
}

void addRows(const QAbstractItemModel* m, const QModelIndex& parent, const QList<int>& columns,
             const QStringList& formats, int valueRole, SheetData& sheet)
{
    auto* model = const_cast<QAbstractItemModel*>(m);
    while (model->canFetchMore(parent)) model->fetchMore(parent);
    const int rows = m->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        QList<SheetCell> row;
        row.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) row << cellOf(m, m->index(r, columns[i], parent), formats[i], valueRole);
        sheet.rows << row;
        const QModelIndex first = m->index(r, 0, parent);
        if (m->hasChildren(first)) addRows(m, first, columns, formats, valueRole, sheet);  // groups expanded
    }
}

} // namespace

SheetData gridToSheet(const QAbstractItemView* grid)
{
    SheetData sheet;
    const QAbstractItemModel* m = grid ? grid->model() : nullptr;
    if (!m) return sheet;
    QList<int> columns;
    const QHeaderView* header = columnHeader(grid);
    const int count = m->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        if (logical < 0 || columnHidden(grid, logical)) continue;
        columns << logical;
    }
    const ModelReading reading = readingOf(grid);
    QList<SheetCell> headerRow;
    QStringList formats;
    for (int c : columns) {
        SheetCell h;
        h.value = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        h.bold = true;
        headerRow << h;
        formats << reading.columnFormat(c);
    }
    sheet.rows << headerRow;
    addRows(m, QModelIndex(), columns, formats, reading.valueRole, sheet);
    return sheet;
}

QString EscolheArquivoExcel(QWidget* parent)
{
    framework::FileRequest request;
    request.title = QStringLiteral("Exportar dados do grid");
    request.filters = {QStringLiteral("Excel XLSX (*.xlsx *.XLSX)"), QStringLiteral("Excel XLS (*.xls *.XLS)")};
    request.selectedFilter = 0;
    framework::Prompter& prompter = framework::Prompter::current();
    const framework::FileAnswer answer = prompter.saveFile(parent, request);
    if (answer.fileName.isEmpty()) return {};
    QString name = answer.fileName;
    if (QFileInfo(name).suffix().isEmpty()) {
        if (name.endsWith(u'.')) name.chop(1);
        name += answer.selectedFilter == 1 ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    }
    if (!prompter.confirmReplace(parent, name)) return {};
    return name;
}

void ExportaGridExcel(QAbstractItemView* grid)
{
    QWidget* parent = grid ? grid->window() : nullptr;
    const QString file = EscolheArquivoExcel(parent);
    if (file.isEmpty()) return;
    const QString extension = u'.' + QFileInfo(file).suffix().toUpper();
    if (extension == QLatin1String(".XLS")) {
        writeXls(file, gridToSheet(grid));
    } else if (extension == QLatin1String(".XLSX")) {
        writeXlsx(file, gridToSheet(grid));
    } else {
        throw korvo::Error(QStringLiteral("Extensão de arquivo não suportada!"), file);
    }
    framework::Prompter::current().message(parent, QStringLiteral("Exportação do grid concluída."),
                                           framework::Icon::Information, framework::Ok);
}

} // namespace host
