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

std::vector<Run::L100Line> Run::l100Lines(const Period& p) const
{
    // Each active account mapped now to a referential account contributes the amounts of
    // its active subtree to that referential account.
    const auto figures = m_balances.figures(p);
    const auto counts = [this](qint64 key) {
        const Account* a = m_chart.account(key);
        return a && a->ativa;
    };
    const auto sums = m_chart.subtrees().sums(figures, counts);
    const auto& accounts = m_chart.accounts();
    std::map<std::tuple<QString, QString, QString>, AccountFigures> byCode;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (!accounts[i].ativa) continue;
        for (const Mapping* m : m_chart.mappings(accounts[i].key)) {
            if (!m->anoFim.isEmpty()) continue;
            const ReferentialAccount* r = m_chart.referential(m->referential);
            if (r) byCode[{r->codigo, r->descricao, r->tipo}] += sums[i];
        }
    }
    std::vector<L100Line> out;
    for (const auto& [key, f] : byCode) {
        const auto& [codigo, descricao, tipo] = key;
        // L100 is the balance sheet: only the referential accounts of assets (1) and of
        // liabilities and equity (2); result accounts (3) belong to the income statement
        // (L300), and the balance-sheet table of the ECF program has none.
        if (tipo != u"A" || !f.anyNonZero() || !isBalanceSheetCode(codigo)) continue;
        out.push_back({codigo, descricao, tipo, f});
    }
    return out;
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
    // Result accounts closed (ORIGEM 9) in the period give the first characters of the
    // classifications whose referential codes the income statement lists.
    QSet<QChar> firstChars;
    for (qint64 key : m_results.closingAccounts(p)) {
        const Account* a = m_chart.account(key);
        if (a && a->ativa && a->grupo == 4 && !a->classificacao.isEmpty()) firstChars.insert(a->classificacao.front());
    }
    if (firstChars.isEmpty()) return;

    // Distinct (code, description, type, has children) of the candidate accounts'
    // mappings valid for the whole period; each counts the code's movement once.
    std::set<std::tuple<QString, QString, QString, bool>> combinations;
    for (const Account& f : m_chart.accounts()) {
        if (!f.ativa || f.classificacao.isEmpty() || !firstChars.contains(f.classificacao.front())) continue;
        for (const Mapping* m : m_chart.mappings(f.key)) {
            const ReferentialAccount* r = m_chart.referential(m->referential);
            if (!r || !r->validFrom.isValid() || r->validFrom > p.ini) continue;
            if (r->validTo.isValid() && p.fin > r->validTo) continue;
            const QString code = r->codigo.trimmed();
            if (!code.isEmpty()) combinations.insert({code, r->descricao, r->tipo, f.possuiFilhos});
        }
    }
    std::map<std::tuple<QString, QString, QString>, Decimal> values;
    for (const auto& [code, descricao, tipo, filhos] : combinations)
        values[{code, descricao, tipo}] += m_results.movement(code, p);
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
            line({QStringLiteral("L100"), l.codigo, l.descricao, l.tipo, QString::number(hostdb::nivel(l.codigo)), Null,
                  Null, f.opening().abs(), indicator(f.opening()), f.debit.abs(), f.credit.abs(), f.closing().abs(),
                  indicator(f.closing()), fim()},
                 periodRecord(p) + QStringLiteral(", conta referencial %1").arg(l.codigo.trimmed()));
        }
        line({QStringLiteral("L200"), number("ECF_IND_AVAL_ESTOQ"), fim()}, periodRecord(p));
        if (l210 && (!m_flags.annual() || p.perApur == u"A12")) writeL210(p);
        writeL300(p);
    }
    closeBlock("L990");
}

} // namespace ecf
