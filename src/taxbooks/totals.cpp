/*
 * Recomputes derived lines of three tax books by loading one book period into memory, applying
 * fixed formulas and writing back the rows that changed. The public operations read the closing,
 * mostly refuse a closed one, and open or join a transaction around recalculatePeriod. That step
 * builds a PeriodLines, fills in the balance lines from the accounting movements where the book
 * has them, then runs the total formulas. Each formula sees what earlier ones set, so their order
 * matters. The prepare functions insert period rows through the host routines first, because
 * recalculation only visits rows already stored.
 */
#include "totals.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/routines.h"
#include "sped/balances.h"

#include <QSet>

#include <array>
#include <map>

namespace taxbooks {

using db::Decimal;

namespace {

// Line codes are compared as decimals, not as text, so "9" sorts before "92.99" and a range such
// as 6 to 92.99 works.
Decimal n(const char* text) { return Decimal::fromString(QString::fromLatin1(text)); }

// These four codes serve twice: as exact codes when looking for reachable mappings and as prefixes
// when matching items. None is a prefix of another, so an item adds to at most one movement. A new
// code must keep that property or amounts would count twice.
const char* const kOperating = "3.01";
const char* const kCsll = "3.02.01.01.01.01";
const char* const kRural = "3.11";
const char* const kRuralCsll = "3.12.01.01.01.01";

// The rows of one book period, with their numeric codes and values, as the formulas
// read them; set() changes a line in memory and write() stores the lines that changed.
class PeriodLines {
public:
    // Loads the rows whose two dates both equal the period's, so a quarter's rows are not picked
    // up by a whole-year period that merely contains them. The ordering by catalogue key and then
    // row key decides which row set() treats as the first of its code.
    PeriodLines(db::Connection& c, Book book, qint64 closingId, const Period& p) : m_t(tables(book))
    {
        db::Query q(c, QStringList{
                           QStringLiteral("SELECT A.%1, T.CODIGO_LANCAMENTO, T.TIPO, A.VALOR").arg(m_t.key),
                           QStringLiteral("  FROM %1 A").arg(m_t.table),
                           QStringLiteral("  JOIN %1 T ON T.%2 = A.%2").arg(m_t.catalogue, m_t.typeKey),
                           " WHERE A.ID_APURACAO_CONTABIL = :id AND A.DATA_INICIAL = :inicio AND A.DATA_FINAL = :fim",
                           QStringLiteral(" ORDER BY T.%1, A.%2").arg(m_t.typeKey, m_t.key),
                       });
        q.bind("id", closingId).bind("inicio", p.start).bind("fim", p.end).open();
        // The null flag is kept beside the value because an empty VALOR is calculated as 0 but
        // must still be told apart from a stored 0 when deciding what to write.
        while (q.next())
            m_rows.push_back({q.integer(0), numericCode(q.text(1)), q.text(2).trimmed(), q.isNull(3), q.decimal(3),
                              false});
    }

    // Adds up the rows that carry the code, including values set earlier in this run; a code with
    // no row gives 0. A row without a number equals no code and is left out.
    Decimal V(const Decimal& code) const
    {
        Decimal s;
        for (const Row& r : m_rows)
            if (r.number == code) s += r.value;
        return s;
    }
    Decimal V(const char* code) const { return V(n(code)); }

    // Both ends are included, so callers stop just below the next total: sum("6", "92.99") takes
    // 92.01 but not 93.
    Decimal sum(const char* from, const char* to) const
    {
        const Decimal lo = n(from), hi = n(to);
        Decimal s;
        for (const Row& r : m_rows)
            if (r.number && *r.number >= lo && *r.number <= hi) s += r.value;
        return s;
    }

    // The line's row (the first of its code, as the screen finds it); skipped when the
    // catalogue has no such line.
    void set(const char* code, const Decimal& value)
    {
        // Changes memory only; later V() and sum() calls see the new value at once, while the
        // database waits for write().
        const Decimal c = n(code);
        for (Row& r : m_rows)
            if (r.number == c) {
                assign(r, value);
                return;
            }
    }

