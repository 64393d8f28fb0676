#include "chart.h"

#include "db/query.h"
#include "hostdb/referential.h"

namespace ecd {

std::unordered_map<qint64, qint64> referentialAccounts(db::Connection& c, qint64 company, QDate date)
{
    return hostdb::referentialsAt(hostdb::readReferentialMappings(c, company), date);
}

std::unordered_map<qint64, qint64> accountReferentialColumn(db::Connection& c, qint64 company)
{
    db::Query q(c, QStringList{"SELECT CODIGO_CONTA_CONTABIL, ID_PLANO_CONTAS_REFERENCIAL FROM KORVO_FIS.CONTA_CONTABIL",
                               " WHERE CODIGO_EMPRESA = :e AND ID_PLANO_CONTAS_REFERENCIAL IS NOT NULL"});
    q.bind("e", company).open();
    std::unordered_map<qint64, qint64> out;
    while (q.next()) out.emplace(q.integer(0), q.integer(1));
    return out;
}

} // namespace ecd
