#pragma once
// Grids bound to a data source: the plain data grid (TDBGrid) and the grid toolkit's
// table view and banded table view (TcxGridDBTableView, TcxGridDBBandedTableView).
//
// A grid shows its column list (field, caption, width, visible; a column is never
// narrower than its title); with no column list it shows every visible field of the
// dataset, each column as wide as what it shows. The grid's current row is the
// dataset's current row, both ways. A title click calls OnTitleClick with the clicked
// column (the list screens re-sort through the statement); Qt's own sorting is off.
// Values show the fields' display texts, amounts without a format of their own as
// ",0.00" (and any further decimals they have); numbers are right-aligned.
//
// Read-only grids never edit; an editable grid edits the dataset's current row (edit
// state, field value) and leaves posting to the screen or to the next row change.
// Errors of the dataset in a grid's handlers go to framework::handleError.
#include "components.h"

#include <QTableView>
#include <functional>

namespace framework {

class DataGridModel;

class TDBGridBase : public QTableView {
    Q_OBJECT
public:
    enum class SortOrder { None, Ascending, Descending };
    struct Column {
        QString fieldName;
        QString caption;  // empty: the field's display label
        int width = 64;
        bool visible = true;
        Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        SortOrder sortOrder = SortOrder::None;
    };

    explicit TDBGridBase(QWidget* parent = nullptr);
    ~TDBGridBase() override;

    void setDataSource(TDataSource* source);
    TDataSource* DataSource() const { return m_source; }
    db::Dataset* DataSet() const;

    // The column list. With none, every visible field of the dataset, 64 pixels wide.
    int addColumn(const QString& fieldName, const QString& caption = {}, int width = 64);
    void clearColumns();
    int columnCount() const;
    const Column& column(int index) const;
    Column& column(int index);
    bool hasColumnList() const { return !m_columns.isEmpty(); }
    // Applies changes made through column(i) (width, visibility, caption).
    void columnsChanged();
    // The field of a column, null when the dataset has no such field.
    db::Field* fieldOf(int index) const;
    // The focused column (-1 when none).
    int focusedColumn() const;

    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // A cell editor is open.
    bool editingCell() const { return state() == QAbstractItemView::EditingState; }
    // Moves to the next column, from the last back to the first (Enter in a grid).
    void nextColumn();

    std::function<void(int column)> OnTitleClick;
    std::function<void()> OnDblClick;

private:
    friend class DataGridModel;
    void syncCurrentFromDataset();
    void applyColumns();

    TDataSource* m_source = nullptr;
    DataGridModel* m_model;
    QList<Column> m_columns;
    QList<Column> m_autoColumns;  // shown when there is no column list
    bool m_readOnly = false;
    bool m_syncing = false;
};

// The plain data grid.
class TDBGrid : public TDBGridBase {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr) : TDBGridBase(parent) {}
};

// The grid toolkit's table view.
class TcxGridDBTableView : public TDBGridBase {
    Q_OBJECT
public:
    explicit TcxGridDBTableView(QWidget* parent = nullptr) : TDBGridBase(parent) {}
};

// The grid toolkit's banded table view.
class TcxGridDBBandedTableView : public TcxGridDBTableView {
    Q_OBJECT
public:
    explicit TcxGridDBBandedTableView(QWidget* parent = nullptr) : TcxGridDBTableView(parent) {}
};

} // namespace framework
