// Block L: per period, the balance sheet in referential accounts (L100), the stock
// valuation (L200), the cost composition (L210) and the income statement in referential
// accounts (L300).
#include "run_p.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "taxbooks/books.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>

namespace ecf {

using db::Decimal;

namespace {
bool isBalanceSheetCode(const QString& code)
{
    const QString c = code.trimmed();
    return c.startsWith(u'1') || c.startsWith(u'2');
}
} // namespace

std::vector<Run::L100Line> Run::l100Lines(const Period& linePeriod) const
{
    // Each active account mapped now to a referential account contributes the amounts of
    // its active subtree to that referential account (or, in the oldest layouts, has a
    // line of its own for it).
    const Period& p = m_layout.l100ForClosing ? m_closingPeriod : linePeriod;
    const auto figures = m_balances.figures(p);
    const auto counts = [this](qint64 key) {
        const Account* a = m_chart->byKey(key);
        return a && a->active;
    };
    const auto sums = m_chart->subtrees().sums(figures, counts);
    const auto& accounts = m_chart->accounts();
    std::map<std::tuple<QString, QString, QString>, AccountFigures> byCode;
    std::vector<L100Line> out;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        if (!a.active || (m_layout.l100BalanceSheetOnly && !a.balanceSheet)) continue;
        const auto mappings = m_referentials.mappings(a.key);
        for (const Mapping* m : mappings) {
            if (!m->inForce()) continue;
            const ReferentialAccount* r = m_referentials.referential(m->referential);
            if (!r) continue;
            if (m_layout.l100PerAccount) out.push_back({r->codigo, r->descricao, r->tipo, sums[i]});
            else byCode[{r->codigo, r->descricao, r->tipo}] += sums[i];
        }
        // Without the filter on TIPO, an account never mapped whose classification is a
        // referential code stands for that code as a synthetic line.
        if (!m_layout.l100AnalyticOnly && mappings.empty()) {
            const auto codes = m_codesOfUnmapped.find(a.classification);
            if (codes != m_codesOfUnmapped.end())
                for (const auto& [codigo, descricao] : codes->second)
                    out.push_back({codigo, descricao, QStringLiteral("S"), sums[i]});
        }
    }
    for (const auto& [key, f] : byCode) {
        const auto& [codigo, descricao, tipo] = key;
        out.push_back({codigo, descricao, tipo, f});
    }
    // L100 is the balance sheet: only the referential accounts of assets (1) and of
    // liabilities and equity (2); result accounts (3) belong to the income statement
    // (L300), and the balance-sheet table of the ECF program has none.
    std::erase_if(out, [this](const L100Line& l) {
        return (m_layout.l100AnalyticOnly && l.tipo != u"A") || !l.figures.anyNonZero() || !isBalanceSheetCode(l.codigo);
    });
    std::stable_sort(out.begin(), out.end(), [](const L100Line& x, const L100Line& y) { return x.codigo < y.codigo; });
    // The same line reached twice (a code of both kinds) is written once.
    const auto same = [](const L100Line& x, const L100Line& y) {
        return x.codigo == y.codigo && x.descricao == y.descricao && x.tipo == y.tipo
               && x.figures.opening() == y.figures.opening() && x.figures.debit == y.figures.debit
               && x.figures.credit == y.figures.credit;
    };
    std::vector<L100Line> unique;
    for (L100Line& l : out) {
        bool seen = false;
        for (auto it = unique.rbegin(); it != unique.rend() && it->codigo == l.codigo && !seen; ++it) seen = same(*it, l);
        if (!seen) unique.push_back(std::move(l));
    }
    return unique;
}

