// Blocks J (chart of accounts, referential mapping, cost centres) and K (balances per
// period in the company's accounts and in referential accounts).
#include "run_p.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <algorithm>
#include <map>

namespace ecf {

using db::Decimal;

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString accountRecord(const Account& a) { return QStringLiteral("conta %1").arg(a.classification.trimmed()); }

} // namespace

// --- Block J -----------------------------------------------------------------------------

void Run::blockJ()
{
    stage(QStringLiteral("Bloco J"));
    const QDate start = m_flags.start;
    const QDate end = m_flags.end;

    // Accounts with figures in the closing period: the four amounts of the
    // account-balance rule summed over every account of the subtree, active or not.
    std::vector<const Account*> j050;
    if (m_flags.bookkeeping()) {
        const auto figures = m_balances.figures(m_closingPeriod);
        const auto sums = m_chart->subtrees().sums(figures);
        const auto& accounts = m_chart->accounts();
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const Account& a = accounts[i];
            if (a.active && sums[i].anyNonZero() && a.passesHierarchy()) j050.push_back(&a);
        }
    }
    openBlock("J001");

    for (const Account* a : j050) {
        const QDate dtAlt = (!a->created.isValid() || a->created > end) ? start : a->created;
        const QString indCta = a->hasChildren ? QStringLiteral("S") : QStringLiteral("A");
        line({QStringLiteral("J050"), dtAlt, twoDigits(a->group), indCta, QString::number(a->level), a->classification,
              a->parentClassification, a->description, fim()},
             accountRecord(*a));
        if (indCta != u"A") continue;
        const auto id = m_referentials.planoReferencial(a->key, start);
        const ReferentialAccount* p = id ? m_referentials.referential(*id) : nullptr;
        if (!p || p->tipo.trimmed() != u"A" || !p->validFrom.isValid() || p->validFrom > start) continue;
        const QDate validTo = p->validTo.isValid() ? p->validTo : end;
        if (validTo < start || validTo > end) continue;
        line({QStringLiteral("J051"), Null, p->codigo, fim()}, accountRecord(*a));
    }

    if (m_flags.bookkeeping()) {
        db::Query q(m_c, QStringList{
            "SELECT O.CODIGO_OBJETO_CUSTO, O.DATA_CRIACAO, O.DESCRICAO",
            "  FROM KORVO_GER.OBJETO_CUSTO O",
            " WHERE O.DATA_CRIACAO IS NOT NULL",
            "   AND O.DATA_CRIACAO < :limite",
            " ORDER BY O.CODIGO_OBJETO_CUSTO"});
        q.bind("limite", QDate(start.year() + 1, 1, 1));
        q.open();
        while (q.next())
            line({QStringLiteral("J100"), q.date(1), q.text(0), q.text(2), fim()},
                 QStringLiteral("objeto de custo %1").arg(q.text(0)));
    }
    closeBlock("J990");
}

// --- Block K -----------------------------------------------------------------------------

std::vector<Run::K155Line> Run::k155Lines(const Period& p) const
{
    const auto figures = m_balances.figures(p);
    const auto counts = [this](qint64 key) {
        const Account* a = m_chart->byKey(key);
        return a && a->active && a->group <= 3;
    };
    const auto sums = m_chart->subtrees().sums(figures, counts);
    const auto& accounts = m_chart->accounts();
    std::vector<K155Line> out;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        const AccountFigures& f = sums[i];
        if (!a.active || !f.anyNonZero() || !a.passesHierarchy() || a.hasChildren) continue;
        if ((f.opening().abs() + f.debit.abs() + f.credit.abs()).isZero()) continue;
        out.push_back({&a, f});
    }
    return out;
}

std::optional<Run::ClosingEntry> Run::closingEntry(const Period& p)
{
    // The year-end closing of the company registered in the period (or, in the layouts
    // that read it once, in the closing period), not cancelled; the first in the order
    // of the fiscal years.
    const Period& range = m_layout.closingEntryOncePerRun ? m_closingPeriod : p;
    const auto key = std::make_pair(range.ini, range.fin);
    const auto known = m_closingEntries.find(key);
    if (known != m_closingEntries.end()) return known->second;
    db::Query q(m_c, QStringList{
        "SELECT E.DATA_BASE, C.DATA_FINAL",
        "  FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E",
        "  JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO",
        " WHERE C.CODIGO_EMPRESA = :empresa",
        "   AND E.DATA_BASE >= :ini",
        "   AND E.DATA_BASE < :depois",
        "   AND E.DATA_CANCELAMENTO IS NULL",
        " ORDER BY C.DATA_INICIO, C.DATA_FINAL, E.DATA_BASE"});
    q.bind("empresa", m_closing.company()).bind("ini", range.ini).bind("depois", range.fin.addDays(1));
    q.open();
    std::optional<ClosingEntry> found;
    if (q.next()) found = ClosingEntry{q.date(0), q.date(1)};
    m_closingEntries.emplace(key, found);
    return found;
}

