/*
 * Shows a dataset in a Qt table view. DataGridModel observes the dataset and turns its resets, row
 * insertions, removals and value changes into model signals, while TDBGridBase holds the column
 * list, the widths and the edit triggers. The model keeps no copy of the rows and asks the dataset
 * for each value it shows. The current row travels both ways, from the view by moveTo() and from
 * the dataset by syncCurrentFromDataset(), and m_syncing keeps one direction from setting off the
 * other. Column changes and dataset resets are followed by applyColumns(), which sets widths and
 * hidden states again.
 */
#include "dbgrid.h"

#include "services.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace framework {

namespace {
// Amounts without a format of their own: thousands grouped, two decimals at least, every
// further decimal the value has.
const QString kAmountFormat = QStringLiteral(",0.00##########");
// In pixels. Reaching it also ends the measuring loop in applyColumns(), since a wider text could
// change nothing more.
constexpr int kMaxAutoWidth = 420;
// Limits the texts formatted for automatic widths on long results; a wider text after the first
// 2000 rows does not widen its column.
constexpr int kRowsMeasured = 2000;
constexpr int kCellPadding = 12;  // the cell's margins and focus frame
} // namespace

// The rows of the grid's dataset under the grid's columns.
class DataGridModel : public QAbstractTableModel, private db::DatasetObserver {
public:
    explicit DataGridModel(TDBGridBase* grid) : QAbstractTableModel(grid), m_grid(grid) {}
    ~DataGridModel() override { setDataset(nullptr); }

    // Swaps the observed dataset inside one model reset. The old registration is removed before
    // the new one is added, so two datasets never notify the same grid. With null the declared
    // columns stay, but there are no rows.
    void setDataset(db::Dataset* dataset)
    {
        beginResetModel();
        if (m_dataset) m_dataset->removeObserver(this);
        m_dataset = dataset;
        if (m_dataset) m_dataset->addObserver(this);
        rebuild();
        endResetModel();
    }
    db::Dataset* dataset() const { return m_dataset; }

    // A reset is needed because the number of columns may differ afterwards, and a view must not
    // see that change without one.
    void columnsChanged()
    {
        beginResetModel();
        rebuild();
        endResetModel();
    }

    // Null covers a missing or closed dataset, an index out of range and a name the dataset does
    // not have, so callers need only this one test before they use m_dataset.
    db::Field* fieldAt(int column) const
    {
        if (!m_dataset || !m_dataset->isActive() || column < 0 || column >= m_grid->columnCount()) return nullptr;
        return m_dataset->findField(m_grid->column(column).fieldName);
    }

    // A valid parent is a cell, and cells of a flat table have no children, hence 0.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_dataset ? 0 : m_dataset->recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_grid->columnCount(); }

    // Reads any row without moving the dataset, because value() takes the row number. A non-null
    // field also proves that m_dataset is set and active; the row test catches an index that
    // outlived its row.
    QVariant data(const QModelIndex& index, int role) const override
    {
        db::Field* f = index.isValid() ? fieldAt(index.column()) : nullptr;
        if (!f || index.row() >= m_dataset->recordCount()) return {};
        const QVariant v = m_dataset->value(index.row(), f->index());
        switch (role) {
        case Qt::DisplayRole:
            // An amount with no format of its own reads as amounts do on every screen.
            if (f->type() == db::Field::Type::Decimal && f->displayFormat().isEmpty() && !v.isNull())
                return db::formatNumber(f->convert(v).value<db::Decimal>(), kAmountFormat);
            return f->displayText(v);
        // A decimal goes to the cell editor as text, since Qt's standard item editors do not know
        // db::Decimal. Other values pass unchanged.
        case Qt::EditRole:
            if (v.metaType() == QMetaType::fromType<db::Decimal>())
                return db::formatNumber(v.value<db::Decimal>(), {});
            return v;
        case Qt::UserRole:
            return v;
        case Qt::TextAlignmentRole:
            return int(f->isNumeric() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // The title is the column's own caption, else the field's label, else the bare field name,
    // which is what remains while the dataset is closed or lacks the field.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_grid->columnCount())
            return QAbstractTableModel::headerData(section, orientation, role);
        const TDBGridBase::Column& c = m_grid->column(section);
        if (role == Qt::DisplayRole) {
            if (!c.caption.isEmpty()) return c.caption;
            if (db::Field* f = fieldAt(section)) return f->displayLabel();
            return c.fieldName;
        }
        if (role == Qt::TextAlignmentRole) return int(c.titleAlignment);
        return {};
    }

    // A cell is editable only when both the grid and its field allow it. setData() tests the same
    // again, because it can be called without asking for the flags.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags fl = QAbstractTableModel::flags(index);
        if (db::Field* f = index.isValid() ? fieldAt(index.column()) : nullptr)
            if (!m_grid->ReadOnly() && !f->isReadOnly()) fl |= Qt::ItemIsEditable;
        return fl;
    }

    // Writes an edited cell into the dataset and leaves the row in edit state, unposted. The
    // result is false for a read-only grid or field, and also when anything inside guarded()
    // throws, because ok is set by its last statement.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        db::Field* f = index.isValid() ? fieldAt(index.column()) : nullptr;
        if (role != Qt::EditRole || !f || m_grid->ReadOnly() || f->isReadOnly()) return false;
        bool ok = false;
        guarded([&] {
            // edit() and setValue() act on the current row, so the move comes first: a cell edited
            // in row 5 while the dataset stands on row 2 moves it to 5. If the move throws,
            // nothing is written.
            if (index.row() != m_dataset->currentRow()) m_dataset->moveTo(index.row());
            if (!m_dataset->isEditing()) m_dataset->edit();
            try {
                f->setValue(value);
            } catch (const db::InvalidValue& e) {
                // Told with the column's title, as the user sees it.
                const QString titulo = m_grid->column(index.column()).caption;
                // A column without its own caption passes the error on unchanged.
                if (titulo.isEmpty()) throw;
                throw e.withCaption(titulo);
            }
            ok = true;
        });
        return ok;
    }

private:
    // Lists one automatic column per visible field, in field order. It does so even when a
    // declared list exists, which then takes precedence in column(). Call it between
    // beginResetModel() and endResetModel(), because columnCount() can change here.
    void rebuild()
    {
        m_grid->m_autoColumns.clear();
        if (!m_dataset || !m_dataset->isActive()) return;
        for (int i = 0; i < m_dataset->fieldCount(); ++i) {
            const db::Field& f = m_dataset->field(i);
            if (!f.isVisible()) continue;
            TDBGridBase::Column c;
            c.fieldName = f.name();
            m_grid->m_autoColumns << c;
        }
    }

