#pragma once
// The ECF layout family: one engine, and this table of what each layout version
// ("0001" to "0009", field 3 of 0000) does differently from the newest one.
//
// Every difference between the layouts is one member of LayoutVersion; the engine reads
// the member where the difference arises and never tests a version code. A layout that
// the engine does not build yet has `built` false and is refused before a run starts.
// The engine builds layout 0009 today; the members that only older layouts set
// (k356OpeningPlusDay, l100Period, l300Period, l300OnClosingDay, the L100 styles other
// than Analytic, block M by GeraLalur) are read when those layouts are built.
#include "sped/layout.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ecf {

// How K030 (and, for quarters and months, L030) cut the closing into periods.
enum class PeriodStyle {
    Fixed,         // all four quarters and all twelve months, fixed calendar dates
    FixedUpToEnd,  // the fixed dates, only up to the closing's end month, the last one ending on the end date
    Closing,       // only the months and quarters the closing covers, clipped to its dates
};

// The characters of 0010 fields FORMA_TRIB_PER (one per quarter) and MES_BAL_RED (one per month).
enum class PeriodChars {
    Every,         // the value for every quarter / month
    UpToEnd,       // the value up to the closing's end month, "0" after it
    InClosing,     // the value inside the closing's months, "0" outside
    InClosingOrNothing,  // months: as InClosing, but nothing at all when MES_BAL_RED is empty
};

// Which lines L100 writes.
enum class L100Style {
    PerAccount,     // one line per company account and referential code, balance-sheet accounts only
    BalanceSheet,   // one line per referential code, balance-sheet accounts only, any TIPO
    AnyType,        // one line per referential code, any TIPO, plus codes equal to an unmapped account
    Analytic,       // one line per referential code of TIPO "A"
};

// Which days L100 and L300 read under each L030 line.
enum class LPeriodSource {
    Closing,       // the whole closing period under every L030 line
    LPeriod,       // the L030 line's own period
};

enum class BlockM { None, Lalur, LalurLacs };

struct LayoutVersion {
    const char* code;    // "0009"
    const char* worker;  // "TF_ExportacaoECF_9"
    bool built;          // the engine writes this layout

    // Block 0.
    int fields0010;                   // 15, 14 or 13 (with OPT_PAES, OPT_EXT_RTT and DIF_FCONT or not)
    bool difFcontEmptyWhenRttS;       // 0002: DIF_FCONT empty when OPT_EXT_RTT is "S" (0001: when "N")
    PeriodChars quarterChars;
    PeriodChars monthChars;
    bool extra0020Columns;            // IND_DOA_ELEIT, IND_VEND_EXP, IND_COM_EXP
    bool indPaisAPais;                // constant "N" in 0020
    bool indDerex;                    // constant "N" in 0020
    bool has0021;
    bool qualifThreeDigits;           // 0930 qualification code with leading zeros

    // Block K.
    PeriodStyle periods;              // K030 and the quarter and month lines of L030
    bool a00InK030;                   // A00 with the month periods of K030
    bool closingEntryOncePerRun;      // the year-end closing read once for the closing period
    bool k156FourFields;              // K156 without opening balance, debits and credits
    bool k356OpeningPlusDay;          // K356 amount = opening at the period end + the day's movement
    bool hasK915K935;

    // Block L.
    LPeriodSource l100Period;
    LPeriodSource l300Period;
    bool l300OnClosingDay;            // L300 reads the entry items of one day
    L100Style l100;
    bool hasL210;

    // Block M.
    BlockM blockM;
    bool m010CreatedIsEnd;            // M010 DT_AP_LAL always the closing's end date
    bool m010TributoAlwaysI;          // M010 COD_TRIBUTO always "I"

    // Blocks V, W and Y.
    bool hasV;
    bool hasW;
    bool hasY;
};

// Every layout, oldest first.
const QList<LayoutVersion>& layoutVersions();
// The layout with that version code, or nullptr.
const LayoutVersion* layoutVersion(QStringView code);

// The field names of every register the layout writes (for the writer's count check
// and for naming a field in a message).
sped::Layout fieldLayout(const LayoutVersion& layout);
// Register types in the order of the 9900 lines, up to 9001 (the writer adds the lines
// of 9900, 9990 and 9999 itself).
QList<QByteArray> registerOrder(const LayoutVersion& layout);

} // namespace ecf
