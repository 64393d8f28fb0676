#include "referentialchart.h"

#include "db/query.h"

namespace ecf {

void ReferentialChart::read(db::Connection& c, qint64 company)
{
    m_referential.clear();
    m_mappings = hostdb::readReferentialMappings(c, company);

    db::Query p(c, QStringList{
        "SELECT P.ID_PLANO_CONTAS_REFERENCIAL, P.CODIGO, P.DESCRICAO, P.TIPO, P.DATA_INICIO_VALIDADE, P.DATA_FIM_VALIDADE",
        "  FROM KORVO_FIS.PLANO_CONTAS_REFERENCIAL P",
        " WHERE P.ID_PLANO_CONTAS_REFERENCIAL IN (",
        "       SELECT R.ID_PLANO_CONTAS_REFERENCIAL",
        "         FROM KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R",
        "         JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = R.CODIGO_CONTA_CONTABIL",
        "        WHERE C.CODIGO_EMPRESA = :empresa)"});
    p.bind("empresa", company);
    p.open();
    while (p.next()) {
        ReferentialAccount r{p.integer(0), p.text(1), p.text(2), p.text(3), p.date(4), p.date(5)};
        m_referential.emplace(r.id, std::move(r));
    }
}

std::vector<const Mapping*> ReferentialChart::mappings(qint64 account) const
{
    std::vector<const Mapping*> out;
    for (const Mapping& m : hostdb::mappingsOf(m_mappings, account)) out.push_back(&m);
    return out;
}

const ReferentialAccount* ReferentialChart::referential(qint64 id) const
{
    const auto it = m_referential.find(id);
    return it == m_referential.end() ? nullptr : &it->second;
}

std::optional<qint64> ReferentialChart::planoReferencial(qint64 account, const QDate& date) const
{
    return hostdb::referentialAt(hostdb::mappingsOf(m_mappings, account), date);
}

} // namespace ecf