void Run::writeL210(const Period& p)
{
    db::Query q(m_c, QStringList{
        "SELECT A.ID_APURACAO_L210, T.CODIGO_LANCAMENTO, T.DESCRICAO_LANCAMENTO, A.VALOR",
        "  FROM KORVO_FIS.APURACAO_L210 A",
        "  JOIN KORVO_FIS.TIPO_LANCAMENTO_L210 T ON T.ID_TIPO_LANCAMENTO_L210 = A.ID_TIPO_LANCAMENTO_L210",
        " WHERE A.ID_APURACAO_CONTABIL = :id",
        "   AND (A.DATA_INICIAL = :ini OR A.DATA_INICIAL = :iniLivro)",
        "   AND A.DATA_FINAL = :fin",
        "   AND A.VALOR > 0"});
    // The books keep calendar quarters: a period starting inside a quarter carries the
    // rows of that quarter (taxbooks::rowsStartFor).
    q.bind("id", m_closing.id()).bind("ini", p.ini).bind("fin", p.fin);
    q.bind("iniLivro", taxbooks::rowsStartFor({p.ini, p.fin}));
    q.open();
    struct L210 { qint64 id; QString code; QString description; Decimal value; std::optional<Decimal> number; };
    std::vector<L210> rows;
    while (q.next())
        rows.push_back({q.integer(0), q.text(1), q.text(2), q.decimal(3), hostdb::safeToNumber(q.text(1))});
    // Ascending by the code as a number; codes that are no number last.
    std::stable_sort(rows.begin(), rows.end(), [](const L210& a, const L210& b) {
        if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
        if (a.number && *a.number != *b.number) return *a.number < *b.number;
        return a.code != b.code ? a.code < b.code : a.id < b.id;
    });
    for (const L210& r : rows)
        line({QStringLiteral("L210"), r.code, r.description, r.value, fim()},
             periodRecord(p) + QStringLiteral(", linha %1 do L210").arg(r.code.trimmed()));
}

void Run::writeL300(const Period& p)
{
    if (m_layout.l300 != L300Days::LPeriod) {
        writeL300OfOneDay(p);
        return;
    }
    // Result accounts closed (ORIGEM 9) in the period give the first characters of the
    // classifications whose referential codes the income statement lists; so do, where
    // every period has its income statement, the result accounts with items in the
    // period (a month of estimates has no closing entry).
    QSet<QChar> firstChars;
    const auto addFirstChar = [&](qint64 key) {
        const Account* a = m_chart->byKey(key);
        if (a && a->active && a->group == 4 && !a->classification.isEmpty()) firstChars.insert(a->classification.front());
    };
    for (qint64 key : m_results.closingAccounts(p)) addFirstChar(key);
    if (m_layout.mappingEveryPeriod)
        for (const ResultItems::Group& g : m_results.groups(p)) addFirstChar(g.account);
    if (firstChars.isEmpty()) return;

    // Distinct (code, description, type, has children) of the candidate accounts'
    // mappings valid for the whole period; each counts the code's movement once.
    std::set<std::tuple<QString, QString, QString, bool>> combinations;
    for (const Account& f : m_chart->accounts()) {
        if (!f.active || f.classification.isEmpty() || !firstChars.contains(f.classification.front())) continue;
        for (const Mapping* m : m_referentials.mappings(f.key)) {
            const ReferentialAccount* r = m_referentials.referential(m->referential);
            if (!r || !r->validFrom.isValid() || r->validFrom > p.ini) continue;
            if (r->validTo.isValid() && p.fin > r->validTo) continue;
            const QString code = r->codigo.trimmed();
            if (!code.isEmpty()) combinations.insert({code, r->descricao, r->tipo, f.hasChildren});
        }
    }
    std::map<std::tuple<QString, QString, QString>, Decimal> values;
    for (const auto& [code, descricao, tipo, filhos] : combinations)
        values[{code, descricao, tipo}] += m_results.movement(code, p);
    writeL300Lines(p, values);
}

