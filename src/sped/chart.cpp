#include "chart.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <algorithm>
#include <map>

namespace sped {

namespace {

std::vector<Account> byClassification(std::vector<Account> accounts)
{
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const Account& a, const Account& b) { return a.classification < b.classification; });
    return accounts;
}

std::vector<SubtreeSums::Account> subtreeInput(const std::vector<Account>& accounts)
{
    std::vector<SubtreeSums::Account> v;
    v.reserve(accounts.size());
    for (const Account& a : accounts) v.push_back({a.key, a.classification});
    return v;
}

} // namespace

Chart::Chart(qint64 company, std::vector<Account> accounts)
    : m_company(company)
    , m_accounts(byClassification(std::move(accounts)))
    , m_sums(subtreeInput(m_accounts))
{
    for (std::size_t i = 0; i < m_accounts.size(); ++i) {
        m_byKey.emplace(m_accounts[i].key, i);
        m_byCode.emplace(m_accounts[i].code, i);
    }
}

const Account* Chart::byKey(qint64 key) const
{
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? nullptr : &m_accounts[it->second];
}

const Account* Chart::byCode(const QString& code) const
{
    const auto it = m_byCode.find(code);
    return it == m_byCode.end() ? nullptr : &m_accounts[it->second];
}

std::size_t Chart::indexOf(qint64 key) const
{
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? npos : it->second;
}

std::vector<std::unique_ptr<Chart>> readCharts(db::Connection& c, const QList<qint64>& companies)
{
    std::vector<std::unique_ptr<Chart>> charts;
    if (companies.isEmpty()) return charts;
    QStringList names;
    for (int i = 0; i < companies.size(); ++i) names << QStringLiteral(":e%1").arg(i);
    db::Query q(c, QStringList{
        "SELECT C.CODIGO_CONTA_CONTABIL, C.CODIGO_EMPRESA, C.CONTA, C.CLASSIFICACAO, C.DESCRICAO,",
        "       P.CODIGO_CONTA_CONTABIL, P.CLASSIFICACAO, C.GRUPO_CONTAS, C.TIPO_CLASSIFICACAO, C.ORIGEM_ANALITICA,",
        "       C.ATIVA, C.DATA_CRIACAO,",
        "       CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F",
        "                          WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL) THEN 1 ELSE 0 END,",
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
        a.hasParent = !q.isNull(5);
        if (a.hasParent) {
            a.parentClassification = q.text(6);
            // A blank classification trims to a null text; the parent still exists.
            a.parentCode = a.parentClassification.trimmed();
            if (a.parentCode.isNull()) a.parentCode = QLatin1String("");
        }
        a.group = int(q.integer(7));
        a.resultType = q.text(8);
        a.analyticOrigin = q.text(9);
        a.active = q.integer(10) == 1;
        a.created = q.date(11);
        a.hasChildren = q.integer(12) == 1;
        a.balanceSheet = !q.isNull(13) && q.integer(13) == 1;
        a.level = hostdb::nivel(a.classification);
        byCompany[a.company].push_back(std::move(a));
    }
    for (auto& [company, accounts] : byCompany) charts.push_back(std::make_unique<Chart>(company, std::move(accounts)));
    return charts;
}

} // namespace sped
