#pragma once
// The non-visual components of a screen, named as the screen's other components, so
// that a test (or a derived screen) finds them with findChild: a query with cached
// updates (MainTable, Q_...), its update statements (UPD_...) and a data source (DS_...)
// through which grids and editors follow a dataset.
#include "db/dataset.h"
#include "db/updatesql.h"

#include <QObject>

namespace framework {

// A dataset owned by a screen (a query with cached updates). A dataset on the shared
// connection ("Data_Base") never keeps that connection object: it asks for the shared
// connection at every use, so after the host hands its connection over again (DBSync)
// it reopens on the new one, and closeSharedDatasets() closes it first.
class TQuery : public QObject, public db::Dataset {
    Q_OBJECT
public:
    TQuery(db::Connection& connection, QObject* owner, const QString& name);
    ~TQuery() override;

private:
    bool m_shared;
};

// Closes every open dataset on the shared connection, dropping their rows and cached
// changes: the connection they ran on is going away.
void closeSharedDatasets();

// The insert, modify and delete statements of a query (UPD_ holder).
class TUpdateSQL : public QObject, public db::UpdateSql {
    Q_OBJECT
public:
    TUpdateSQL(QObject* owner, const QString& name);
};

// Where grids and data-bound editors meet a dataset. Signals carry the dataset's
// changes to the widgets; the dataset is not owned.
class TDataSource : public QObject, private db::DatasetObserver {
    Q_OBJECT
public:
    TDataSource(QObject* owner, const QString& name, db::Dataset* dataset = nullptr);
    ~TDataSource() override;

    db::Dataset* DataSet() const { return m_dataset; }
    void setDataSet(db::Dataset* dataset);

signals:
    // Values shown may have changed: another row, a value set, the dataset opened,
    // closed or reverted.
    void recordChanged();
    // Browse, edit, insert or closed.
    void editStateChanged();

private:
    void datasetReset(db::Dataset&) override { emit recordChanged(); }
    void rowInserted(db::Dataset&, int) override { emit recordChanged(); }
    void rowRemoved(db::Dataset&, int) override { emit recordChanged(); }
    void rowChanged(db::Dataset&, int) override { emit recordChanged(); }
    void currentChanged(db::Dataset&, int) override { emit recordChanged(); }
    void stateChanged(db::Dataset&) override { emit editStateChanged(); }
    void datasetDestroyed(db::Dataset&) override;

    db::Dataset* m_dataset = nullptr;
};

} // namespace framework
