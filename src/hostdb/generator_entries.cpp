// The accounting entries of the generated host data: a month of the year before (with
// its year-end closing) and the main year, weekday by weekday, the December of each
// earlier and later year a company keeps a closed closing of, with the closing entries
// (ORIGEM 9) on every fiscal period's end and the daily totals (SALDO_CONTA) of each
// account, day and branch summed from the very items written.
#include "generator_model.h"

#include <algorithm>
#include <unordered_map>

namespace hostdb::gen {

namespace {

// One kind of business entry. day() draws a row by weight, an amount between lo and hi, and random
// accounts of the two kinds, so a row fixes the nature of an entry but not its accounts or its
// number of items.
struct Template {
    Kind debit;
    Kind credit;
    int history;       // ID_HISTORICO
    int origem;        // module that wrote the entry
    const char* document;
    qint64 lo;         // amount range in cents
    qint64 hi;
    // Relative to the sum over the table, so a row can be added without rebalancing the others,
    // though that shifts every random choice after it.
    int weight;
};

// Everyday business of a trading company, in rough proportions.
const Template kTemplates[] = {
    {Clientes, ReceitaVendas, 4, 2, "NF", 5000, 8000000, 14},
    {Clientes, ReceitaServicos, 5, 2, "NFS", 10000, 3000000, 4},
    {Deducoes, ObrigTrib, 6, 2, "NF", 1000, 1500000, 6},
    {Cmv, Estoques, 7, 3, "REQ", 5000, 5000000, 8},
    {Estoques, Fornecedores, 8, 3, "NF", 5000, 6000000, 10},
    {TribRecuperar, Estoques, 9, 3, "NF", 500, 800000, 3},
    {Fornecedores, Disponivel, 10, 4, "PG", 5000, 6000000, 10},
    {Disponivel, Clientes, 11, 4, "REC", 5000, 8000000, 12},
    {DespAdm, Disponivel, 12, 4, "PG", 1000, 500000, 8},
    {DespCom, OutrasCP, 13, 1, "PROV", 1000, 400000, 5},
    {DespPessoal, ObrigTrab, 14, 5, "FOLHA", 50000, 2000000, 4},
    {ObrigTrab, Disponivel, 15, 5, "PG", 50000, 2000000, 4},
    {DespTrib, ObrigTrib, 16, 1, "GUIA", 1000, 200000, 2},
    {ObrigTrib, Disponivel, 17, 4, "DARF", 5000, 2000000, 5},
    {DespFin, EmprestimosCP, 18, 4, "CTR", 1000, 300000, 2},
    {Disponivel, RecFin, 19, 4, "EXT", 1000, 200000, 2},
    {Imobilizado, Fornecedores, 20, 3, "NF", 50000, 5000000, 1},
    {Intangivel, Fornecedores, 20, 3, "NF", 50000, 2000000, 1},
    {Disponivel, EmprestimosLP, 21, 4, "CTR", 1000000, 50000000, 1},
    {Disponivel, Disponivel, 22, 4, "SUP", 10000, 500000, 2},
    {Adiantamentos, Disponivel, 23, 4, "ADT", 10000, 1000000, 1},
    {ProvIrCsll, ObrigTrib, 24, 1, "PROV", 10000, 3000000, 1},
    {DespAdm, Depreciacao, 25, 1, "DEP", 10000, 500000, 1},
    {Clientes, RuralResultado, 26, 2, "NF", 10000, 2000000, 1},
    {RuralProvisao, ObrigTrib, 24, 1, "PROV", 1000, 200000, 1},
    {Aplicacoes, Disponivel, 29, 4, "APL", 100000, 5000000, 1},
    {OutrasCP, Disponivel, 10, 4, "PG", 1000, 500000, 2},
    {Disponivel, OutrasRec, 11, 4, "REC", 1000, 300000, 1},
    {RealizavelLP, Disponivel, 12, 4, "DEP", 10000, 500000, 1},
    {Investimentos, Disponivel, 12, 4, "TED", 100000, 3000000, 1},
};

constexpr int kHistoryMulta = 27;
constexpr int kHistoryCapital = 28;
constexpr int kHistoryYearEnd = 30;
constexpr int kHistoryQuarterEnd = 31;

// Items on accounts of these kinds get a cost object in entry(), while the others leave the column
// null.
bool withCostObject(int kind)
{
    return kind == DespAdm || kind == DespCom || kind == DespPessoal || kind == Cmv || kind == CustoServicos
        || kind == DespTrib;
}

// The amount is positive and the side alone carries the direction. The items of one entry must
// have equal debits and credits; entry() does not check this, so the callers build them balanced.
struct Item {
    int account;       // index into Company::accounts
    char side;         // 'D' or 'C'
    qint64 cents;
};

// Writes entries, items and daily totals in one pass over the companies. The per-company state
// (random sequence, slots, result balances, book) is set up by company(), and the other methods
// rely on it being there.
class EntryWriter {
public:
    EntryWriter(db::Connection& c, Model& m, const std::function<void(int)>& progress)
        : m_m(m), m_progress(progress),
          m_entries(c, QStringLiteral("KORVO_FIS.LANCAMENTO_CONTABIL"),
                    {"ID_LANCAMENTO_CONTABIL", "CODIGO_EMPRESA", "DATA", "ORIGEM", "SEQUENCIAL_DIA", "DOCUMENTO",
                     "ID_HISTORICO", "COMPLEMENTO", "VALOR", "USUARIO"}),
          m_items(c, QStringLiteral("KORVO_FIS.ITEM_LANCAMENTO_CONTABIL"),
                  {"ID_ITEM_LANCAMENTO", "ID_LANCAMENTO_CONTABIL", "CODIGO_CONTA_CONTABIL", "ID_FILIAL", "TIPO", "VALOR",
                   "CODIGO_OBJETO_CUSTO", "ORIGEM_ANALITICA", "CODIGO_ANALITICO", "COMPLEMENTO"}),
          m_totals(c, QStringLiteral("KORVO_FIS.SALDO_CONTA"),
                   {"CODIGO_CONTA_CONTABIL", "DATA", "ID_FILIAL", "TOTAL_DEBITO", "TOTAL_CREDITO"})
    {
        // Items wait until the entries they belong to are in the database.
        m_items.setHold(true);
        // Each write of entries releases the item batches that have filled up meanwhile, so held
        // items do not pile up until the end.
        m_entries.setAfterWrite([this] { m_items.writeFullBatches(); });
        // Only the main year and the December before it are counted; the Decembers of other years
        // are not, which is why reportProgress() caps the percentage.
        for (const Company& co : m.companies)
            if (co.head) m_planned += co.items + co.warmupItems;
    }

