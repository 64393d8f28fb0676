#pragma once
// A dataset in any grid: one row per dataset row, one column per visible field, the
// fields' display formats (dates dd/mm/yyyy, amounts with pt_BR separators), headers
// from the display labels. The model follows the dataset's changes (open, close,
// insert, post, delete, revert) through the dataset's observer calls.
//
// Roles: DisplayRole the formatted text; EditRole a value an editor can take (amounts
// as pt_BR text, dates as QDate); UserRole the stored value.
//
// Editing is off by default. When on, setData moves the dataset to the row, puts it in
// edit state and sets the field; the row is posted when the dataset moves to another
// row or by the screen. A refused value (validation, wrong kind) makes setData return
// false and goes to the error handler: no exception crosses Qt's event loop.
#include "dataset.h"

#include <QAbstractTableModel>
#include <functional>

namespace db {

class DatasetModel : public QAbstractTableModel, private DatasetObserver {
public:
    explicit DatasetModel(Dataset* dataset = nullptr, QObject* parent = nullptr);
    ~DatasetModel() override;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    void setErrorHandler(std::function<void(const std::exception&)> handler) { m_onError = std::move(handler); }

    // The field shown in a column, and the column of a field (-1 when hidden or absent).
    Field* fieldAt(int column) const;
    int columnOf(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void rebuildColumns();
    void datasetAboutToReset(Dataset&) override;
    void datasetReset(Dataset&) override;
    void rowAboutToBeInserted(Dataset&, int row) override;
    void rowInserted(Dataset&, int row) override;
    void rowAboutToBeRemoved(Dataset&, int row) override;
    void rowRemoved(Dataset&, int row) override;
    void rowChanged(Dataset&, int row) override;
    void datasetDestroyed(Dataset&) override;

    Dataset* m_dataset = nullptr;
    std::vector<Field*> m_columns;
    bool m_editable = false;
    bool m_resetting = false;
    std::function<void(const std::exception&)> m_onError;
};

} // namespace db