Decimal Run::DayItems::movement(const QString& code) const
{
    Decimal sum;
    if (code.isEmpty()) return sum;
    auto it = std::lower_bound(byReference.begin(), byReference.end(), code,
                               [](const auto& entry, const QString& c) { return entry.first < c; });
    for (; it != byReference.end() && it->first.startsWith(code); ++it) sum += it->second;
    return sum;
}

const Run::DayItems& Run::dayItems(const QDate& date)
{
    const auto known = m_dayItems.find(date);
    if (known != m_dayItems.end()) return known->second;
    DayItems& items = m_dayItems[date];
    const db::Engine e = m_c.engine();
    db::Query q(m_c, QStringList{
        "SELECT V.CODIGO_CONTA_CONTABIL, V.CONTA_REFERENCIAL,",
        "       " + amountSum(e, "CASE WHEN V.TIPO = 'D' THEN V.VALOR_ITEM ELSE 0 END") + ",",
        "       " + amountSum(e, "CASE WHEN V.TIPO = 'C' THEN V.VALOR_ITEM ELSE 0 END"),
        "  FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        " WHERE V.CODIGO_EMPRESA = :empresa",
        "   AND V.DATA = :data",
        "   AND V.ORIGEM <> 9",
        " GROUP BY V.CODIGO_CONTA_CONTABIL, V.CONTA_REFERENCIAL"});
    q.bind("empresa", m_closing.company()).bind("data", date);
    q.open();
    std::map<QString, Decimal> byReference;
    while (q.next()) {
        const Decimal movement = readSum(q, 2, e) - readSum(q, 3, e);
        items.byAccount[q.integer(0)] += movement;
        if (!q.isNull(1)) byReference[q.text(1)] += movement;
    }
    items.byReference.assign(byReference.begin(), byReference.end());
    return items;
}

Decimal Run::k356OpeningPlusDay(const Period& p, const Account& a, const QDate& closingDay)
{
    // The balance before the period's last day of the account's active subtree, plus the
    // account's own movement on the day of the closing entries.
    auto it = m_balancesBeforeEnd.find(p.fin);
    if (it == m_balancesBeforeEnd.end()) {
        const auto figures = m_balances.figures(Period{QString(), p.fin, p.fin});
        const auto active = [this](qint64 key) {
            const Account* x = m_chart->byKey(key);
            return x && x->active;
        };
        it = m_balancesBeforeEnd.emplace(p.fin, m_chart->subtrees().sums(figures, active)).first;
    }
    const std::size_t index = std::size_t(&a - m_chart->accounts().data());
    const auto& day = dayItems(closingDay).byAccount;
    const auto own = day.find(a.key);
    return it->second[index].opening() + (own == day.end() ? Decimal() : own->second);
}

const std::set<qint64>& Run::closingEntryAccounts(const QDate& date)
{
    auto it = m_closingEntryAccounts.find(date);
    if (it != m_closingEntryAccounts.end()) return it->second;
    std::set<qint64>& accounts = m_closingEntryAccounts[date];
    db::Query q(m_c, QStringList{
        "SELECT DISTINCT V.CODIGO_CONTA_CONTABIL",
        "  FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        " WHERE V.CODIGO_EMPRESA = :empresa",
        "   AND V.ORIGEM = 9",
        "   AND V.DATA = :data"});
    q.bind("empresa", m_closing.company()).bind("data", date);
    q.open();
    while (q.next()) accounts.insert(q.integer(0));
    return accounts;
}

