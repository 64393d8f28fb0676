#include "periods.h"

#include <algorithm>

namespace ecf {

namespace {

QString code(char kind, int n) { return QStringLiteral("%1%2").arg(QLatin1Char(kind)).arg(n, 2, 10, QLatin1Char('0')); }

QDate monthEnd(int year, int month) { return QDate(year, month, 1).addMonths(1).addDays(-1); }

void sortUnique(std::vector<Period>& periods)
{
    std::stable_sort(periods.begin(), periods.end(),
                     [](const Period& a, const Period& b) { return a.perApur < b.perApur; });
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
}

void append(std::vector<Period>& to, const std::vector<Period>& from) { to.insert(to.end(), from.begin(), from.end()); }

// Periods of K030 and, for quarters and months, L030 in the layout's style.
std::vector<Period> quarters(const PeriodFlags& f, PeriodStyle style)
{
    switch (style) {
    case PeriodStyle::Fixed: return fixedQuarters(f.start, f.end, QDate(f.end.year(), 12, 31));
    case PeriodStyle::FixedUpToEnd: {
        std::vector<Period> all = fixedQuarters(f.start, f.end, f.end);
        std::vector<Period> kept;
        for (int q = 0; q < 4; ++q)
            if (f.end.month() >= q * 3 + 1) kept.push_back(all[std::size_t(q)]);
        return kept;
    }
    case PeriodStyle::Closing: break;
    }
    return closingQuarters(f.start, f.end);
}

std::vector<Period> months(const PeriodFlags& f, PeriodStyle style)
{
    switch (style) {
    case PeriodStyle::Fixed: return fixedMonths(f.start, f.end, QDate(f.end.year(), 12, 31));
    case PeriodStyle::FixedUpToEnd: {
        std::vector<Period> all = fixedMonths(f.start, f.end, f.end);
        all.resize(std::size_t(f.end.month()));
        return all;
    }
    case PeriodStyle::Closing: break;
    }
    return closingMonths(f.start, f.end);
}

} // namespace

bool PeriodFlags::bookkeeping() const
{
    const int t = formaTributacao;
    if (t >= 1 && t <= 4) return true;
    return (t == 5 || t == 7 || t == 8 || t == 9) && tipEscPre == u"C";
}

std::vector<Period> closingQuarters(QDate start, QDate end)
{
    std::vector<Period> result;
    const int sm = start.month();
    const int em = end.month();
    for (int q = 1; q <= 4; ++q) {
        const int first = q * 3 - 2;
        const int last = q * 3;
        if (!(sm <= last && em >= first)) continue;
        const QDate ini = (q == 1 ? sm == 1 : sm <= first) ? QDate(start.year(), first, 1) : start;
        const QDate fin = (q < 4 && em >= last) ? monthEnd(end.year(), last) : end;
        result.push_back({code('T', q), ini, fin});
    }
    return result;
}

std::vector<Period> closingMonths(QDate start, QDate end)
{
    std::vector<Period> result;
    for (int m = start.month(); m <= end.month(); ++m) {
        const QDate ini = m == 1 ? QDate(start.year(), 1, 1) : start;
        const QDate fin = m == 12 ? end : monthEnd(end.year(), m);
        result.push_back({code('A', m), ini, fin});
    }
    return result;
}

std::vector<Period> fixedQuarters(QDate start, QDate end, QDate lastEnd)
{
    std::vector<Period> result;
    for (int q = 1; q <= 4; ++q)
        result.push_back({code('T', q), QDate(start.year(), q * 3 - 2, 1),
                          q == 4 ? lastEnd : monthEnd(end.year(), q * 3)});
    return result;
}

std::vector<Period> fixedMonths(QDate start, QDate end, QDate lastEnd)
{
    std::vector<Period> result;
    for (int m = 1; m <= 12; ++m)
        result.push_back({code('A', m), QDate(start.year(), 1, 1), m == 12 ? lastEnd : monthEnd(end.year(), m)});
    return result;
}

Period annualPeriod(QDate start, QDate end) { return {QStringLiteral("A00"), start, end}; }

std::vector<Period> k030Periods(const PeriodFlags& f, const LayoutVersion& layout)
{
    std::vector<Period> result;
    if (!f.bookkeeping()) return result;
    if (f.formaApuracao == u"T" || (f.annual() && f.formaTributacao == 2)) append(result, quarters(f, layout.periods));
    if (f.annual() && f.formaTributacao != 2) {
        append(result, months(f, layout.periods));
        if (layout.a00InK030) result.push_back(annualPeriod(f.start, f.end));
    }
    sortUnique(result);
    return result;
}

std::vector<Period> l030Periods(const PeriodFlags& f, const LayoutVersion& layout)
{
    std::vector<Period> result;
    if ((f.formaApuracao == u"T" || (f.annual() && f.formaTributacao == 2)) && f.formaTribPer == u"R")
        append(result, quarters(f, layout.periods));
    if (f.annual() && f.formaTributacao != 2) {
        result.push_back(annualPeriod(f.start, f.end));
        if (f.mesBalRed == u"B") append(result, months(f, layout.periods));
    }
    sortUnique(result);
    return result;
}

std::vector<Period> m030Periods(const PeriodFlags& f)
{
    std::vector<Period> result;
    if (!f.bookkeeping()) return result;
    if (f.formaApuracao == u"T" || (f.annual() && f.formaTributacao == 2))
        append(result, fixedQuarters(f.start, f.end, f.end));
    if (f.annual() && f.formaTributacao != 2) {
        result.push_back(annualPeriod(f.start, f.end));
        append(result, fixedMonths(f.start, f.end, f.end));
    }
    sortUnique(result);
    return result;
}

} // namespace ecf
