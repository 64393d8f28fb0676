#include "figures.h"

#include <algorithm>

namespace ecf {

using db::Decimal;

// --- Cuts ----------------------------------------------------------------------------

Cuts::Cuts(const std::vector<Period>& periods)
{
    for (const Period& p : periods) {
        m_cuts.push_back(p.ini);
        m_cuts.push_back(p.fin.addDays(1));
    }
    std::sort(m_cuts.begin(), m_cuts.end());
    m_cuts.erase(std::unique(m_cuts.begin(), m_cuts.end()), m_cuts.end());
}

int Cuts::index(QDate cut) const
{
    const auto it = std::lower_bound(m_cuts.begin(), m_cuts.end(), cut);
    if (it == m_cuts.end() || *it != cut)
        throw korvo::Error(QStringLiteral("Erro interno ao gerar o SPED ECF: data %1 fora dos cortes dos períodos.")
                               .arg(cut.toString(QStringLiteral("dd/MM/yyyy"))));
    return int(it - m_cuts.begin());
}

QString Cuts::caseSql(const QString& column) const
{
    QString sql = QStringLiteral("CASE");
    for (int i = 0; i < int(m_cuts.size()); ++i)
        sql += QStringLiteral(" WHEN %1 < :cut%2 THEN %2").arg(column).arg(i);
    return sql + QStringLiteral(" ELSE %1 END").arg(m_cuts.size());
}

void Cuts::bind(db::Query& q) const
{
    for (int i = 0; i < int(m_cuts.size()); ++i) q.bind(QStringLiteral("cut%1").arg(i), m_cuts[std::size_t(i)]);
}

// --- sums ----------------------------------------------------------------------------

QString amountSum(db::Engine engine, const QString& expr)
{
    if (engine == db::Engine::SQLite) return QStringLiteral("SUM(CAST(ROUND((%1) * 100) AS INTEGER))").arg(expr);
    return QStringLiteral("SUM(%1)").arg(expr);
}

Decimal readSum(const db::Query& q, int column, db::Engine engine)
{
    const QVariant v = q.value(column);
    if (v.isNull()) return Decimal();
    if (engine == db::Engine::SQLite) return Decimal::fromUnits(__int128(v.toLongLong()) * (Decimal::One / 100));
    return Decimal::fromVariant(v, 2);
}

AccountFigures& AccountFigures::operator+=(const AccountFigures& o)
{
    branchOpening += o.branchOpening;
    headOpening += o.headOpening;
    debit += o.debit;
    credit += o.credit;
    rows += o.rows;
    return *this;
}

AccountFigures& AccountFigures::operator-=(const AccountFigures& o)
{
    branchOpening -= o.branchOpening;
    headOpening -= o.headOpening;
    debit -= o.debit;
    credit -= o.credit;
    rows -= o.rows;
    return *this;
}

// --- BalanceTable ----------------------------------------------------------------------

void BalanceTable::read(db::Connection& c, qint64 company, const Cuts& cuts)
{
    m_cuts = &cuts;
    m_row.clear();
    m_cells.clear();
    const db::Engine e = c.engine();
    db::Query q(c, QStringList{
        "SELECT X.CODIGO_CONTA_CONTABIL, X.MATRIZ, X.FAIXA,",
        "       " + amountSum(e, "X.TOTAL_DEBITO") + ", " + amountSum(e, "X.TOTAL_CREDITO") + ", COUNT(*)",
        "  FROM (SELECT S.CODIGO_CONTA_CONTABIL, S.TOTAL_DEBITO, S.TOTAL_CREDITO,",
        "               CASE WHEN S.ID_FILIAL IS NULL THEN 1 ELSE 0 END AS MATRIZ,",
        "               " + cuts.caseSql("S.DATA") + " AS FAIXA",
        "          FROM KORVO_FIS.SALDO_CONTA S",
        "          JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
        "         WHERE C.CODIGO_EMPRESA = :empresa",
        "           AND S.DATA < :ate",
        "           AND COALESCE(S.ID_FILIAL, 0) IN (SELECT K.NUMERO FROM KORVO.CLAUSULA_IN K WHERE K.CHAVE = 3)) X",
        " GROUP BY X.CODIGO_CONTA_CONTABIL, X.MATRIZ, X.FAIXA"});
    cuts.bind(q);
    q.bind("empresa", company).bind("ate", cuts.last());
    q.open();
    const std::size_t n = std::size_t(cuts.ranges());
    while (q.next()) {
        const qint64 account = q.integer(0);
        auto [it, added] = m_row.try_emplace(account, m_cells.size());
        if (added) m_cells.resize(m_cells.size() + 2 * n);
        const std::size_t range = std::size_t(q.integer(2));
        if (range >= n) continue;
        Cell& cell = m_cells[it->second + (q.integer(1) == 1 ? 0 : n) + range];
        cell.debit += readSum(q, 3, e);
        cell.credit += readSum(q, 4, e);
        cell.rows += q.integer(5);
    }
}

std::unordered_map<qint64, AccountFigures> BalanceTable::figures(const Period& p) const
{
    std::unordered_map<qint64, AccountFigures> out;
    if (!m_cuts) return out;
    const std::size_t n = std::size_t(m_cuts->ranges());
    const std::size_t open = std::size_t(m_cuts->openingEnd(p));
    const std::size_t end = std::size_t(m_cuts->movementEnd(p));
    out.reserve(m_row.size());
    for (const auto& [account, first] : m_row) {
        AccountFigures f;
        for (int kind = 0; kind < 2; ++kind) {
            const Cell* cells = &m_cells[first + std::size_t(kind) * n];
            Decimal& opening = kind == 0 ? f.headOpening : f.branchOpening;
            for (std::size_t r = 0; r < open; ++r) opening += cells[r].debit - cells[r].credit;
            for (std::size_t r = open; r < end; ++r) {
                f.debit += cells[r].debit;
                f.credit += cells[r].credit;
                f.rows += cells[r].rows;
            }
        }
        out.emplace(account, f);
    }
    return out;
}

// --- ResultMovements ---------------------------------------------------------------------

void ResultMovements::read(db::Connection& c, qint64 company, const QString& year, const Cuts& cuts)
{
    m_cuts = &cuts;
    m_groups.clear();
    m_cells.clear();
    const db::Engine e = c.engine();
    db::Query q(c, QStringList{
        "SELECT X.CODIGO_CONTA_CONTABIL, X.CLASSIFICACAO, X.FAIXA,",
        "       " + amountSum(e, "X.DEBITO") + ", " + amountSum(e, "X.CREDITO") + ", COUNT(*)",
        "  FROM (SELECT V.CODIGO_CONTA_CONTABIL, V.CLASSIFICACAO,",
        "               CASE WHEN V.TIPO = 'D' THEN V.VALOR_ITEM ELSE 0 END AS DEBITO,",
        "               CASE WHEN V.TIPO = 'C' THEN V.VALOR_ITEM ELSE 0 END AS CREDITO,",
        "               " + cuts.caseSql("V.DATA") + " AS FAIXA",
        "          FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        "         WHERE V.CODIGO_EMPRESA = :empresa",
        "           AND V.ATIVA = 1",
        "           AND V.GRUPO_CONTAS = 4",
        "           AND V.ORIGEM <> 9",
        "           AND (V.ANO_FIM = :ano OR V.ANO_FIM IS NULL)",
        "           AND V.DATA >= :de",
        "           AND V.DATA < :ate) X",
        " GROUP BY X.CODIGO_CONTA_CONTABIL, X.CLASSIFICACAO, X.FAIXA"});
    cuts.bind(q);
    q.bind("empresa", company).bind("ano", year).bind("de", cuts.first()).bind("ate", cuts.last());
    q.open();
    struct Raw { Group g; int range; Cell cell; };
    std::vector<Raw> raw;
    while (q.next()) {
        Raw r;
        r.g.account = q.integer(0);
        r.g.classificacao = q.text(1);
        r.range = int(q.integer(2));
        r.cell.debit = readSum(q, 3, e);
        r.cell.credit = readSum(q, 4, e);
        r.cell.rows = q.integer(5);
        if (r.range > 0 && r.range < cuts.ranges()) raw.push_back(std::move(r));
    }
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) {
        if (a.g.classificacao != b.g.classificacao) return a.g.classificacao < b.g.classificacao;
        return a.g.account < b.g.account;
    });
    const std::size_t n = std::size_t(cuts.ranges());
    for (const Raw& r : raw) {
        if (m_groups.empty() || m_groups.back().account != r.g.account
            || m_groups.back().classificacao != r.g.classificacao) {
            m_groups.push_back({r.g.account, r.g.classificacao, {}, {}});
            m_cells.resize(m_cells.size() + n);
        }
        Cell& cell = m_cells[(m_groups.size() - 1) * n + std::size_t(r.range)];
        cell.debit += r.cell.debit;
        cell.credit += r.cell.credit;
        cell.rows += r.cell.rows;
    }
}

