#pragma once
// What a host database holds, read back from its rows: the companies that own
// closings and every closing with its period, state and layouts. The same shape as
// what the generator reports when it fills a database.
#include "generator.h"

namespace hostdb {

GeneratedSummary summarize(db::Connection& connection);

} // namespace hostdb
