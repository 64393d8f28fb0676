#include "components.h"

namespace framework {

TQuery::TQuery(db::Connection& connection, QObject* owner, const QString& name) : QObject(owner), db::Dataset(connection)
{
    setObjectName(name);
}

TUpdateSQL::TUpdateSQL(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

TDataSource::TDataSource(QObject* owner, const QString& name, db::Dataset* dataset) : QObject(owner)
{
    setObjectName(name);
    setDataSet(dataset);
}

TDataSource::~TDataSource()
{
    if (m_dataset) m_dataset->removeObserver(this);
}

void TDataSource::setDataSet(db::Dataset* dataset)
{
    if (dataset == m_dataset) return;
    if (m_dataset) m_dataset->removeObserver(this);
    m_dataset = dataset;
    if (m_dataset) m_dataset->addObserver(this);
    emit editStateChanged();
    emit recordChanged();
}

void TDataSource::datasetDestroyed(db::Dataset&)
{
    // A dataset goes with its screen, usually while the screen's widgets are being
    // destroyed too: nothing is told, the widgets keep what they show.
    m_dataset = nullptr;
}

} // namespace framework
