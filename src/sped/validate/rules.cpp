#include "rules.h"

#include <QHash>

namespace sped::validate {

namespace {

struct Row {
    const char* reg;
    int level;
    const char* parents;  // blank-separated
};

// Levels and parents of the ECD layouts (the manual's "Nível hierárquico").
const Row kEcd[] = {
    {"0000", 0, ""},         {"0001", 1, "0000"},      {"0007", 2, "0001"},      {"0020", 2, "0001"},
    {"0035", 2, "0001"},     {"0150", 2, "0001"},      {"0180", 3, "0150"},      {"0990", 1, "0000"},
    {"C001", 1, "0000"},     {"C040", 2, "C001"},      {"C050", 3, "C040"},      {"C051", 4, "C050"},
    {"C052", 4, "C050"},     {"C150", 3, "C040"},      {"C155", 4, "C150"},      {"C600", 2, "C001"},
    {"C650", 3, "C600"},     {"C990", 1, "0000"},      {"I001", 1, "0000"},      {"I010", 2, "I001"},
    {"I012", 3, "I010"},     {"I015", 4, "I012"},      {"I020", 3, "I010"},      {"I030", 3, "I010"},
    {"I050", 3, "I010"},     {"I051", 4, "I050"},      {"I052", 4, "I050"},      {"I053", 4, "I050"},
    {"I075", 3, "I010"},     {"I100", 3, "I010"},      {"I150", 3, "I010"},      {"I151", 4, "I150"},
    {"I155", 4, "I150"},     {"I157", 5, "I155"},      {"I200", 3, "I010"},      {"I250", 4, "I200"},
    {"I300", 3, "I010"},     {"I310", 4, "I300"},      {"I350", 3, "I010"},      {"I355", 4, "I350"},
    {"I500", 3, "I010"},     {"I510", 3, "I010"},      {"I550", 3, "I010"},      {"I555", 4, "I550"},
    {"I990", 1, "0000"},     {"J001", 1, "0000"},      {"J005", 2, "J001"},      {"J100", 3, "J005"},
    {"J150", 3, "J005"},     {"J200", 3, "J005"},      {"J210", 3, "J005"},      {"J215", 4, "J210"},
    {"J800", 3, "J005"},     {"J801", 2, "J001"},      {"J900", 2, "J001"},      {"J930", 3, "J900"},
    {"J932", 3, "J900"},     {"J935", 3, "J900"},      {"J990", 1, "0000"},      {"K001", 1, "0000"},
    {"K030", 2, "K001"},     {"K100", 3, "K030"},      {"K110", 4, "K100"},      {"K115", 5, "K110"},
    {"K200", 3, "K030"},     {"K210", 4, "K200"},      {"K300", 3, "K030"},      {"K310", 4, "K300"},
    {"K315", 5, "K310"},     {"K990", 1, "0000"},      {"9001", 1, "0000"},      {"9900", 2, "9001"},
    {"9990", 1, "0000"},     {"9999", 1, "0000"},
};

// Levels and parents of the ECF registers of the blocks the engines write and of the
// blocks C and E that the tax authority's program fills in.
const Row kEcf[] = {
    {"0000", 0, ""},     {"0001", 1, "0000"}, {"0010", 2, "0001"}, {"0020", 2, "0001"}, {"0021", 2, "0001"},
    {"0030", 2, "0001"}, {"0035", 2, "0001"}, {"0930", 2, "0001"}, {"0990", 1, "0000"},
    {"C001", 1, "0000"}, {"C040", 2, "C001"}, {"C050", 3, "C040"}, {"C051", 4, "C050"}, {"C053", 4, "C050"},
    {"C100", 3, "C040"}, {"C150", 3, "C040"}, {"C155", 4, "C150"}, {"C157", 5, "C155"}, {"C350", 3, "C040"},
    {"C355", 4, "C350"}, {"C990", 1, "0000"},
    {"E001", 1, "0000"}, {"E010", 2, "E001"}, {"E015", 3, "E010"}, {"E020", 2, "E001"}, {"E030", 2, "E001"},
    {"E155", 3, "E030"}, {"E355", 3, "E030"}, {"E990", 1, "0000"},
    {"J001", 1, "0000"}, {"J050", 2, "J001"}, {"J051", 3, "J050"}, {"J053", 3, "J050"}, {"J100", 2, "J001"},
    {"J990", 1, "0000"},
    {"K001", 1, "0000"}, {"K030", 2, "K001"}, {"K155", 3, "K030"}, {"K156", 4, "K155"}, {"K355", 3, "K030"},
    {"K356", 4, "K355"}, {"K915", 3, "K030"}, {"K935", 3, "K030"}, {"K990", 1, "0000"},
    {"L001", 1, "0000"}, {"L030", 2, "L001"}, {"L100", 3, "L030"}, {"L200", 3, "L030"}, {"L210", 3, "L030"},
    {"L300", 3, "L030"}, {"L990", 1, "0000"},
    {"M001", 1, "0000"}, {"M010", 2, "M001"}, {"M030", 2, "M001"}, {"M300", 3, "M030"}, {"M305", 4, "M300"},
    {"M310", 4, "M300"}, {"M312", 5, "M310"}, {"M315", 4, "M300"}, {"M350", 3, "M030"}, {"M355", 4, "M350"},
    {"M360", 4, "M350"}, {"M362", 5, "M360"}, {"M365", 4, "M350"}, {"M410", 3, "M030"}, {"M415", 4, "M410"},
    {"M500", 3, "M030"}, {"M990", 1, "0000"},
    {"9001", 1, "0000"}, {"9100", 2, "9001"}, {"9900", 2, "9001"}, {"9990", 1, "0000"}, {"9999", 1, "0000"},
};

using Table = QHash<QByteArray, Placement>;

Table makeTable(const Row* begin, const Row* end)
{
    Table t;
    for (const Row* r = begin; r != end; ++r) {
        Placement p;
        p.level = r->level;
        for (const QByteArray& parent : QByteArray(r->parents).split(' '))
            if (!parent.isEmpty()) p.parents << parent;
        t.insert(QByteArray(r->reg), p);
    }
    return t;
}

const Table& table(Kind kind)
{
    static const Table ecd = makeTable(std::begin(kEcd), std::end(kEcd));
    static const Table ecf = makeTable(std::begin(kEcf), std::end(kEcf));
    return kind == Kind::Ecd ? ecd : ecf;
}

// D/C indicators: IND_DC..., IND_VL_..., IND_VAL..., IND_SLD... (the older ECD J150's
// IND_VL holds other letters and is left out).
bool debitCreditIndicator(QByteArrayView field)
{
    if (!field.startsWith("IND_") || field == "IND_VL") return false;
    return field.startsWith("IND_DC") || field.startsWith("IND_VL_") || field.startsWith("IND_VAL")
        || field.startsWith("IND_SLD");
}

} // namespace

Placement placementOf(Kind kind, QByteArrayView reg)
{
    const Table& t = table(kind);
    const auto it = t.constFind(reg.toByteArray());
    if (it != t.cend()) return *it;
    Placement p;
    if (reg.endsWith("001") || reg.endsWith("990")) {
        p.level = 1;
        p.parents << "0000";
    } else {
        p.level = -1;  // unknown: only its block is checked
    }
    return p;
}

QByteArrayView blockOrder(Kind kind)
{
    return kind == Kind::Ecd ? QByteArrayView("0CIJK9") : QByteArrayView("0CEJKLMNPQTUVWXY9");
}

bool carriesSign(Kind kind, const RegisterDef& reg, const FieldDef& field)
{
    if (reg.typed) return field.signedValue;
    if (kind != Kind::Ecf || field.type != FieldType::Amount) return false;
    for (const FieldDef& f : reg.fields)
        if (debitCreditIndicator(f.name)) return false;
    return true;
}

QList<QByteArrayView> codesOf(Kind kind, const QString& version, QByteArrayView reg, QByteArrayView field)
{
    using L = QList<QByteArrayView>;
    const bool ecd = kind == Kind::Ecd;
    if (field == "IND_DAD") return L{"0", "1"};
    // The part B entry says credit, debit, the year's tax loss or the negative social
    // contribution base (CR, DB, PF, BC: the manuals of layouts 11 and 12, and the layouts
    // from 0003 on); the codes of the first two layouts are not known here.
    if (!ecd && reg == "M410" && field == "IND_VAL_LAN_LALB_PB")
        return version >= u"0003" ? L{"CR", "DB", "PF", "BC"} : L{};
    if (debitCreditIndicator(field)) return L{"D", "C"};
    if (reg == "0000" && field == "LECD" && ecd) return L{"LECD"};
    if (reg == "0000" && field == "LECF" && !ecd) return L{"LECF"};
    if ((reg == "I050" || reg == "K200" || reg == "J050") && field == "IND_CTA") return L{"S", "A"};
    if ((reg == "I050" || reg == "K200" || reg == "J050") && field == "COD_NAT")
        return L{"01", "02", "03", "04", "05", "09"};
    if (!ecd && (reg == "K030" || reg == "L030" || reg == "M030") && field == "PER_APUR")
        return L{"A00", "A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10", "A11", "A12",
                 "T01", "T02", "T03", "T04"};
    if (!ecd && (reg == "L100" || reg == "L300") && field == "TIPO") return L{"S", "A"};
    if (!ecd && (reg == "M300" || reg == "M350") && field == "IND_RELACAO") return L{"1", "2", "3", "4"};
    // Addition, exclusion, loss offset, the profit (the manuals of layouts 11 and 12); every
    // layout is held to them, as the sums of part A read them. "R" is the role of a title
    // line, which this system's files carry on those lines (the manuals leave the field
    // empty there).
    if (!ecd && (reg == "M300" || reg == "M350") && field == "TIPO_LANCAMENTO")
        return L{"A", "E", "P", "L", "R"};
    if (!ecd && reg == "0010" && field == "FORMA_APUR") return L{"A", "T"};
    if (!ecd) return {};
    if (reg == "I010" && field == "IND_ESC") return L{"G", "R", "A", "B", "Z"};
    if (reg == "I200" && field == "IND_LCTO") return L{"N", "E", "X"};
    if ((reg == "J100" || reg == "J150") && field == "IND_COD_AGL") return L{"T", "D"};
    if (reg == "J150" && field == "IND_GRP_DRE") return L{"D", "R"};
    // Older layouts number the balance groups "1" and "2" instead.
    if (reg == "J100" && field == "IND_GRP_BAL" && version >= u"7.00") return L{"A", "P"};
    if (reg == "0000") {
        if (field == "IND_ESC_CONS" || field == "IDENT_MF") return L{"S", "N"};
        // Up to 4.00 a replacement book says whether it keeps, lacks or changes the NIRE.
        if (field == "IND_FIN_ESC" && version < u"5.00") return L{"0", "1", "2", "3"};
        if (field == "IND_FIN_ESC" || field == "IND_NIRE" || field == "IND_GRANDE_PORTE"
            || field == "IND_CENTRALIZADA" || field == "IND_MUDANC_PC")
            return L{"0", "1"};
        if (field == "TIP_ECD") return L{"0", "1", "2"};
        if (field == "IND_SIT_INI_PER") return L{"0", "1", "2", "3"};
        // Split, merger, incorporation, extinction; a book without a special situation
        // leaves the field empty. Up to the books of 2015 (layouts before 5.00) the table
        // also had the transformation (5) and the transfer of the head office (6), which
        // stopped being special situations in 2016.
        if (field == "IND_SIT_ESP")
            return version < u"5.00" ? L{"1", "2", "3", "4", "5", "6"} : L{"1", "2", "3", "4"};
    }
    return {};
}

QByteArrayView periodTaxationCodes(qint64 formaTrib, bool refis, bool annual)
{
    switch (formaTrib) {
    case 1: return "0R";
    case 2: return "0RA";
    case 3: return !refis ? "0PR" : annual ? "0EP" : "0RP";
    case 4: return !refis ? "0APR" : annual ? "0AEP" : "0ARP";
    case 5: return "0P";
    case 6: return "0A";
    case 7: return "0AP";
    case 10: return "S";
    default: return {};
    }
}

} // namespace sped::validate