    void run()
    {
        for (Company& co : m_m.companies)
            if (co.head) company(co, false);
        // The Decembers of the later years after every company's other entries, from a
        // random sequence of their own: the keys and values of all the others stay as
        // they were.
        for (Company& co : m_m.companies)
            if (co.head && !laterYears(m_m.options, co.code).empty()) company(co, true);
        // Entries go first because the items refer to them by ID. The row count of the totals is
        // taken after the last flush.
        m_entries.flush();
        m_items.flush();
        m_totals.flush();
        m_m.dailyTotals = m_totals.rows();
    }

private:
    // The company's entries of the main years and the earlier years' Decembers, or
    // (later) those of the later years' Decembers.
    void company(Company& co, bool later);
    void day(Company& co, const QDate& date, qint64 target, qint64 budget, qint64& produced);
    void entry(Company& co, const QDate& date, int origem, int history, const QString& document,
               const QString& complement, size_t slot, const std::vector<Item>& items);
    void closingEntries(Company& co, const QDate& date);
    void flushDay(Company& co, const QDate& date);
    // Every call consumes a random number, so adding, removing or reordering calls changes all
    // later data of the same company.
    int leaf(Company& co, int kind) { return m_rng->pick(co.leaves[static_cast<size_t>(kind)]); }
    void reportProgress();