std::vector<ResultMovements::Group> ResultMovements::groups(const Period& p) const
{
    std::vector<Group> out;
    if (!m_cuts) return out;
    const std::size_t n = std::size_t(m_cuts->ranges());
    const std::size_t open = std::size_t(m_cuts->openingEnd(p));
    const std::size_t end = std::size_t(m_cuts->movementEnd(p));
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        Group group = m_groups[g];
        qint64 rows = 0;
        for (std::size_t r = open; r < end; ++r) {
            const Cell& cell = m_cells[g * n + r];
            group.debit += cell.debit;
            group.credit += cell.credit;
            rows += cell.rows;
        }
        if (rows > 0) out.push_back(std::move(group));
    }
    return out;
}

// --- ReferentialMovements --------------------------------------------------------------

void ReferentialMovements::read(db::Connection& c, qint64 company, const Cuts& cuts)
{
    m_cuts = &cuts;
    m_items.clear();
    m_closing.clear();
    const db::Engine e = c.engine();
    db::Query q(c, QStringList{
        "SELECT X.CONTA_REFERENCIAL, X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA,",
        "       " + amountSum(e, "X.VALOR"),
        "  FROM (SELECT V.CONTA_REFERENCIAL, V.DATA_INICIO_VALIDADE, V.DATA_FIM_VALIDADE,",
        "               CASE WHEN V.TIPO = 'C' THEN -V.VALOR_ITEM ELSE V.VALOR_ITEM END AS VALOR,",
        "               " + cuts.caseSql("V.DATA") + " AS FAIXA",
        "          FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        "         WHERE V.CODIGO_EMPRESA = :empresa",
        "           AND V.GRUPO_CONTAS = 4",
        "           AND V.ORIGEM <> 9",
        "           AND V.CONTA_REFERENCIAL IS NOT NULL",
        "           AND V.DATA_INICIO_VALIDADE IS NOT NULL",
        "           AND V.DATA >= :de",
        "           AND V.DATA < :ate) X",
        " GROUP BY X.CONTA_REFERENCIAL, X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA"});
    cuts.bind(q);
    q.bind("empresa", company).bind("de", cuts.first()).bind("ate", cuts.last());
    q.open();
    while (q.next()) {
        Entry en;
        en.reference = q.text(0);
        en.validFrom = q.date(1);
        en.validTo = q.date(2);
        en.range = int(q.integer(3));
        en.amount = readSum(q, 4, e);
        m_items.push_back(std::move(en));
    }
    std::sort(m_items.begin(), m_items.end(), [](const Entry& a, const Entry& b) { return a.reference < b.reference; });

    db::Query k(c, QStringList{
        "SELECT X.CODIGO_CONTA_CONTABIL, X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA",
        "  FROM (SELECT V.CODIGO_CONTA_CONTABIL, V.DATA_INICIO_VALIDADE, V.DATA_FIM_VALIDADE,",
        "               " + cuts.caseSql("V.DATA") + " AS FAIXA",
        "          FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        "         WHERE V.CODIGO_EMPRESA = :empresa",
        "           AND V.GRUPO_CONTAS = 4",
        "           AND V.ORIGEM = 9",
        "           AND V.DATA_INICIO_VALIDADE IS NOT NULL",
        "           AND V.DATA >= :de",
        "           AND V.DATA < :ate) X",
        " GROUP BY X.CODIGO_CONTA_CONTABIL, X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA"});
    cuts.bind(k);
    k.bind("empresa", company).bind("de", cuts.first()).bind("ate", cuts.last());
    k.open();
    while (k.next()) {
        Entry en;
        en.account = k.integer(0);
        en.validFrom = k.date(1);
        en.validTo = k.date(2);
        en.range = int(k.integer(3));
        m_closing.push_back(std::move(en));
    }
}

bool ReferentialMovements::validFor(const Entry& e, const Period& p)
{
    return e.validFrom.isValid() && e.validFrom <= p.ini && (!e.validTo.isValid() || p.fin <= e.validTo);
}

Decimal ReferentialMovements::movement(const QString& code, const Period& p) const
{
    Decimal sum;
    if (!m_cuts || code.isEmpty()) return sum;
    const int open = m_cuts->openingEnd(p);
    const int end = m_cuts->movementEnd(p);
    auto it = std::lower_bound(m_items.begin(), m_items.end(), code,
                               [](const Entry& e, const QString& c) { return e.reference < c; });
    for (; it != m_items.end() && it->reference.startsWith(code); ++it)
        if (it->range >= open && it->range < end && validFor(*it, p)) sum += it->amount;
    return sum;
}

std::vector<qint64> ReferentialMovements::closingAccounts(const Period& p) const
{
    std::vector<qint64> out;
    if (!m_cuts) return out;
    const int open = m_cuts->openingEnd(p);
    const int end = m_cuts->movementEnd(p);
    for (const Entry& e : m_closing)
        if (e.range >= open && e.range < end && validFor(e, p)) out.push_back(e.account);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace ecf
