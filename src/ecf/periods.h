#pragma once
// The periods of the ECF: the lines K030, L030 and M030, one per period, with the dates
// that the balances and entries under each line are read for.
//
// A closing runs from its start date S to its end date E. Quarter periods are T01 to
// T04, month periods A01 to A12 (each from the start of the closing, or of the year, to
// the end of its month), the annual period A00. Lines come sorted by PER_APUR and
// without duplicates.
#include "layout.h"

#include <QDate>
#include <QString>
#include <vector>

namespace ecf {

struct Period {
    QString perApur;  // "T01", "A00", "A12"
    QDate ini;        // DT_INI
    QDate fin;        // DT_FIN
    friend bool operator==(const Period&, const Period&) = default;
};

// The closing's answers that decide which periods exist (as read with its 0000 line).
struct PeriodFlags {
    QDate start;               // DATA_INICIAL
    QDate end;                 // DATA_FINAL
    QString formaApuracao;     // ECF_FORMA_APURACAO: "A" annual, "T" quarterly
    QString mesBalRed;         // ECF_MES_BAL_RED, only for an annual closing (blank otherwise)
    QString formaTribPer;      // ECF_FORMA_TRIB_PER
    int formaTributacao = 0;   // ECF_FORMA_TRIBUTACAO, 0 when empty
    QString tipEscPre;         // ECF_TIP_ESC_PRE

    // The company keeps books in the sense of the ECF: taxed on real profit or
    // arbitrated (1 to 4), or on presumed profit or exempt with full bookkeeping ("C").
    bool bookkeeping() const;
    bool annual() const { return formaApuracao == u"A"; }
};

// Quarters the closing covers, clipped to its dates (the newest layouts).
std::vector<Period> closingQuarters(QDate start, QDate end);
// Months the closing covers, each from the start (A01: 1 January) to the month's end.
std::vector<Period> closingMonths(QDate start, QDate end);
// All four quarters and all twelve months with calendar dates in the closing's years;
// T04 and A12 end on `lastEnd` (31 December, or the closing's end date).
std::vector<Period> fixedQuarters(QDate start, QDate end, QDate lastEnd);
std::vector<Period> fixedMonths(QDate start, QDate end, QDate lastEnd);
Period annualPeriod(QDate start, QDate end);

std::vector<Period> k030Periods(const PeriodFlags& flags, const LayoutVersion& layout);
std::vector<Period> l030Periods(const PeriodFlags& flags, const LayoutVersion& layout);
std::vector<Period> m030Periods(const PeriodFlags& flags);

} // namespace ecf
