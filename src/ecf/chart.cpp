#include "chart.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <algorithm>

namespace ecf {

void Chart::read(db::Connection& c, qint64 company)
{
    m_accounts.clear();
    m_index.clear();
    m_mappings.clear();
    m_referential.clear();

    db::Query q(c, QStringList{
        "SELECT C.CODIGO_CONTA_CONTABIL, C.CLASSIFICACAO, C.DESCRICAO, C.GRUPO_CONTAS, C.ATIVA, C.DATA_CRIACAO,",
        "       P.CODIGO_CONTA_CONTABIL, P.CLASSIFICACAO,",
        "       CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F",
        "                          WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL) THEN 1 ELSE 0 END,",
        "       C.BALANCO_PATRIMONIAL",
        "  FROM KORVO_FIS.CONTA_CONTABIL C",
        "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL P ON P.CODIGO_CONTA_CONTABIL = C.SEQUENCIAL_PAI",
        " WHERE C.CODIGO_EMPRESA = :empresa"});
    q.bind("empresa", company);
    q.open();
    while (q.next()) {
        Account a;
        a.key = q.integer(0);
        a.classificacao = q.text(1);
        a.descricao = q.text(2);
        a.grupo = int(q.integer(3));
        a.ativa = q.integer(4) == 1;
        a.criacao = q.date(5);
        a.parentExists = !q.isNull(6);
        a.parentClassificacao = q.text(7);
        a.possuiFilhos = q.integer(8) != 0;
        a.nivel = hostdb::nivel(a.classificacao);
        a.balancoPatrimonial = !q.isNull(9) && q.integer(9) == 1;
        m_accounts.push_back(std::move(a));
    }
    std::stable_sort(m_accounts.begin(), m_accounts.end(), [](const Account& a, const Account& b) {
        return a.classificacao < b.classificacao;
    });
    std::vector<sped::SubtreeSums::Account> keys;
    keys.reserve(m_accounts.size());
    for (std::size_t i = 0; i < m_accounts.size(); ++i) {
        m_index.emplace(m_accounts[i].key, i);
        keys.push_back({m_accounts[i].key, m_accounts[i].classificacao});
    }
    m_subtrees.emplace(std::move(keys));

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

const Account* Chart::account(qint64 key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_accounts[it->second];
}

std::vector<const Mapping*> Chart::mappings(qint64 account) const
{
    std::vector<const Mapping*> out;
    for (const Mapping& m : hostdb::mappingsOf(m_mappings, account)) out.push_back(&m);
    return out;
}

const ReferentialAccount* Chart::referential(qint64 id) const
{
    const auto it = m_referential.find(id);
    return it == m_referential.end() ? nullptr : &it->second;
}

std::optional<qint64> Chart::planoReferencial(qint64 account, const QDate& date) const
{
    return hostdb::referentialAt(hostdb::mappingsOf(m_mappings, account), date);
}

} // namespace ecf