    Model& m_m;
    // A reference, not a copy: the caller's function must outlive the writer.
    const std::function<void(int)>& m_progress;
    BulkInsert m_entries;
    BulkInsert m_items;
    BulkInsert m_totals;
    // Empty until company() seeds it, so leaf(), day() and entry() may only run after that.
    std::optional<Rng> m_rng;
    std::vector<QVariant> m_slots;                  // branch of each slot (null = head office)
    // Debit balances are positive and credit balances negative. They add up from day to day until
    // closingEntries() brings them back to zero.
    std::vector<std::vector<qint64>> m_results;     // per slot and account: result balance
    // Holds a single day of a single company. The key contains neither date nor company, so
    // flushDay() must run before either changes.
    std::unordered_map<quint64, std::pair<qint64, qint64>> m_day;  // (account, slot) -> debit, credit
    // Null for companies without a tax book and for the whole pass over the later years; entry()
    // then skips the book totals.
    std::vector<PeriodTotals>* m_book = nullptr;
    int m_sequence = 0;                             // SEQUENCIAL_DIA
    int m_document = 0;
    // Month of the last fine as year * 12 + month, so that December and the following January
    // differ by one and no two months share a value.
    int m_fineMonth = 0;
    qint64 m_planned = 0;
    qint64 m_done = 0;
    int m_lastPercent = -1;
};

// Calls back only when the whole percentage changes, not on each entry. The start value of -1 lets
// 0 percent through, and a plan of zero items returns before the division.
void EntryWriter::reportProgress()
{
    if (!m_progress || m_planned <= 0) return;
    const int percent = static_cast<int>(std::min<qint64>(100, m_done * 100 / m_planned));
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress(percent);
    }
}

// Writes one entry with its items and updates everything derived from them: the day's totals, the
// result balances, the tax book and the counters. All amounts pass through here, which keeps the
// totals equal to the items.
void EntryWriter::entry(Company& co, const QDate& date, int origem, int history, const QString& document,
                        const QString& complement, size_t slot, const std::vector<Item>& items)
{
    const qint64 id = ++m_m.lastEntry;
    // One entry of late December of the year before, on balance-sheet accounts only, is
    // declared extemporaneous in the main year's book: a correction of an earlier year
    // reaches the result only through equity.
    if (co.code == 1 && !m_m.extemporaneousEntry && date.year() < kMainYear && date.day() >= 20
        && std::all_of(items.begin(), items.end(), [&](const Item& i) { return co.accounts[static_cast<size_t>(i.account)].group <= 3; }))
        m_m.extemporaneousEntry = id;
    // The entry's VALOR is its debit side alone; as the entry balances, the credit side has the
    // same sum.
    qint64 debit = 0;
    for (const Item& it : items)
        if (it.side == 'D') debit += it.cents;
    m_entries << id << co.code << date << origem << ++m_sequence << document << history << complement;
    m_entries.cents(debit) << QStringLiteral("KORVO");

    // Closing entries stay out of the book, since they would cancel the very result movement it
    // collects. Dates outside the main year match no period and leave this null.
    PeriodTotals* book = nullptr;
    if (m_book && origem != 9)
        for (PeriodTotals& p : *m_book)
            if (date >= p.start && date <= p.end) book = &p;
    // An entry with several items on the non-deductible account adds each amount to flaggedCents
    // but is listed only once.
    bool flagged = false;
    for (const Item& it : items) {
        const Account& a = co.accounts[static_cast<size_t>(it.account)];
        QVariant costObject;
        if (withCostObject(a.kind)) costObject = 1 + static_cast<int>(m_rng->below(10));
        QVariant partner;
        if (!a.origemAnalitica.isEmpty()) partner = 1 + static_cast<int>(m_rng->below(a.origemAnalitica == QLatin1String("B") ? 6 : 500));
        m_items << ++m_m.lastItem << id << a.key << m_slots[slot] << QString(QChar::fromLatin1(it.side));
        m_items.cents(it.cents) << costObject
                                << (a.origemAnalitica.isEmpty() ? QVariant() : QVariant(a.origemAnalitica)) << partner
                                << QVariant();
        const qint64 signedCents = it.side == 'D' ? it.cents : -it.cents;
        // The slot takes the low 8 bits and the account the rest, so slots must stay below 256.
        // Account 3 in slot 2 gives 3 * 256 + 2 = 770, which flushDay() takes apart again.
        auto& t = m_day[(static_cast<quint64>(it.account) << 8) | slot];
        (it.side == 'D' ? t.first : t.second) += it.cents;
        // Group 4 holds the result accounts. Closing items pass here too, and their opposite sign
        // is what zeroes the balance.
        if (a.group == 4) m_results[slot][static_cast<size_t>(it.account)] += signedCents;
        if (book) {
            book->movement[static_cast<size_t>(it.account)] += signedCents;
            if (it.account == co.nonDeductibleLeaf) {
                book->flaggedCents += signedCents;
                flagged = true;
            }
        }
    }
    if (flagged) book->flaggedEntries.push_back(id);
    ++co.entries;
    co.itemsWritten += static_cast<qint64>(items.size());
    // Closing items are extra to the planned number, so they do not move the progress.
    if (origem != 9) {
        m_done += static_cast<qint64>(items.size());
        reportProgress();
    }
}

// Splits an amount over parts of at least one cent each.
std::vector<qint64> split(Rng& rng, qint64 total, int parts)
{
    // Needs a total of at least as many cents as parts. Each part gets one cent plus its weighted
    // share rounded down, and the last takes the rest. With 1000 cents and weights 50, 30 and 20,
    // the parts are 1 + 498 = 499, 1 + 299 = 300, and 201.
    std::vector<qint64> weights(static_cast<size_t>(parts));
    qint64 sum = 0;
    for (auto& w : weights) sum += (w = 1 + static_cast<qint64>(rng.below(100)));
    std::vector<qint64> out(static_cast<size_t>(parts));
    qint64 given = 0;
    for (int i = 0; i < parts; ++i) {
        const auto ui = static_cast<size_t>(i);
        out[ui] = i + 1 == parts ? total - given : 1 + (total - parts) * weights[ui] / sum;
        given += out[ui];
    }
    return out;
}

// Adds entries until produced comes within one item of target. Both count from the start of the
// span, so whatever one day leaves over is made up on the next.
void EntryWriter::day(Company& co, const QDate& date, qint64 target, qint64 budget, qint64& produced)
{
    static const int sizes[] = {2, 2, 2, 3, 3, 4, 5};
    static int totalWeight = [] {
        int w = 0;
        for (const Template& t : kTemplates) w += t.weight;
        return w;
    }();
    Rng& rng = *m_rng;
    const bool hasSlots = !m_slots.empty();
    if (!hasSlots) return;
    // Once a month, from the 10th on, a fine: the account behind a LALUR addition.
    const bool fineDue = date.day() >= 10 && m_fineMonth != date.year() * 12 + date.month();
    // If the fine does not fit today's target, or would leave a single item of the budget,
    // m_fineMonth stays unchanged and the next weekday of the month tries again.
    if (fineDue && produced + 2 <= target && budget - produced - 2 != 1) {
        m_fineMonth = date.year() * 12 + date.month();
        const qint64 amount = rng.cents(5000, 300000);
        const QString doc = QStringLiteral("AI %1").arg(++m_document, 6, 10, QChar(u'0'));
        entry(co, date, 4, kHistoryMulta, doc, QStringLiteral("AUTO DE INFRAÇÃO %1").arg(doc), 0,
              {{co.nonDeductibleLeaf, 'D', amount}, {leaf(co, Disponivel), 'C', amount}});
        produced += 2;
    }
    while (produced + 2 <= target) {
        int k = std::min<qint64>(sizes[rng.below(std::size(sizes))], target - produced);
        // An entry needs two items, so one left over could never be written. With a budget of 10
        // and 5 produced, a size of 4 would leave 1 and becomes 3, leaving 2. A size of 2 grows to
        // 3 if today's target allows it; otherwise the rest waits for a later day.
        if (budget - produced - k == 1) {
            if (k > 2) --k;
            else if (produced + 3 <= target) k = 3;
            else break;
        }
        // Walks the table, taking off weights until the number falls inside a row. A draw of 20
        // loses 14, then 4, and the remaining 2 is below 6, which picks the third row.
        int pickWeight = static_cast<int>(rng.below(static_cast<std::uint64_t>(totalWeight)));
        const Template* t = kTemplates;
        while (pickWeight >= t->weight) pickWeight -= t++->weight;
        const qint64 total = rng.cents(t->lo, t->hi);
        // One side keeps the whole total in one item and the other is split into k - 1 parts,
        // which gives exactly k balanced items. For k = 2 the split returns the total unchanged.
        const bool splitCredit = rng.chance(50);
        std::vector<Item> items;
        if (splitCredit) {
            items.push_back({leaf(co, t->debit), 'D', total});
            for (qint64 part : split(rng, total, k - 1)) items.push_back({leaf(co, t->credit), 'C', part});
        } else {
            for (qint64 part : split(rng, total, k - 1)) items.push_back({leaf(co, t->debit), 'D', part});
            items.push_back({leaf(co, t->credit), 'C', total});
        }
        // Slot 0 can come from either branch of this choice, so it receives more entries than any
        // other slot.
        const size_t slot = rng.chance(40) ? 0 : rng.below(m_slots.size());
        const QString doc = QStringLiteral("%1 %2").arg(QLatin1String(t->document)).arg(++m_document, 6, 10, QChar(u'0'));
        const QString complement = rng.chance(70) ? QStringLiteral("REF. %1").arg(doc) : QString();
        entry(co, date, t->origem, t->history, doc, complement, slot, items);
        produced += k;
    }
}

// Writes one closing entry per slot, so each branch closes on its own. Revenue of 1000 in credit
// and expense of 600 in debit give D 1000 and C 600; net is -400, so accumulated profits get C 400
// and both sides reach 1000.
void EntryWriter::closingEntries(Company& co, const QDate& date)
{
    const int lucros = co.leaves[LucrosAcum].front();
    const bool quarter = date.month() != 12;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        std::vector<Item> items;
        qint64 net = 0;  // debit balance of the results being closed
        for (size_t a = 0; a < co.accounts.size(); ++a) {
            // entry() books these items, which brings the balances to zero.
            const qint64 balance = m_results[slot][a];
            if (balance == 0) continue;
            items.push_back({static_cast<int>(a), balance > 0 ? 'C' : 'D', balance > 0 ? balance : -balance});
            net += balance;
        }
        if (items.empty()) continue;
        // Results that cancel out exactly already balance, so no item of zero is added for the
        // profit.
        if (net != 0) items.push_back({lucros, net > 0 ? 'D' : 'C', net > 0 ? net : -net});
        const QString doc = QStringLiteral("ENC %1").arg(date.toString(QStringLiteral("ddMMyyyy")));
        entry(co, date, 9, quarter ? kHistoryQuarterEnd : kHistoryYearEnd, doc,
              QStringLiteral("ENCERRAMENTO DAS CONTAS DE RESULTADO EM %1").arg(date.toString(QStringLiteral("dd/MM/yyyy"))),
              slot, items);
    }
}