    // Every row of the given kind and code (the L210 computed lines).
    void setEvery(const QString& kind, const char* code, const Decimal& value)
    {
        // The kind is tested as well as the code, so a row of another kind that shares the number
        // keeps its value.
        const Decimal c = n(code);
        for (Row& r : m_rows)
            if (r.kind == kind && r.number == c) assign(r, value);
    }

    bool empty() const { return m_rows.empty(); }

    // Opens no transaction of its own; the callers wrap it so that a failure midway undoes the
    // earlier updates. The result counts the rows updated, not the rows loaded.
    int write(db::Connection& c)
    {
        db::Query update(c, QStringLiteral("UPDATE %1 SET VALOR = :valor WHERE %2 = :linha").arg(m_t.table, m_t.key));
        int written = 0;
        for (Row& r : m_rows) {
            if (!r.dirty) continue;
            update.bind("valor", r.value).bind("linha", r.id).exec();
            // Cleared only after the update has run, so a second write() would not send the same
            // row again.
            r.dirty = false;
            r.null = false;
            ++written;
        }
        return written;
    }

private:
    struct Row {
        qint64 id;
        // A row with no number is skipped by every lookup and formula, yet it still makes the
        // period non-empty.
        std::optional<Decimal> number;
        QString kind;
        bool null;
        Decimal value;
        bool dirty;
    };

    static void assign(Row& r, const Decimal& value)
    {
        // An empty row is marked even when the result is 0, so it ends up storing 0. A row already
        // holding 0 and given 0 is left alone, which is why a repeated run writes nothing.
        if (!r.null && r.value == value) return;
        r.value = value;
        r.dirty = true;
    }

