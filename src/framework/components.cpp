#include "components.h"

#include "services.h"

#include <algorithm>
#include <vector>

namespace framework {

namespace {

std::vector<TQuery*>& sharedDatasets()
{
    static std::vector<TQuery*> datasets;
    return datasets;
}

bool isShared(const db::Connection& connection)
{
    return db::Connection::byAlias(QStringLiteral("Data_Base")) == &connection;
}

db::ConnectionSource sourceFor(db::Connection& connection)
{
    if (isShared(connection)) return []() -> db::Connection& { return dataBase(); };
    return [c = &connection]() -> db::Connection& { return *c; };
}

} // namespace

TQuery::TQuery(db::Connection& connection, QObject* owner, const QString& name)
    : QObject(owner), db::Dataset(sourceFor(connection)), m_shared(isShared(connection))
{
    setObjectName(name);
    if (m_shared) sharedDatasets().push_back(this);
}

TQuery::~TQuery()
{
    if (m_shared) std::erase(sharedDatasets(), this);
}

void closeSharedDatasets()
{
    // A copy: closing tells the screens, which may create or drop datasets meanwhile.
    const std::vector<TQuery*> datasets = sharedDatasets();
    for (TQuery* d : datasets)
        if (std::find(sharedDatasets().begin(), sharedDatasets().end(), d) != sharedDatasets().end()) d->close();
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
