#include "referential.h"

#include "db/query.h"

#include <algorithm>
#include <tuple>

namespace hostdb {

namespace {

const char* const kSelect =
    "SELECT R.ID_CONTA_CONTABIL_REFERENCIAL, R.CODIGO_CONTA_CONTABIL, R.ID_PLANO_CONTAS_REFERENCIAL, R.ANO_FIM,"
    "       P.DATA_INICIO_VALIDADE, P.DATA_FIM_VALIDADE"
    "  FROM KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R"
    "  LEFT JOIN KORVO_FIS.PLANO_CONTAS_REFERENCIAL P ON P.ID_PLANO_CONTAS_REFERENCIAL = R.ID_PLANO_CONTAS_REFERENCIAL";

std::vector<ReferentialMapping> readMappings(db::Query& q)
{
    q.open();
    std::vector<ReferentialMapping> out;
    while (q.next()) {
        ReferentialMapping m;
        m.id = q.integer(0);
        m.account = q.integer(1);
        m.referential = q.integer(2);
        m.endYear = q.text(3).trimmed();
        m.validFrom = q.date(4);
        m.validTo = q.date(5);
        out.push_back(std::move(m));
    }
    std::sort(out.begin(), out.end(), [](const ReferentialMapping& a, const ReferentialMapping& b) {
        return std::tie(a.account, a.id) < std::tie(b.account, b.id);
    });
    return out;
}

} // namespace

std::vector<ReferentialMapping> readReferentialMappings(db::Connection& c, qint64 company)
{
    db::Query q(c, QStringList{
        kSelect,
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = R.CODIGO_CONTA_CONTABIL",
        " WHERE C.CODIGO_EMPRESA = :empresa"});
    q.bind("empresa", company);
    return readMappings(q);
}

std::vector<ReferentialMapping> readAccountMappings(db::Connection& c, qint64 account)
{
    db::Query q(c, QStringList{kSelect, " WHERE R.CODIGO_CONTA_CONTABIL = :conta"});
    q.bind("conta", account);
    return readMappings(q);
}

std::span<const ReferentialMapping> mappingsOf(std::span<const ReferentialMapping> sorted, qint64 account)
{
    const auto run = std::ranges::equal_range(sorted, account, {}, &ReferentialMapping::account);
    return {run.begin(), run.end()};
}

std::optional<qint64> referentialAt(std::span<const ReferentialMapping> ofOneAccount, const QDate& date)
{
    // Years are four-digit texts, so they compare as texts.
    const QString year = QString::number(date.year());
    auto rank = [&](const ReferentialMapping& m) {
        return std::make_tuple(m.referentialValidOn(date) ? 0 : 1, m.inForce() ? 1 : 0, m.endYear, -m.id);
    };
    const ReferentialMapping* best = nullptr;
    for (const ReferentialMapping& m : ofOneAccount) {
        if (!m.inForce() && m.endYear < year) continue;
        if (!best || rank(m) < rank(*best)) best = &m;
    }
    if (!best) return std::nullopt;
    return best->referential;
}

std::unordered_map<qint64, qint64> referentialsAt(std::span<const ReferentialMapping> sorted, const QDate& date)
{
    std::unordered_map<qint64, qint64> out;
    for (auto it = sorted.begin(); it != sorted.end();) {
        auto end = std::find_if(it, sorted.end(), [&](const ReferentialMapping& m) { return m.account != it->account; });
        if (const auto r = referentialAt({it, end}, date)) out.emplace(it->account, *r);
        it = end;
    }
    return out;
}

} // namespace hostdb