void Run::writeL300OfOneDay(const Period& p)
{
    // The income statement of one day: the day of the year-end closing of the closing
    // period, or the L030 line's last day; the referential account each candidate maps
    // to at the closing's start, valid for the whole closing.
    QDate day = p.fin;
    if (m_layout.l300 == L300Days::ClosingEntry) {
        const auto yearEnd = closingEntry(m_closingPeriod);
        if (!yearEnd) return;
        day = yearEnd->base;
    }
    QSet<QChar> firstChars;
    for (qint64 key : closingEntryAccounts(day)) {
        const Account* a = m_chart->byKey(key);
        if (a && a->active && a->group == 4 && !a->classification.isEmpty()) firstChars.insert(a->classification.front());
    }
    if (firstChars.isEmpty()) return;

    const Period& closing = m_closingPeriod;
    std::set<std::tuple<QString, QString, QString, bool>> combinations;
    for (const Account& f : m_chart->accounts()) {
        if (!f.active || f.classification.isEmpty() || !firstChars.contains(f.classification.front())) continue;
        const auto id = m_referentials.planoReferencial(f.key, closing.ini);
        const ReferentialAccount* r = id ? m_referentials.referential(*id) : nullptr;
        if (!r || !r->validFrom.isValid() || r->validFrom > closing.ini) continue;
        if (r->validTo.isValid() && closing.fin > r->validTo) continue;
        const QString code = r->codigo.trimmed();
        if (!code.isEmpty()) combinations.insert({code, r->descricao, r->tipo, f.hasChildren});
    }
    const DayItems& items = dayItems(day);
    std::map<std::tuple<QString, QString, QString>, Decimal> values;
    for (const auto& [code, descricao, tipo, filhos] : combinations) values[{code, descricao, tipo}] += items.movement(code);
    writeL300Lines(p, values);
}

void Run::writeL300Lines(const Period& p, const std::map<std::tuple<QString, QString, QString>, Decimal>& values)
{
    for (const auto& [key, value] : values) {
        const auto& [code, descricao, tipo] = key;
        if (value.isZero()) continue;
        line({QStringLiteral("L300"), code, descricao, tipo, QString::number(hostdb::nivel(code)), QStringLiteral("04"),
              Null, value.abs(), indicator(value), fim()},
             periodRecord(p) + QStringLiteral(", conta referencial %1").arg(code));
    }
}

void Run::blockL()
{
    stage(QStringLiteral("Bloco L"));
    openBlock("L001");

    const bool l210 = m_layout.hasL210 && (m_flags.formaTribPer == u"R" || m_flags.formaTribPer == u"E");
    for (const Period& p : m_lPeriods) {
        stage(QStringLiteral("Bloco L, período %1").arg(p.perApur));
        line({QStringLiteral("L030"), p.ini, p.fin, p.perApur, fim()}, periodRecord(p));
        for (const L100Line& l : l100Lines(p)) {
            const AccountFigures& f = l.figures;
            lineByName("L100", [&](QByteArrayView field) -> Value {
                if (field == "CODIGO") return l.codigo;
                if (field == "DESCRICAO") return l.descricao;
                if (field == "TIPO") return l.tipo;
                if (field == "NIVEL") return QString::number(hostdb::nivel(l.codigo));
                if (field == "COD_NAT" || field == "COD_CTA_SUP") return Null;
                if (field == "VAL_CTA_REF_INI") return f.opening().abs();
                if (field == "IND_VAL_CTA_REF_INI") return indicator(f.opening());
                if (field == "VAL_CTA_REF_DEB") return f.debit.abs();
                if (field == "VAL_CTA_REF_CRED") return f.credit.abs();
                if (field == "VAL_CTA_REF_FIN") return f.closing().abs();
                if (field == "IND_VAL_CTA_REF_FIN") return indicator(f.closing());
                unknownField("L100", field);
            }, periodRecord(p) + QStringLiteral(", conta referencial %1").arg(l.codigo.trimmed()));
        }
        line({QStringLiteral("L200"), number("ECF_IND_AVAL_ESTOQ"), fim()}, periodRecord(p));
        if (l210 && (!m_flags.annual() || p.perApur == u"A12")) writeL210(p);
        writeL300(p);
    }
    closeBlock("L990");
}

} // namespace ecf
