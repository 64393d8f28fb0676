#pragma once
// The ECF layout family: one engine, and this table of what each layout version
// ("0001" to "0009", field 3 of 0000) does differently from the newest one.
//
// Every difference between the layouts is one named member of LayoutVersion; a member
// left out of a row keeps the newest layout's behaviour (the default below). The engine
// reads the member where the difference arises and never tests a version code. The
// registers whose fields differ between layouts (0010, 0020, K156, L100) take their
// field list from the row, and the engine fills each field by its name. A layout that
// the engine does not write has `built` false and is refused before a run starts.
#include "sped/layout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <span>

namespace ecf {

// The field names of one register after REG, in file order.
using Fields = std::span<const char* const>;

// 0010 of layouts 0007 on; 0003 to 0006 with OPT_PAES; 0001 and 0002 with OPT_PAES,
// OPT_EXT_RTT and DIF_FCONT in place of IND_REC_RECEITA.
inline constexpr const char* k0010[] = {"HASH_ECF_ANTERIOR", "OPT_REFIS", "FORMA_TRIB", "FORMA_APUR", "COD_QUALIF_PJ",
                                        "FORMA_TRIB_PER", "MES_BAL_RED", "TIP_ESC_PRE", "TIP_ENT", "FORMA_APUR_I",
                                        "APUR_CSLL", "IND_REC_RECEITA"};
inline constexpr const char* k0010Paes[] = {"HASH_ECF_ANTERIOR", "OPT_REFIS", "OPT_PAES", "FORMA_TRIB", "FORMA_APUR",
                                            "COD_QUALIF_PJ", "FORMA_TRIB_PER", "MES_BAL_RED", "TIP_ESC_PRE", "TIP_ENT",
                                            "FORMA_APUR_I", "APUR_CSLL", "IND_REC_RECEITA"};
inline constexpr const char* k0010Rtt[] = {"HASH_ECF_ANTERIOR", "OPT_REFIS", "OPT_PAES", "FORMA_TRIB", "FORMA_APUR",
                                           "COD_QUALIF_PJ", "FORMA_TRIB_PER", "MES_BAL_RED", "TIP_ESC_PRE", "TIP_ENT",
                                           "FORMA_APUR_I", "APUR_CSLL", "OPT_EXT_RTT", "DIF_FCONT"};

// 0020 of layouts 0007 on; 0004 to 0006 with IND_DOA_ELEIT, IND_VEND_EXP and IND_COM_EXP;
// 0003 without IND_DEREX; 0001 and 0002 without IND_PAIS_A_PAIS either.
#define KORVO_ECF_0020_HEAD "IND_ALIQ_CSLL", "IND_QTE_SCP", "IND_ADM_FUN_CLU", "IND_PART_CONS", "IND_OP_EXT", \
    "IND_OP_VINC", "IND_PJ_ENQUAD", "IND_PART_EXT", "IND_ATIV_RURAL", "IND_LUC_EXP", "IND_RED_ISEN", "IND_FIN"
#define KORVO_ECF_0020_TAIL "IND_PGTO_EXT", "IND_ECOM_TI", "IND_ROY_REC", "IND_ROY_PAG", "IND_REND_SERV", \
    "IND_PGTO_REM", "IND_INOV_TEC", "IND_CAP_INF", "IND_PJ_HAB", "IND_POLO_AM", "IND_ZON_EXP", "IND_AREA_COM"
#define KORVO_ECF_0020_OLD KORVO_ECF_0020_HEAD, "IND_DOA_ELEIT", "IND_PART_COLIG", "IND_VEND_EXP", "IND_REC_EXT", \
    "IND_ATIV_EXT", "IND_COM_EXP", KORVO_ECF_0020_TAIL
inline constexpr const char* k0020[] = {KORVO_ECF_0020_HEAD, "IND_PART_COLIG", "IND_REC_EXT", "IND_ATIV_EXT",
                                        KORVO_ECF_0020_TAIL, "IND_PAIS_A_PAIS", "IND_DEREX"};
inline constexpr const char* k0020Export[] = {KORVO_ECF_0020_OLD, "IND_PAIS_A_PAIS", "IND_DEREX"};
inline constexpr const char* k0020PaisAPais[] = {KORVO_ECF_0020_OLD, "IND_PAIS_A_PAIS"};
inline constexpr const char* k0020First[] = {KORVO_ECF_0020_OLD};
#undef KORVO_ECF_0020_HEAD
#undef KORVO_ECF_0020_TAIL
#undef KORVO_ECF_0020_OLD

// K156 with opening balance and movement (0005 on), and its short form (0001 to 0004).
inline constexpr const char* kK156[] = {"COD_CTA_REF", "VL_SLD_INI", "IND_VL_SLD_INI", "VL_DEB", "VL_CRED",
                                        "VL_SLD_FIN", "IND_VL_SLD_FIN"};
inline constexpr const char* kK156Short[] = {"COD_CTA_REF", "VL_SLD_FIN", "IND_VL_SLD_FIN"};

// L100 with debits and credits (0005 on), and without them (0001 to 0004).
inline constexpr const char* kL100[] = {"CODIGO", "DESCRICAO", "TIPO", "NIVEL", "COD_NAT", "COD_CTA_SUP",
                                        "VAL_CTA_REF_INI", "IND_VAL_CTA_REF_INI", "VAL_CTA_REF_DEB",
                                        "VAL_CTA_REF_CRED", "VAL_CTA_REF_FIN", "IND_VAL_CTA_REF_FIN"};
inline constexpr const char* kL100Balances[] = {"CODIGO", "DESCRICAO", "TIPO", "NIVEL", "COD_NAT", "COD_CTA_SUP",
                                                "VAL_CTA_REF_INI", "IND_VAL_CTA_REF_INI", "VAL_CTA_REF_FIN",
                                                "IND_VAL_CTA_REF_FIN"};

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

// Which days L300 reads under each L030 line.
enum class L300Days {
    LPeriod,        // the L030 line's period, mappings valid for it
    ClosingEntry,   // the day of the year-end closing of the closing period, mappings valid for the closing
    LPeriodEnd,     // the L030 line's last day, mappings valid for the closing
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
    Fields fields0010 = k0010;
    PeriodChars quarterChars = PeriodChars::InClosing;
    PeriodChars monthChars = PeriodChars::InClosingOrNothing;
    Fields fields0020 = k0020;
    bool has0021 = true;
    bool qualifThreeDigits = true;        // 0930 qualification code with leading zeros

    // Block K.
    PeriodStyle periods = PeriodStyle::Closing;  // K030 and the quarter and month lines of L030
    bool a00InK030 = false;               // A00 with the month periods of K030
    bool closingEntryOncePerRun = false;  // the year-end closing read once for the closing period
    Fields fieldsK156 = kK156;
    bool k356OpeningPlusDay = false;      // K356 amount = balance before the period end + the closing day's movement
    bool hasK915K935 = true;

    // Block L.
    bool l100ForClosing = false;          // L100 of the whole closing under every L030 line
    bool l100PerAccount = false;          // one L100 line per company account and code, not per code
    bool l100BalanceSheetOnly = false;    // only accounts with BALANCO_PATRIMONIAL = 1
    bool l100AnalyticOnly = true;         // only codes of TIPO "A"; else also codes equal to an unmapped account
    Fields fieldsL100 = kL100;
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
