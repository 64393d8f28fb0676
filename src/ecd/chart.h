#pragma once
// The charts of accounts a book needs (sped::Chart, one per company of the closing and
// of its consolidation), and the referential accounts the company's accounts map to.
#include "sped/chart.h"

#include "db/connection.h"

#include <QDate>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ecd {

using sped::Account;
using sped::Chart;

// The referential account (ID_PLANO_CONTAS_REFERENCIAL) each account of the company
// maps to at the date (hostdb::referentialAt for all of them at once). Accounts without
// a mapping are absent.
std::unordered_map<qint64, qint64> referentialAccounts(db::Connection& c, qint64 company, QDate date);
// The referential account each account of the company names in its own column
// (CONTA_CONTABIL.ID_PLANO_CONTAS_REFERENCIAL), whatever the date. Accounts without one
// are absent.
std::unordered_map<qint64, qint64> accountReferentialColumn(db::Connection& c, qint64 company);

} // namespace ecd