void Run::blockK()
{
    stage(QStringLiteral("Bloco K"));
    openBlock("K001");

    for (const Period& p : m_kPeriods) {
        stage(QStringLiteral("Bloco K, período %1").arg(p.perApur));
        const std::optional<ClosingEntry> yearEnd = closingEntry(p);
        line({QStringLiteral("K030"), p.ini, p.fin, p.perApur, fim()}, periodRecord(p));

        const auto own = m_balances.figures(p);
        for (const K155Line& k : k155Lines(p)) {
            const Account& a = *k.account;
            const AccountFigures& f = k.figures;
            const QString record = periodRecord(p) + QStringLiteral(", ") + accountRecord(a);
            line({QStringLiteral("K155"), a.classification, Null, f.opening().abs(), indicator(f.opening()), f.debit,
                  f.credit, f.closing().abs(), indicator(f.closing()), fim(), a.key},
                 record);

            // The account's own daily totals of the period, once per referential code it
            // is mapped to now (a code reached through two mappings counts them twice).
            // The mapping must carry the balance of the K155 line, so an account with a
            // balance and no movement in the period has its K156 too (the older layouts
            // left it out).
            const auto mine = own.find(a.key);
            if (mine == own.end() || (mine->second.rows == 0 && !m_layout.mappingEveryPeriod)) continue;
            std::map<QString, int> codes;
            for (const Mapping* m : m_referentials.mappings(a.key)) {
                if (!m->inForce()) continue;
                if (const ReferentialAccount* r = m_referentials.referential(m->referential)) ++codes[r->codigo];
            }
            for (const auto& [code, times] : codes) {
                const AccountFigures& g = mine->second;
                Decimal debit, credit;
                for (int i = 0; i < times; ++i) {
                    debit += g.debit;
                    credit += g.credit;
                }
                const Decimal opening = g.opening();
                const Decimal closing = opening + debit - credit;
                lineByName("K156", [&](QByteArrayView f) -> Value {
                    if (f == "COD_CTA_REF") return code;
                    if (f == "VL_SLD_INI") return opening.abs();
                    if (f == "IND_VL_SLD_INI") return indicator(opening);
                    if (f == "VL_DEB") return debit.abs();
                    if (f == "VL_CRED") return credit.abs();
                    if (f == "VL_SLD_FIN") return closing.abs();
                    if (f == "IND_VL_SLD_FIN") return indicator(closing);
                    unknownField("K156", f);
                }, record);
            }
        }

        for (const ResultItems::Group& g : m_results.groups(p)) {
            const Decimal movement = g.movement();
            const QString record = periodRecord(p) + QStringLiteral(", conta %1").arg(g.classificacao.trimmed());
            line({QStringLiteral("K355"), g.classificacao, Null, movement.abs(), indicator(movement), fim(), g.debit,
                  g.credit, g.account},
                 record);

            // The referential account of the result account: under every K355 line, the
            // result before the closing of any period (a month of estimates included); the
            // older layouts wrote it only for an account that took part in the year-end
            // closing of the period.
            const Account* a = m_chart->byKey(g.account);
            if (!a || !a->active || a->group != 4) continue;
            if (!m_layout.mappingEveryPeriod
                && (!yearEnd || !closingEntryAccounts(yearEnd->fiscalYearEnd).count(a->key)))
                continue;
            const auto id = m_referentials.planoReferencial(a->key, p.ini);
            const ReferentialAccount* r = id ? m_referentials.referential(*id) : nullptr;
            if (!r || !r->validFrom.isValid() || r->validFrom > p.ini) continue;
            if (p.fin > (r->validTo.isValid() ? r->validTo : m_today)) continue;
            if (!(hostdb::nivel(r->codigo) == 1 || a->hasParent)) continue;
            const Decimal amount = m_layout.k356OpeningPlusDay && yearEnd
                                       ? k356OpeningPlusDay(p, *a, yearEnd->fiscalYearEnd) : movement;
            line({QStringLiteral("K356"), r->codigo, amount.abs(), indicator(amount), fim()}, record);
        }
    }

    // Justification of the differences between this file and the ECD: every K155 and
    // K355 line again, period by period, first all K915 lines, then all K935 lines.
    const QString justificativa = m_closing.text("ECF_JUSTITICATIVA_DIFERENCA");
    if (m_layout.hasK915K935 && !justificativa.trimmed().isEmpty()) {
        for (const Period& p : m_kPeriods)
            for (const K155Line& k : k155Lines(p)) {
                const AccountFigures& f = k.figures;
                line({QStringLiteral("K915"), p.perApur, k.account->classification, Null,
                      QStringLiteral("REGRA_COMPATIBILIDADE_K155_E155"), Null, Null, Null, Null, Null, Null,
                      f.opening().abs(), indicator(f.opening()), f.debit, f.credit, f.closing().abs(),
                      indicator(f.closing()), justificativa, fim()},
                     periodRecord(p) + QStringLiteral(", ") + accountRecord(*k.account));
            }
        for (const Period& p : m_kPeriods)
            for (const ResultItems::Group& g : m_results.groups(p)) {
                const Decimal movement = g.movement();
                line({QStringLiteral("K935"), p.perApur, g.classificacao, Null,
                      QStringLiteral("REGRA_COMPATIBILIDADE_K355_E355"), Null, Null, movement.abs(),
                      indicator(movement), justificativa, fim()},
                     periodRecord(p) + QStringLiteral(", conta %1").arg(g.classificacao.trimmed()));
            }
    }
    closeBlock("K990");
}

} // namespace ecf
