#include "chart.h"

#include "db/query.h"
#include "hostdb/referential.h"
#include "hostdb/routines.h"

#include <algorithm>
#include <map>

namespace ecd {

namespace {

std::vector<sped::SubtreeSums::Account> subtreeInput(const std::vector<Account>& accounts)
{
    std::vector<sped::SubtreeSums::Account> v;
    v.reserve(accounts.size());
    for (const Account& a : accounts) v.push_back({a.key, a.classification});
    return v;
}

} // namespace

CompanyChart::CompanyChart(qint64 company, std::vector<Account> accounts)
    : m_company(company)
    , m_accounts(std::move(accounts))
    , m_sums(subtreeInput(m_accounts))
{
    std::stable_sort(m_accounts.begin(), m_accounts.end(),
                     [](const Account& a, const Account& b) { return a.classification < b.classification; });
    for (std::size_t i = 0; i < m_accounts.size(); ++i) {
        m_byKey.emplace(m_accounts[i].key, i);
        m_byCode.emplace(m_accounts[i].code, i);
    }
    m_position.resize(m_sums.size());
    for (std::size_t i = 0; i < m_sums.size(); ++i) m_position[i] = m_byKey.at(m_sums.at(i).key);
}

const Account* CompanyChart::byKey(qint64 key) const
{
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? nullptr : &m_accounts[it->second];
}

const Account* CompanyChart::byCode(const QString& code) const
{
    const auto it = m_byCode.find(code);
    return it == m_byCode.end() ? nullptr : &m_accounts[it->second];
}

std::size_t CompanyChart::indexOf(qint64 key) const
{
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? npos : it->second;
}

std::vector<sped::Movement> CompanyChart::subtree(const sped::AccountMovements& leaf, bool activeOnly) const
{
    return subtreeOf<sped::Movement>(leaf, activeOnly);
}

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

std::vector<std::unique_ptr<CompanyChart>> loadCharts(db::Connection& c, const QList<qint64>& companies)
{
    std::vector<std::unique_ptr<CompanyChart>> charts;
    if (companies.isEmpty()) return charts;
    QStringList names;
    for (int i = 0; i < companies.size(); ++i) names << QStringLiteral(":e%1").arg(i);
    db::Query q(c, QStringList{
        "SELECT C.CODIGO_CONTA_CONTABIL, C.CODIGO_EMPRESA, C.CONTA, C.CLASSIFICACAO, C.DESCRICAO,",
        "       P.CLASSIFICACAO AS CLASSIFICACAO_PAI, C.GRUPO_CONTAS, C.TIPO_CLASSIFICACAO, C.ORIGEM_ANALITICA,",
        "       C.ATIVA, C.DATA_CRIACAO,",
        "       CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F",
        "                          WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL) THEN 1 ELSE 0 END AS POSSUI_FILHOS,",
        "       C.BALANCO_PATRIMONIAL",
        "  FROM KORVO_FIS.CONTA_CONTABIL C",
        "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL P ON P.CODIGO_CONTA_CONTABIL = C.SEQUENCIAL_PAI",
        " WHERE C.CODIGO_EMPRESA IN (" + names.join(QStringLiteral(", ")) + ")"});
    for (int i = 0; i < companies.size(); ++i) q.bind(QStringLiteral("e%1").arg(i), companies[i]);
    q.open();
    std::map<qint64, std::vector<Account>> byCompany;
    for (qint64 e : companies) byCompany[e];
    while (q.next()) {
        Account a;
        a.key = q.integer(0);
        a.company = q.integer(1);
        a.number = q.integer(2);
        a.classification = q.text(3);
        a.code = a.classification.trimmed();
        a.description = q.text(4);
        if (!q.isNull(5)) a.parentCode = q.text(5).trimmed();
        if (!q.isNull(5) && a.parentCode.isNull()) a.parentCode = QLatin1String("");
        a.group = int(q.integer(6));
        a.resultType = q.text(7);
        a.analyticOrigin = q.text(8);
        a.active = q.integer(9) == 1;
        a.created = q.date(10);
        a.hasChildren = q.integer(11) == 1;
        a.balanceSheet = !q.isNull(12) && q.integer(12) == 1;
        a.level = hostdb::nivel(a.classification);
        byCompany[a.company].push_back(std::move(a));
    }
    for (auto& [company, accounts] : byCompany)
        charts.push_back(std::make_unique<CompanyChart>(company, std::move(accounts)));
    return charts;
}

} // namespace ecd
