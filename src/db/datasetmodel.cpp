#include "datasetmodel.h"


namespace db {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent) { setDataset(dataset); }

DatasetModel::~DatasetModel()
{
    if (m_dataset) m_dataset->removeObserver(this);
}

void DatasetModel::setDataset(Dataset* dataset)
{
    beginResetModel();
    if (m_dataset) m_dataset->removeObserver(this);
    m_dataset = dataset;
    if (m_dataset) m_dataset->addObserver(this);
    rebuildColumns();
    endResetModel();
}

void DatasetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_dataset) return;
    for (int i = 0; i < m_dataset->fieldCount(); ++i)
        if (m_dataset->field(i).isVisible()) m_columns.push_back(&m_dataset->field(i));
}

Field* DatasetModel::fieldAt(int column) const
{
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)] : nullptr;
}

int DatasetModel::columnOf(const QString& fieldName) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->name().compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    Field* f = index.isValid() ? fieldAt(index.column()) : nullptr;
    if (!f || !m_dataset || index.row() >= m_dataset->recordCount()) return {};
    const QVariant v = m_dataset->value(index.row(), f->index());
    switch (role) {
    case Qt::DisplayRole:
        return f->displayText(v);
    case Qt::EditRole:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return formatNumber(v.value<Decimal>(), {});
        return v;
    case Qt::UserRole:
        return v;
    case Qt::TextAlignmentRole:
        return f->isNumeric() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        if (Field* f = fieldAt(section)) return f->displayLabel();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    if (Field* f = index.isValid() ? fieldAt(index.column()) : nullptr)
        if (m_editable && !f->isReadOnly()) fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Field* f = index.isValid() ? fieldAt(index.column()) : nullptr;
    if (role != Qt::EditRole || !f || !m_dataset || !m_editable || f->isReadOnly()) return false;
    try {
        if (index.row() != m_dataset->currentRow()) m_dataset->moveTo(index.row());
        if (!m_dataset->isEditing()) m_dataset->edit();
        f->setValue(value);
        return true;
    } catch (const std::exception& e) {
        if (m_onError) m_onError(e);
        return false;
    }
}

void DatasetModel::datasetAboutToReset(Dataset&)
{
    if (m_resetting) return;
    m_resetting = true;
    beginResetModel();
}

void DatasetModel::datasetReset(Dataset&)
{
    rebuildColumns();
    if (!m_resetting) beginResetModel();  // a reset announced too late still resets
    m_resetting = false;
    endResetModel();
}

void DatasetModel::rowAboutToBeInserted(Dataset&, int row) { beginInsertRows({}, row, row); }
void DatasetModel::rowInserted(Dataset&, int) { endInsertRows(); }
void DatasetModel::rowAboutToBeRemoved(Dataset&, int row) { beginRemoveRows({}, row, row); }
void DatasetModel::rowRemoved(Dataset&, int) { endRemoveRows(); }

void DatasetModel::rowChanged(Dataset&, int row)
{
    if (row < 0 || m_columns.empty()) return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DatasetModel::datasetDestroyed(Dataset&)
{
    beginResetModel();
    m_dataset = nullptr;
    m_columns.clear();
    endResetModel();
}

} // namespace db