    // The flag keeps begin and end paired: a second announcement before datasetReset() opens no
    // second reset.
    void datasetAboutToReset(db::Dataset&) override
    {
        if (m_resetting) return;
        m_resetting = true;
        beginResetModel();
    }
    // A reset that was not announced opens its own here. Widths and current row follow
    // endResetModel(), because a view loses its current index in a reset.
    void datasetReset(db::Dataset&) override
    {
        if (!m_resetting) beginResetModel();
        m_resetting = false;
        rebuild();
        endResetModel();
        m_grid->applyColumns();
        m_grid->syncCurrentFromDataset();
    }
    // While rows come and go the view moves its own current index (off a removed row,
    // past an inserted one); those moves must not move the dataset, whose current row
    // is the one being inserted or removed. The dataset says where it stands afterwards.
    void rowAboutToBeInserted(db::Dataset&, int row) override
    {
        m_grid->m_syncing = true;
        beginInsertRows({}, row, row);
    }
    void rowInserted(db::Dataset&, int) override
    {
        endInsertRows();
        m_grid->m_syncing = false;
    }
    void rowAboutToBeRemoved(db::Dataset&, int row) override
    {
        m_grid->m_syncing = true;
        beginRemoveRows({}, row, row);
    }
    void rowRemoved(db::Dataset&, int) override
    {
        endRemoveRows();
        m_grid->m_syncing = false;
    }
    // Reports the whole row as changed, not a single cell. A negative row or a grid without
    // columns has no valid index to report.
    void rowChanged(db::Dataset&, int row) override
    {
        if (row >= 0 && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    void currentChanged(db::Dataset&, int) override { m_grid->syncCurrentFromDataset(); }
    // The dataset is already going away, so it is forgotten without removeObserver(). The pointer
    // is cleared before endResetModel(), after which the view asks for rows again.
    void datasetDestroyed(db::Dataset&) override
    {
        beginResetModel();
        m_dataset = nullptr;
        m_grid->m_autoColumns.clear();
        endResetModel();
    }

    TDBGridBase* m_grid;
    db::Dataset* m_dataset = nullptr;
    bool m_resetting = false;
};

TDBGridBase::TDBGridBase(QWidget* parent) : QTableView(parent), m_model(new DataGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnTitleClick) guarded([&] { OnTitleClick(section); });
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (OnDblClick) guarded([&] { OnDblClick(); });
    });
    // Must come after setModel(), which gives the view a new selection model. Moves made by the
    // grid itself are skipped through m_syncing; the others are the user's and are passed to the
    // dataset.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (m_syncing || !current.isValid()) return;
                db::Dataset* ds = DataSet();
                if (!ds || !ds->isActive() || current.row() == ds->currentRow()) return;
                guarded([&] { ds->moveTo(current.row()); });
                syncCurrentFromDataset();  // a refused move returns to the dataset's row
            });
}

TDBGridBase::~TDBGridBase() { m_model->setDataset(nullptr); }

