// Block K: the consolidated statements of a consolidated closing (K001 to K990).
#include "run.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <map>

namespace ecd::detail {

using db::Decimal;
using db::Query;

void Run::blockK()
{
    if (m_progress) m_progress->stage(QStringLiteral("Consolidação (bloco K)"));
    Query companies(m_c, QStringList{
        "SELECT EC.CODIGO_EMPRESA, E.CGC, E.RAZAO_SOCIAL, " + sped::scaledSql(QStringLiteral("EC.PARTICIPACAO"), 4) + ",",
        "       " + sped::scaledSql(QStringLiteral("EC.PERCENTUAL_CONSOLIDACAO"), 4) + ",",
        "       EC.DATA_INICIAL, EC.DATA_FINAL, P.CODIGO_BACEN",
        "  FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA EC",
        "  JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = EC.CODIGO_EMPRESA",
        "  JOIN KORVO_FIS.PAIS P ON P.ID_PAIS = E.ID_PAIS",
        " WHERE EC.ID_APURACAO_CONTABIL = :id",
        " ORDER BY EC.ID_ECD_EMPRESA_CONSOLIDADA"});
    companies.bind("id", m_closing.id).open();
    struct K100 { qint64 code; QString cgc, name; Decimal share, consolidation; QDate from, to; qint64 country; };
    std::vector<K100> rows;
    while (companies.next())
        rows.push_back({companies.integer(0), companies.text(1), companies.text(2), sped::fromScaled(companies.integer(3), 4),
                        sped::fromScaled(companies.integer(4), 4), companies.date(5), companies.date(6), companies.integer(7)});
    companies.close();
    Query any(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id"});
    any.bind("id", m_closing.id);
    m_w->begin("K001").number(any.scalar().toLongLong() > 0 ? 0 : 1).end();

    m_w->begin("K030").date(m_closing.start).date(m_closing.end).end();
    for (const K100& r : rows) {
        const sped::Writer::Record record(*m_w, "empresa consolidada", r.code);
        m_w->begin("K100").text(QString::number(r.country).rightJustified(5, u'0')).number(r.code)
            .text(hostdb::soNumero(r.cgc).left(8)).text(r.name).fixed(r.share, 4).text("N").fixed(r.consolidation, 4)
            .date(r.from).date(r.to).end();
    }

    // K200 / K210: the accounts of the consolidated chart and their mapping.
    for (const Account* a : k200Selection()) {
        const sped::Writer::Record record(*m_w, "conta", a->code);
        m_w->begin("K200").text(QString::number(a->group).rightJustified(2, u'0')).text(a->hasChildren ? "S" : "A")
            .number(a->level).text(a->code).text(a->parentCode).text(a->description.trimmed()).end();
        std::vector<std::pair<qint64, QString>> mapped;
        for (const Mapping& m : m_mappings) {
            if (m.account != a->key) continue;
            const Chart* other = chartOf(m.company);
            const Account* target = other ? other->byKey(m.mapped) : nullptr;
            mapped.emplace_back(m.company, target ? target->code : QString());
        }
        std::stable_sort(mapped.begin(), mapped.end());
        for (const auto& [company, code] : mapped) m_w->begin("K210").number(company).text(code).end();
        if (!a->hasChildren) m_w->begin("K210").number(a->company).text(a->code).end();
    }

    // K300 / K310 / K315: aggregated, eliminated and consolidated balances. The
    // aggregated balance is the account's own (selected branches) plus that of every
    // account mapped onto it (branches of the consolidated companies), counted once
    // per eliminated-value type.
    const std::unordered_map<qint64, Decimal>& own = balancesAtEnd();
    std::unordered_map<qint64, Decimal> mappedBalances;
    if (!m_mappedCompanies.isEmpty())
        mappedBalances = sped::BalanceReader(m_c).balanceAt(m_mappedCompanies, m_closing.end, m_consBranches);
    auto balanceOf = [](const std::unordered_map<qint64, Decimal>& m, qint64 key) {
        const auto it = m.find(key);
        return it == m.end() ? Decimal() : it->second;
    };
    for (const Account& a : chart().accounts()) {
        if (!a.active || a.hasChildren || a.group < 1 || a.group > 4) continue;
        Decimal aggregated = balanceOf(own, a.key);
        for (const Mapping& m : m_mappings)
            if (m.account == a.key) aggregated += balanceOf(mappedBalances, m.mapped);
        std::vector<const EliminatedValue*> values;
        for (const EliminatedValue& v : m_eliminated)
            if (v.account == a.key) values.push_back(&v);
        QStringList types;
        for (const EliminatedValue* v : values)
            if (!types.contains(v->type)) types << v->type;
        if (types.isEmpty()) types << QStringLiteral("D");
        std::sort(types.begin(), types.end(), [](const QString& x, const QString& y) { return x > y; });  // D before C
        for (const QString& type : types) {
            Decimal eliminated;
            for (const EliminatedValue* v : values)
                if (v->type == type) eliminated += v->value;
            const Decimal consolidated = aggregated - (type == QLatin1String("C") ? -eliminated : eliminated);
            if (consolidated.round(2).isZero() && !m_counterparts.count(a.key)) continue;
            const sped::Writer::Record record(*m_w, "conta", a.code);
            m_w->begin("K300").text(a.code).fixed(aggregated.abs(), 2).text(aggregated.isNegative() ? "C" : "D")
                .fixed(eliminated, 2).text(type).fixed(consolidated.abs(), 2).text(consolidated.isNegative() ? "C" : "D")
                .end();
            for (const EliminatedValue* v : values) {
                if (v->type != type) continue;
                m_w->begin("K310").number(m_closing.company).fixed(v->value, 2).text(v->type).end();
                for (const EliminatedValue* w : values) {
                    if (w->type != type || w->participant != v->participant) continue;
                    const Account* counterpart = chart().byKey(w->counterpart);
                    m_w->begin("K315").number(w->participant).text(counterpart ? counterpart->code : QString())
                        .fixed(w->value, 2).text(w->type == QLatin1String("D") ? "C" : "D").end();
                }
            }
        }
    }
    m_w->closeBlock("K990");
}

} // namespace ecd::detail
