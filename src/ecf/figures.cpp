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
        "         WHERE S.CODIGO_CONTA_CONTABIL IN (SELECT C.CODIGO_CONTA_CONTABIL FROM KORVO_FIS.CONTA_CONTABIL C",
        "                                            WHERE C.CODIGO_EMPRESA = :empresa)",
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

// --- ResultItems -----------------------------------------------------------------------

void ResultItems::read(db::Connection& c, qint64 company, const Cuts& cuts)
{
    m_cuts = &cuts;
    m_rows.clear();
    m_byReference.clear();
    const db::Engine e = c.engine();
    db::Query q(c, QStringList{
        "SELECT X.CODIGO_CONTA_CONTABIL, X.CLASSIFICACAO, X.ATIVA, X.ENCERRAMENTO, X.ANO_FIM, X.CONTA_REFERENCIAL,",
        "       X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA,",
        "       " + amountSum(e, "X.DEBITO") + ", " + amountSum(e, "X.CREDITO") + ", COUNT(*)",
        "  FROM (SELECT V.CODIGO_CONTA_CONTABIL, V.CLASSIFICACAO, V.ATIVA,",
        "               CASE WHEN V.ORIGEM = 9 THEN 1 ELSE 0 END AS ENCERRAMENTO,",
        "               V.ANO_FIM, V.CONTA_REFERENCIAL, V.DATA_INICIO_VALIDADE, V.DATA_FIM_VALIDADE,",
        "               CASE WHEN V.TIPO = 'D' THEN V.VALOR_ITEM ELSE 0 END AS DEBITO,",
        "               CASE WHEN V.TIPO = 'C' THEN V.VALOR_ITEM ELSE 0 END AS CREDITO,",
        "               " + cuts.caseSql("V.DATA") + " AS FAIXA",
        "          FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
        "         WHERE V.CODIGO_EMPRESA = :empresa",
        "           AND V.GRUPO_CONTAS = 4",
        "           AND V.ORIGEM IS NOT NULL",
        "           AND V.DATA >= :de",
        "           AND V.DATA < :ate) X",
        " GROUP BY X.CODIGO_CONTA_CONTABIL, X.CLASSIFICACAO, X.ATIVA, X.ENCERRAMENTO, X.ANO_FIM, X.CONTA_REFERENCIAL,",
        "          X.DATA_INICIO_VALIDADE, X.DATA_FIM_VALIDADE, X.FAIXA"});
    cuts.bind(q);
    q.bind("empresa", company).bind("de", cuts.first()).bind("ate", cuts.last());
    q.open();
    while (q.next()) {
        Row r;
        r.account = q.integer(0);
        r.classificacao = q.text(1);
        r.ativa = q.integer(2) == 1;
        r.closingEntry = q.integer(3) == 1;
        if (!q.isNull(4)) r.anoFim = q.text(4);
        if (!q.isNull(5)) r.reference = q.text(5);
        r.validFrom = q.date(6);
        r.validTo = q.date(7);
        r.range = int(q.integer(8));
        r.debit = readSum(q, 9, e);
        r.credit = readSum(q, 10, e);
        r.rows = q.integer(11);
        if (r.range > 0 && r.range < cuts.ranges()) m_rows.push_back(std::move(r));
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return a.classificacao != b.classificacao ? a.classificacao < b.classificacao : a.account < b.account;
    });
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].reference) m_byReference.push_back(i);
    std::stable_sort(m_byReference.begin(), m_byReference.end(),
                     [this](std::size_t a, std::size_t b) { return *m_rows[a].reference < *m_rows[b].reference; });
}

bool ResultItems::inPeriod(const Row& r, const Period& p) const
{
    return r.range >= m_cuts->openingEnd(p) && r.range < m_cuts->movementEnd(p);
}

bool ResultItems::validFor(const Row& r, const Period& p)
{
    return r.validFrom.isValid() && r.validFrom <= p.ini && (!r.validTo.isValid() || p.fin <= r.validTo);
}

std::vector<ResultItems::Group> ResultItems::groups(const Period& p) const
{
    std::vector<Group> out;
    if (!m_cuts) return out;
    const QString year = QString::number(p.ini.year());
    for (const Row& r : m_rows) {
        if (!r.ativa || r.closingEntry || (r.anoFim && *r.anoFim != year) || !inPeriod(r, p)) continue;
        // Every row read stands for at least one item, so a group exists once it has a row.
        if (out.empty() || out.back().account != r.account || out.back().classificacao != r.classificacao)
            out.push_back({r.account, r.classificacao, {}, {}});
        out.back().debit += r.debit;
        out.back().credit += r.credit;
    }
    return out;
}

Decimal ResultItems::movement(const QString& code, const Period& p) const
{
    Decimal sum;
    if (!m_cuts || code.isEmpty()) return sum;
    auto it = std::lower_bound(m_byReference.begin(), m_byReference.end(), code,
                               [this](std::size_t i, const QString& c) { return *m_rows[i].reference < c; });
    for (; it != m_byReference.end() && m_rows[*it].reference->startsWith(code); ++it) {
        const Row& r = m_rows[*it];
        if (!r.closingEntry && validFor(r, p) && inPeriod(r, p)) sum += r.debit - r.credit;
    }
    return sum;
}

std::vector<qint64> ResultItems::closingAccounts(const Period& p) const
{
    std::vector<qint64> out;
    if (!m_cuts) return out;
    for (const Row& r : m_rows)
        if (r.closingEntry && validFor(r, p) && inPeriod(r, p)) out.push_back(r.account);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace ecf