// Cuts the old source's signals before binding the new one. editStateChanged also serves to notice
// that the source now has another dataset; while the dataset is the same, the handler does
// nothing.
void TDBGridBase::setDataSource(TDataSource* source)
{
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_model->setDataset(source ? source->DataSet() : nullptr);
    if (m_source)
        connect(m_source, &TDataSource::editStateChanged, this, [this] {
            if (m_model->dataset() != (m_source ? m_source->DataSet() : nullptr)) {
                m_model->setDataset(m_source ? m_source->DataSet() : nullptr);
                applyColumns();  // another dataset: its columns sized to what they show
                syncCurrentFromDataset();
            }
        });
    applyColumns();
    syncCurrentFromDataset();
}

db::Dataset* TDBGridBase::DataSet() const { return m_model->dataset(); }

// Returns the new column's index, 0 for the first. That first call also ends the automatic
// columns, since columnCount() and column() use m_columns as soon as it is not empty.
int TDBGridBase::addColumn(const QString& fieldName, const QString& caption, int width)
{
    Column c;
    c.fieldName = fieldName;
    c.caption = caption;
    c.width = width;
    m_columns << c;
    columnsChanged();
    return int(m_columns.size()) - 1;
}

void TDBGridBase::clearColumns()
{
    m_columns.clear();
    columnsChanged();
}

int TDBGridBase::columnCount() const { return int(m_columns.isEmpty() ? m_autoColumns.size() : m_columns.size()); }

const TDBGridBase::Column& TDBGridBase::column(int index) const
{
    return m_columns.isEmpty() ? m_autoColumns.at(index) : m_columns.at(index);
}

// The reference points into a list, so do not keep it across addColumn(), clearColumns() or, for
// automatic columns, a reset of the dataset.
TDBGridBase::Column& TDBGridBase::column(int index) { return m_columns.isEmpty() ? m_autoColumns[index] : m_columns[index]; }

void TDBGridBase::columnsChanged()
{
    m_model->columnsChanged();
    applyColumns();
    syncCurrentFromDataset();
}

db::Field* TDBGridBase::fieldOf(int index) const { return m_model->fieldAt(index); }

// Without a current cell the first column counts as focused; -1 is returned only when the grid has
// no columns.
int TDBGridBase::focusedColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : (columnCount() > 0 ? 0 : -1);
}

// The triggers decide how the view opens an editor; the model reads the same flag in flags() and
// setData(), so both sides agree.
void TDBGridBase::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

// Sets visibility and width per column. Automatic: a title needing 50 pixels and a longest text of
// 130 give 130 + 12 = 142, while a text of 500 is cut to 420. Declared: a width of 64 under a
// title needing 90 gives 90.
void TDBGridBase::applyColumns()
{
    for (int i = 0; i < columnCount(); ++i) {
        setColumnHidden(i, !column(i).visible);
        if (m_columns.isEmpty()) {
            // Columns that follow the result (a search) fit what they show, measured on
            // the texts themselves: the view measures only the rows it has laid out,
            // none before it is shown.
            int width = horizontalHeader()->sectionSizeHint(i);
            const QFontMetrics fm(font());
            const int rows = std::min(m_model->rowCount(), kRowsMeasured);
            for (int r = 0; r < rows && width < kMaxAutoWidth; ++r)
                width = std::max(width, fm.horizontalAdvance(m_model->index(r, i).data().toString()) + kCellPadding);
            setColumnWidth(i, std::min(width, kMaxAutoWidth));
        } else {
            // A declared width, never narrower than the column's title.
            setColumnWidth(i, std::max(column(i).width, horizontalHeader()->sectionSizeHint(i)));
        }
    }
}

// Puts the view on the dataset's current row and keeps the focused column. A closed dataset, a
// negative current row or a grid without columns leaves the view as it is.
void TDBGridBase::syncCurrentFromDataset()
{
    db::Dataset* ds = DataSet();
    if (!ds || !ds->isActive() || ds->currentRow() < 0 || columnCount() == 0) return;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex want = m_model->index(ds->currentRow(), col);
    if (want == currentIndex()) return;
    // setCurrentIndex() emits currentRowChanged before it returns, and without the flag the
    // handler would take this for a move by the user.
    m_syncing = true;
    selectionModel()->setCurrentIndex(want, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

// Steps to the next visible column of the same row, wrapping at the end. With four columns and
// column 2 hidden, column 1 leads to 3 and 3 leads to 0. Without a current cell the search starts
// at -1 and so tries 0 first. The step limit ends the loop even when all columns are hidden.
void TDBGridBase::nextColumn()
{
    if (columnCount() == 0) return;
    const QModelIndex cur = currentIndex();
    const int row = cur.isValid() ? cur.row() : 0;
    int col = cur.isValid() ? cur.column() : -1;
    for (int step = 0; step < columnCount(); ++step) {
        col = (col + 1) % columnCount();
        if (!isColumnHidden(col)) break;
    }
    if (m_model->rowCount() == 0) return;
    setCurrentIndex(m_model->index(row, col));
}

} // namespace framework