    const BookTables& m_t;
    std::vector<Row> m_rows;
};

// Balance lines of the LALUR (lacs false) or of the LACS.
void balanceLines(PeriodLines& v, const ReferentialMovements& m, bool lacs)
{
    const Decimal zero;
    if (lacs) {
        v.set("2", -m.operating);
        v.set("178", -m.rural);
        return;
    }
    v.set("2", -(m.operating + m.csll));
    v.set("9", m.csll.isNegative() ? zero : m.csll);
    v.set("178", (m.rural + m.ruralCsll).abs());
    v.set("184", m.ruralCsll.isNegative() ? zero : m.ruralCsll);
}

// Total lines, each after the lines it reads.
void totalLines(PeriodLines& v, bool lacs)
{
    // The statements must stay in this order, because V() returns whatever a line holds at that
    // moment. Moving one above a line it reads would use the value stored by an earlier run.
    const Decimal zero;
    v.set("93", v.sum("6", "92.99"));
    v.set("168", v.sum("95", "167.99"));
    v.set("169", v.V("2") + v.V("93") - v.V("168"));
    v.set("267", lacs ? v.sum("181.01", "266.99") : v.sum("182", "266.01"));
    v.set("342", v.sum("269", "341.99"));
    v.set("343", v.V("178") + v.V("267") - v.V("342"));
    const Decimal v169 = v.V("169"), v343 = v.V("343");
    // Compensation of a loss of one activity with the profit of the other, within the
    // period: at most the loss, at most the profit.
    v.set("170", v169 > zero && v343 < zero ? (v169 + v343 > zero ? -v343 : v169) : zero);
    // The mirror case, where the other activity made the profit: 169 = -30 and 343 = 100 give 344
    // = 30, then 171 = 0 and 345 = 70. The conditions for 170 and 344 exclude each other, so at
    // least one of them is 0.
    v.set("344", v169 < zero && v343 > zero ? (v169 + v343 > zero ? -v169 : v343) : zero);
    // What one activity gives up the other receives, so with all these lines present 171 + 345
    // equals 169 + 343.
    v.set("171", v.V("169") - v.V("170") + v.V("344"));
    v.set("345", v.V("343") - v.V("344") + v.V("170"));
    v.set("175", lacs ? v.V("171") - v.V("173") - v.V("174") : v.V("171") - v.V("173") + v.V("174"));
    v.set("349", v.V("345") - v.V("347") - v.V("348"));
}

// Subtotals are kept in locals instead of being read back with V(), which would return 0 for a
// computed line the catalogue lacks and add up the copies setEvery() writes when a code has
// several rows.
void l210Lines(PeriodLines& v)
{
    const QString cna = QStringLiteral("CNA");
    // None of the ranges read from here on contains a computed code (31, 37, 66, 69, 98, 99), so
    // stored totals never feed back into the sums.
    const Decimal c31 = v.sum("2", "29") - v.V("30");
    const Decimal c37 = v.sum("33", "35") - v.V("36");
    const Decimal c66 = v.sum("39", "64") - v.V("65");
    const Decimal c6768 = v.sum("67", "68");
    const Decimal c69 = c31 + c37 + c66 + c6768;
    const Decimal c98 = v.sum("71", "93") - v.sum("94", "96") + v.V("97");
    v.setEvery(cna, "31", c31);
    v.setEvery(cna, "37", c37);
    v.setEvery(cna, "66", c66);
    v.setEvery(cna, "69", c69);
    v.setEvery(cna, "98", c98);
    v.setEvery(cna, "99", c69 + c98);
}

RecalculationReport& operator+=(RecalculationReport& a, const RecalculationReport& b)
{
    a.periods += b.periods;
    a.linesWritten += b.linesWritten;
    return a;
}

} // namespace

// Tests only the flag in the object passed in and does not read the database, so the answer is as
// fresh as the caller's readClosing.
void requireOpen(const Closing& closing)
{
    if (closing.closed)
        throw korvo::Error(
            QStringLiteral("A apuração contábil %1 está fechada: seus livros já foram entregues e não são alterados.")
                .arg(closing.id));
}

Totals::Totals(db::Connection& connection) : m_c(connection) {}

// Looks for any active origin 9 entry, without the account group and mapping conditions that
// movements() adds. A true result therefore does not guarantee that the balance lines will be
// non-zero.
bool Totals::hasClosingEntries(qint64 empresa, const Period& p)
{
    db::Query q(m_c, QStringList{
                         "SELECT CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
                         "        WHERE V.CODIGO_EMPRESA = :empresa AND V.DATA >= :inicio AND V.DATA <= :fim",
                         "          AND V.ORIGEM = 9 AND V.ATIVA = 1) THEN 1 ELSE 0 END",
                     });
    q.bind("empresa", empresa).bind("inicio", p.start).bind("fim", p.end);
    return q.scalar().toLongLong() > 0;
}

// Works in two steps: the first query finds which of the four codes are reachable, the second
// totals the items by referential code, and the loop keeps the amounts whose prefix is reachable.
ReferentialMovements Totals::movements(qint64 empresa, const Period& p)
{
    // Codes reachable from the accounts sharing the first character of a result
    // account closed in the period; an item row is valid when its mapping is in force
    // for the whole period.
    const QString valid = QStringLiteral(
        "V.CODIGO_EMPRESA = :empresa AND V.DATA >= :inicio AND V.DATA <= :fim AND V.GRUPO_CONTAS = 4"
        " AND V.DATA_INICIO_VALIDADE <= :inicio AND (V.DATA_FIM_VALIDADE IS NULL OR V.DATA_FIM_VALIDADE >= :fim)");
    db::Query codes(m_c, QStringList{
                             "SELECT DISTINCT TRIM(P.CODIGO)",
                             "  FROM KORVO_FIS.CONTA_CONTABIL F",
                             "  JOIN KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R ON R.CODIGO_CONTA_CONTABIL = F.CODIGO_CONTA_CONTABIL",
                             "  JOIN KORVO_FIS.PLANO_CONTAS_REFERENCIAL P ON P.ID_PLANO_CONTAS_REFERENCIAL = R.ID_PLANO_CONTAS_REFERENCIAL",
                             " WHERE F.CODIGO_EMPRESA = :empresa AND F.ATIVA = 1",
                             "   AND P.DATA_INICIO_VALIDADE <= :inicio",
                             "   AND (P.DATA_FIM_VALIDADE IS NULL OR P.DATA_FIM_VALIDADE >= :fim)",
                             "   AND TRIM(P.CODIGO) IN (:c1, :c2, :c3, :c4)",
                             "   AND SUBSTR(F.CLASSIFICACAO, 1, 1) IN (",
                             "       SELECT SUBSTR(V.CLASSIFICACAO, 1, 1) FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
                             "        WHERE V.ORIGEM = 9 AND V.ATIVA = 1 AND " + valid + ")",
                         });
    codes.bind("empresa", empresa).bind("inicio", p.start).bind("fim", p.end);
    codes.bind("c1", kOperating).bind("c2", kCsll).bind("c3", kRural).bind("c4", kRuralCsll);
    codes.open();
    QSet<QString> reachable;
    while (codes.next()) reachable.insert(codes.text(0));
    codes.close();
    // With no reachable code the movements are all 0, and the caller still writes them, so
    // balances from an earlier run are replaced by 0.
    if (reachable.isEmpty()) return {};

    // Movement by the items' referential code; the prefixes are summed below.
    db::Query items(m_c, QStringList{
                             "SELECT V.CONTA_REFERENCIAL, "
                                 + sped::scaledSumSql("CASE WHEN V.TIPO = 'C' THEN -V.VALOR_ITEM ELSE V.VALOR_ITEM END"),
                             "  FROM KORVO_FIS.V_LANCAMENTO_CONTABIL V",
                             " WHERE V.ORIGEM <> 9 AND " + valid,
                             "   AND (V.CONTA_REFERENCIAL LIKE :p1 OR V.CONTA_REFERENCIAL LIKE :p2",
                             "     OR V.CONTA_REFERENCIAL LIKE :p3 OR V.CONTA_REFERENCIAL LIKE :p4)",
                             " GROUP BY V.CONTA_REFERENCIAL",
                         });
    items.bind("empresa", empresa).bind("inicio", p.start).bind("fim", p.end);
    items.bind("p1", QString::fromLatin1(kOperating) + u'%').bind("p2", QString::fromLatin1(kCsll) + u'%');
    items.bind("p3", QString::fromLatin1(kRural) + u'%').bind("p4", QString::fromLatin1(kRuralCsll) + u'%');
    items.open();
    ReferentialMovements m;
    // The pointers lead into the local m, so adding through a target fills the struct that is
    // returned.
    const std::array<std::pair<const char*, Decimal*>, 4> targets{{
        {kOperating, &m.operating}, {kCsll, &m.csll}, {kRural, &m.rural}, {kRuralCsll, &m.ruralCsll}}};
    while (items.next()) {
        const QString reference = items.text(0);
        // The sum travels as an integer and is converted back here; fromScaled must stay paired
        // with the scaledSumSql used in the query.
        const Decimal amount = sped::fromScaled(items.integer(1));
        // The query accepts any of the four prefixes, so the one that matched is worked out again
        // here. An item under 3.01.01 adds to operating only if 3.01 itself is reachable;
        // otherwise it is dropped.
        for (const auto& [code, target] : targets)
            if (reachable.contains(QLatin1String(code)) && reference.startsWith(QLatin1String(code)))
                *target += amount;
    }
    return m;
}

// Neither checks that the closing is open nor starts a transaction; callers do both as needed. A
// non-null known supplies movements already computed for this same company and period and saves
// the queries.
RecalculationReport Totals::recalculatePeriod(Book book, const Closing& closing, qint64 empresa, const Period& p,
                                              const ReferentialMovements* known)
{
    PeriodLines lines(m_c, book, closing.id, p);
    // A period without rows reports 0 periods and skips the movement queries.
    if (lines.empty()) return {};
    if (book == Book::L210) {
        l210Lines(lines);
    } else {
        const ReferentialMovements m = known ? *known : movements(empresa, p);
        balanceLines(lines, m, book == Book::Lacs);
        totalLines(lines, book == Book::Lacs);
    }
    return {1, lines.write(m_c)};
}

RecalculationReport Totals::recalculate(Book book, qint64 closingId, const Period& period)
{
    const Closing closing = readClosing(m_c, closingId);
    requireOpen(closing);
    return inOneTransaction(m_c, [&] { return recalculatePeriod(book, closing, closing.empresa, period, nullptr); });
}

RecalculationReport Totals::AtualizaTotalizadoresLaLur(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                       const QDate& ADataFinal, qint64 AIdApuracaoContabil)
{
    const Closing closing = readClosing(m_c, AIdApuracaoContabil);
    requireOpen(closing);
    return inOneTransaction(m_c, [&] {
        // The company and the dates are taken from the arguments, not from the closing, so the
        // caller must pass ones that belong to it. The LACS and L210 variants below work the same
        // way.
        return recalculatePeriod(Book::Lalur, closing, ACodEmpresa, {ADataInicial, ADataFinal}, nullptr);
    });
}

RecalculationReport Totals::AtualizaTotalizadoresLacs(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                      const QDate& ADataFinal, qint64 AIdApuracaoContabil)
{
    const Closing closing = readClosing(m_c, AIdApuracaoContabil);
    requireOpen(closing);
    return inOneTransaction(m_c, [&] {
        return recalculatePeriod(Book::Lacs, closing, ACodEmpresa, {ADataInicial, ADataFinal}, nullptr);
    });
}

RecalculationReport Totals::AtualizaTotalizadoresL210(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                      const QDate& ADataFinal, qint64 AIdApuracaoContabil)
{
    const Closing closing = readClosing(m_c, AIdApuracaoContabil);
    requireOpen(closing);
    return inOneTransaction(m_c, [&] {
        return recalculatePeriod(Book::L210, closing, ACodEmpresa, {ADataInicial, ADataFinal}, nullptr);
    });
}

RecalculationReport Totals::AtualizaColunasCalculadasL210(int quarterIndex, qint64 closingId)
{
    const Closing closing = readClosing(m_c, closingId);
    requireOpen(closing);
    const Period p = quarterIndex >= 0 && quarterIndex <= 3 ? calendarQuarter(closing.start, quarterIndex) : closing.whole();
    return inOneTransaction(m_c, [&] { return recalculatePeriod(Book::L210, closing, closing.empresa, p, nullptr); });
}

RecalculationReport Totals::recalculateClosing(qint64 closingId)
{
    const Closing closing = readClosing(m_c, closingId);
    requireOpen(closing);
    return recalculateBooks(closing);
}

// Leaves out the open check on purpose of its callers: recalculateClosing does it beforehand, and
// prepareForClosing needs to run while the closing is being closed.
RecalculationReport Totals::recalculateBooks(const Closing& closing)
{
    const qint64 closingId = closing.id;
    return inOneTransaction(m_c, [&] {
        RecalculationReport report;
        // Keyed by both dates, so the LACS reuses what the LALUR computed for the same period.
        // Inserting into a std::map leaves references to its elements valid, which lets balanceOf
        // return one.
        std::map<std::pair<QDate, QDate>, ReferentialMovements> balances;
        const auto balanceOf = [&](const Period& p) -> const ReferentialMovements& {
            const auto key = std::make_pair(p.start, p.end);
            auto it = balances.find(key);
            if (it == balances.end()) it = balances.emplace(key, movements(closing.empresa, p)).first;
            return it->second;
        };
        for (Book book : {Book::Lalur, Book::Lacs, Book::L210})
            for (const Period& p : storedPeriods(m_c, book, closingId)) {
                // The L210 formulas read no movements, so none are fetched for it.
                const ReferentialMovements* known = book == Book::L210 ? nullptr : &balanceOf(p);
                report += recalculatePeriod(book, closing, closing.empresa, p, known);
            }
        return report;
    });
}

// The closing and the period come from the stored row, so an edit cannot recalculate a period
// other than its own.
RecalculationReport Totals::alteraValorL210(qint64 idApuracaoL210, const std::optional<Decimal>& valor)
{
    db::Query row(m_c, QStringList{
                           "SELECT A.ID_APURACAO_CONTABIL, A.DATA_INICIAL, A.DATA_FINAL, T.TIPO, T.CODIGO_LANCAMENTO",
                           "  FROM KORVO_FIS.APURACAO_L210 A",
                           "  JOIN KORVO_FIS.TIPO_LANCAMENTO_L210 T ON T.ID_TIPO_LANCAMENTO_L210 = A.ID_TIPO_LANCAMENTO_L210",
                           " WHERE A.ID_APURACAO_L210 = :linha",
                       });
    row.bind("linha", idApuracaoL210).open();
    if (!row.next()) throw korvo::Error(QStringLiteral("Linha %1 do L210 não encontrada.").arg(idApuracaoL210));
    const Closing closing = readClosing(m_c, row.integer(0));
    const Period p{row.date(1), row.date(2)};
    const QString kind = row.text(3).trimmed(), codigo = row.text(4).trimmed();
    row.close();
    requireOpen(closing);
    if (kind != QLatin1String("E"))
        throw korvo::Error(QStringLiteral("A linha %1 do L210 é calculada e não pode ser alterada.").arg(codigo));
    return inOneTransaction(m_c, [&] {
        db::Query update(m_c, QStringLiteral("UPDATE KORVO_FIS.APURACAO_L210 SET VALOR = :valor WHERE ID_APURACAO_L210 = :linha"));
        // No value stores an empty VALOR, which the formulas then count as 0.
        if (valor) update.bind("valor", *valor);
        else update.bindNull("valor");
        update.bind("linha", idApuracaoL210).exec();
        // Has to come after the update, because recalculatePeriod loads the rows again from the
        // database.
        RecalculationReport r = recalculatePeriod(Book::L210, closing, closing.empresa, p, nullptr);
        // Adds the edited row itself: an edit that changes three computed rows reports 4.
        ++r.linesWritten;
        return r;
    });
}

void prepareBook(db::Connection& c, hostdb::Routines& routines, const Closing& closing, Book book)
{
    requireOpen(closing);
    // The host routines receive 1 for a quarterly closing and 0 for an annual one.
    const int tipo = closing.quarterly ? 1 : 0;
    inOneTransaction(c, [&] {
        switch (book) {
        case Book::Lalur: routines.InserePeriodosLalur(closing.id, tipo, closing.start); break;
        case Book::Lacs: routines.InserePeriodosLacs(closing.id, tipo, closing.start); break;
        case Book::L210: routines.INSERE_PERIODOS_L210(closing.id, tipo, closing.start); break;
        }
    });
}

// Does not refuse a closed closing: it clears the flag in its own copy so that prepareBook accepts
// it. Callers that must respect the closed state have to check first.
RecalculationReport prepareForClosing(db::Connection& c, hostdb::Routines& routines, qint64 closingId)
{
    Closing closing = readClosing(c, closingId);
    closing.closed = false;  // the caller's transaction is closing it
    return inOneTransaction(c, [&] {
        // All books are prepared before any is recalculated, so the rows just inserted are among
        // the stored periods that recalculateBooks visits.
        for (Book book : {Book::Lalur, Book::Lacs, Book::L210}) prepareBook(c, routines, closing, book);
        return Totals(c).recalculateBooks(closing);
    });
}

RecalculationReport prepareAndRecalculate(db::Connection& c, hostdb::Routines& routines, qint64 closingId)
{
    // The check has to be made here, since prepareForClosing would ignore the closed flag.
    requireOpen(readClosing(c, closingId));
    return prepareForClosing(c, routines, closingId);
}

// Only the closing's company is used; the period is taken as given and not compared with the
// closing's dates.
QString balanceLinesNotice(db::Connection& c, qint64 closingId, const Period& period)
{
    const Closing closing = readClosing(c, closingId);
    if (Totals(c).hasClosingEntries(closing.empresa, period)) return {};
    return QStringLiteral("As linhas 2, 9, 178 e 184 ficam em 0,00 até que o período de %1 a %2 tenha os lançamentos "
                          "de encerramento do exercício (origem 9): é deles que vêm os saldos das contas de resultado.")
        .arg(period.start.toString(QStringLiteral("dd/MM/yyyy")), period.end.toString(QStringLiteral("dd/MM/yyyy")));
}

void prepareBooks(db::Connection& c, hostdb::Routines& routines, qint64 closingId)
{
    const Closing closing = readClosing(c, closingId);
    requireOpen(closing);
    // The outer transaction makes the three books succeed or fail together; the one inside
    // prepareBook joins it.
    inOneTransaction(c, [&] {
        for (Book book : {Book::Lalur, Book::Lacs, Book::L210}) prepareBook(c, routines, closing, book);
    });
}

} // namespace taxbooks
