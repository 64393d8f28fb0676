#pragma once
// The ECF layout family: one engine, and this table of what each layout version
// ("0001" to "0012", field 3 of 0000) does differently from the newest one.
//
// Every difference between the layouts is one named member of LayoutVersion; a member
// left out of a row keeps the newest layout's behaviour (the default below). The engine
// reads the member where the difference arises and never tests a version code. The
// field lists of the older layouts are the newest one's with the row's small patches
// (fieldLayout), and the registers whose fields differ between layouts (0010, 0020,
// K156, L100) are filled field by field from that list, by name. A layout that the
// engine does not write has `built` false and is refused before a run starts.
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
};
// In every layout an empty answer leaves the whole field empty: the field holds one
// character per quarter or month, or nothing (a quarterly assessment has no MES_BAL_RED,
// an immune or exempt entity no FORMA_TRIB_PER), never a few "0" alone.

// Which days L300 reads under each L030 line.
enum class L300Days {
    LPeriod,        // the L030 line's period, mappings valid for it
    ClosingEntry,   // the day of the year-end closing of the closing period, mappings valid for the closing
    LPeriodEnd,     // the L030 line's last day, mappings valid for the closing
};

// The incentive regimes that 0021 asks about, one S/N field each.
enum class Regimes0021 {
    Original,           // the regimes of the books of 2014 to 2023 (REPES ... OLIMPIADAS)
    Revised,            // the list of the books of 2024 (REPES ... REPETRO_TEMPORARIO)
    RevisedWithRedata,  // the same with REDATA (books of 2025)
};

enum class BlockM {
    None,
    Lalur,      // only with real profit or estimates ("R"/"E"), LALUR entries under A00 only, no LACS
    LalurLacs,
};

struct LayoutVersion {
    const char* code = "";    // "0009"
    const char* worker = "";  // "TF_ExportacaoECF_9"
    bool built = false;       // the engine writes this layout

    // Block 0.
    bool eventoScp = true;                // 0000 ends with EVENTO_SCP
    bool optPaes = false;                 // 0010 with OPT_PAES after OPT_REFIS
    bool transitionRegime = false;        // 0010 ends with OPT_EXT_RTT and DIF_FCONT instead of IND_REC_RECEITA
    PeriodChars quarterChars = PeriodChars::InClosing;
    PeriodChars monthChars = PeriodChars::InClosing;
    bool exportIndicators = false;        // 0020 with IND_DOA_ELEIT, IND_VEND_EXP and IND_COM_EXP
    bool indPaisAPais = true;             // 0020 with the constant "N" of IND_PAIS_A_PAIS
    bool indDerex = true;                 // 0020 with the constant "N" of IND_DEREX
    bool has0021 = true;
    bool indPrTransf = false;             // 0020 ends with IND_PR_TRANSF (the new transfer-pricing rules)
    bool cebas = true;                    // 0020 ends with POSSUI_CEBAS and CEBAS (the entity's CEBAS certificate)
    Regimes0021 regimes0021 = Regimes0021::RevisedWithRedata;
    bool qualifThreeDigits = true;        // 0930 qualification code with leading zeros

    // Block K.
    PeriodStyle periods = PeriodStyle::Closing;  // K030 and the quarter and month lines of L030
    bool a00InK030 = false;               // A00 with the month periods of K030
    bool closingEntryOncePerRun = false;  // the year-end closing read once for the closing period
    bool k156Movement = true;             // K156 with opening balance, debits and credits
    bool k356OpeningPlusDay = false;      // K356 amount = balance before the period end + the closing day's movement
    bool hasK915K935 = true;
    // A referential mapping under every balance line of every period: K156 under each
    // K155 line (also for an account with a balance but no movement in the period) and
    // K356 under each K355 line, and the income statement (L300) of every L030 line,
    // whether or not the period holds a year-end closing. The older layouts kept the
    // mapping of result accounts to the period of the year-end closing.
    bool mappingEveryPeriod = true;

    // Block L.
    bool l100ForClosing = false;          // L100 of the whole closing under every L030 line
    bool l100PerAccount = false;          // one L100 line per company account and code, not per code
    bool l100BalanceSheetOnly = false;    // only accounts with BALANCO_PATRIMONIAL = 1
    bool l100AnalyticOnly = true;         // only codes of TIPO "A"; else also codes equal to an unmapped account
    bool l100Movement = true;             // L100 with debits and credits
    L300Days l300 = L300Days::LPeriod;
    bool hasL210 = true;

    // Block M.
    BlockM blockM = BlockM::LalurLacs;
    bool m010CreatedIsEnd = false;        // M010 DT_AP_LAL always the closing's end date
    bool m010TributoAlwaysI = false;      // M010 COD_TRIBUTO always "I"

    // Blocks V, W and Y.
    bool hasV = true;
    bool hasW = true;
    bool hasY = true;
};

// Every layout, newest first.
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