void EntryWriter::flushDay(Company& co, const QDate& date)
{
    std::vector<quint64> keys;
    keys.reserve(m_day.size());
    for (const auto& [k, v] : m_day) keys.push_back(k);
    // The hash map has no defined order; sorting by account and then slot makes the rows come out
    // the same on every run.
    std::sort(keys.begin(), keys.end());
    for (quint64 k : keys) {
        const auto& [debit, credit] = m_day[k];
        m_totals << co.accounts[static_cast<size_t>(k >> 8)].key << date << m_slots[static_cast<size_t>(k & 0xFF)];
        m_totals.cents(debit).cents(credit);
    }
    m_day.clear();
}

void EntryWriter::company(Company& co, bool later)
{
    // Each company and pass has its own sequence, such as 1003 and 2003 for company 3, so a change
    // in one company's number of draws leaves the random values of the others alone.
    m_rng.emplace(m_m.options.seed, (later ? 2000 : 1000) + static_cast<std::uint64_t>(co.code));
    m_slots.clear();
    // The head office, when it has items, must come first: fines and the capital go to slot 0.
    // Without it, slot 0 is the first active branch.
    if (co.headOfficeItems) m_slots.emplace_back();
    for (const Branch& b : co.branches)
        if (b.active) m_slots.emplace_back(b.id);
    m_results.assign(m_slots.size(), std::vector<qint64>(co.accounts.size(), 0));
    m_fineMonth = 0;
    // The second pass goes on from the number the first one saved at its end, so the company's
    // document numbers do not start over.
    m_document = later ? co.documents : 0;

    // The tax-book periods of the main year: quarters or the whole year.
    m_book = nullptr;
    if (co.code <= 5 && !later) {
        auto& periods = m_m.bookPeriods[co.code];
        const int parts = co.quarterlyYears ? 4 : 1;
        for (int p = 0; p < parts; ++p) {
            PeriodTotals t;
            // For the third quarter p is 2 and parts is 4, so the start is month 1 + 24 / 4 = 7
            // and the end is 30 September.
            t.start = QDate(kMainYear, 1 + p * 12 / parts, 1);
            t.end = t.start.addMonths(12 / parts).addDays(-1);
            t.movement.assign(co.accounts.size(), 0);
            periods.push_back(std::move(t));
        }
        m_book = &periods;
    }

    std::vector<QDate> closings;
    for (const FiscalPeriod& f : co.periods)
        if (f.closed) closings.push_back(f.end);

    struct Span { QDate from; QDate to; qint64 budget; };
    std::vector<Span> spans;
    if (later) {
        for (int year : laterYears(m_m.options, co.code))
            spans.push_back({QDate(year, 12, 1), QDate(year, 12, 31), co.warmupItems});
    } else {
        spans = {{QDate(kMainYear - 1, 12, 1), QDate(kMainYear - 1, 12, 31), co.warmupItems},
                 {QDate(kMainYear, 1, 1), QDate(kMainYear, 12, 31), co.items}};
        // December of each earlier year comes last, so that the random sequence of the
        // main years stays as it was.
        for (int year : earlierYears(m_m.options, co.code))
            if (year < kMainYear - 1) spans.push_back({QDate(year, 12, 1), QDate(year, 12, 31), co.warmupItems});
    }
    for (const Span& span : spans) {
        int weekdays = 0;
        for (QDate d = span.from; d <= span.to; d = d.addDays(1))
            if (d.dayOfWeek() <= 5) ++weekdays;
        qint64 produced = 0;
        int index = 0;
        // Only the December before the main year opens with the capital; the earlier and later
        // Decembers do not repeat it.
        bool first = span.from.year() == kMainYear - 1;
        for (QDate d = span.from; d <= span.to; d = d.addDays(1)) {
            m_sequence = 0;
            if (d.dayOfWeek() <= 5 && !m_slots.empty()) {
                ++index;
                if (first) {
                    // The partners pay in the capital before anything else happens.
                    first = false;
                    // From 5,000,000.00 to 14,900,000.00 in steps of 100,000.00, held in cents.
                    const qint64 capital = 500000000 + static_cast<qint64>(m_rng->below(100)) * 10000000;
                    entry(co, d, 1, kHistoryCapital, QStringLiteral("CONTRATO SOCIAL"),
                          QStringLiteral("INTEGRALIZAÇÃO DO CAPITAL SOCIAL"), 0,
                          {{co.leaves[Disponivel].back(), 'D', capital}, {co.leaves[Capital].front(), 'C', capital}});
                    m_done -= 2;  // not part of the items asked for
                }
                // A running target rather than a daily share, so rounding loses nothing. A budget
                // of 100 over 23 weekdays gives 4, 8, 13 and so on, and exactly 100 on the last.
                const qint64 target = span.budget * index / weekdays;
                day(co, d, target, span.budget, produced);
            }
            // Outside the weekday test, because a period can end on a weekend. It follows day() so
            // that the last day's results are closed too, and precedes flushDay() so that the
            // closing items enter that day's totals.
            if (std::find(closings.begin(), closings.end(), d) != closings.end()) closingEntries(co, d);
            flushDay(co, d);
        }
    }
    co.documents = m_document;
}

} // namespace

void writeEntries(db::Connection& c, Model& m, const std::function<void(int)>& progress)
{
    EntryWriter w(c, m, progress);
    w.run();
    // Reports the end even when the items written fell short of the plan.
    if (progress) progress(100);
}

} // namespace hostdb::gen
