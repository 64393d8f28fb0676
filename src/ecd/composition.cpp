#include "composition.h"

#include <cstring>

namespace ecd {

namespace {

// One row per register, one letter per form in the order G, R, A, B, Z, as the manual's
// composition table gives them ("F" also stands for its conditional entries, such as
// I155 of form A, mandatory when I150 exists, or J935, mandatory for large companies).
struct Row {
    const char* reg;
    const char* forms;
};

constexpr Row kRows[] = {
    {"0000", "OOOOO"}, {"0001", "OOOOO"}, {"0007", "OOOOO"}, {"0990", "OOOOO"},
    {"I001", "OOOOO"}, {"I010", "OOOOO"}, {"I012", "NOOFO"}, {"I015", "NOOFO"},
    {"I030", "OOOOO"}, {"I050", "OOOOF"}, {"I051", "FFFFF"}, {"I052", "FFNFN"},
    {"I075", "FFFNF"}, {"I100", "FFFFF"}, {"I150", "OOFOF"}, {"I155", "OOFOF"},
    {"I200", "OOONN"}, {"I250", "OOONN"}, {"I300", "NNNON"}, {"I310", "NNNON"},
    {"I350", "FFNFN"}, {"I355", "FFNFN"}, {"I500", "NNNNO"}, {"I510", "NNNNO"},
    {"I550", "NNNNO"}, {"I555", "NNNNF"}, {"I990", "OOOOO"},
    {"J001", "OOOOO"}, {"J005", "FFNFN"}, {"J100", "FFNFN"}, {"J150", "FFNFN"},
    {"J801", "FFFFF"}, {"J900", "OOOOO"}, {"J930", "OOOOO"}, {"J932", "FFFFF"},
    {"J935", "FFFFF"}, {"J990", "OOOOO"},
    {"K001", "FFNFN"}, {"K030", "OONON"}, {"K100", "OONON"}, {"K200", "OONON"},
    {"K210", "FFNFN"}, {"K300", "OONON"}, {"K310", "FFNFN"}, {"K315", "OONON"},
    {"K990", "FFNFN"},
    {"9001", "OOOOO"}, {"9900", "OOOOO"}, {"9990", "OOOOO"}, {"9999", "OOOOO"},
};

constexpr char kForms[] = "GRABZ";

} // namespace

Presence presence(const QString& form, const char* reg)
{
    const QString f = form.trimmed();
    if (f.size() != 1) return Presence::NotApplicable;
    const char* at = std::strchr(kForms, f.at(0).toLatin1());
    if (!at || !*at) return Presence::NotApplicable;
    const auto column = at - kForms;
    for (const Row& r : kRows)
        if (std::strcmp(r.reg, reg) == 0) {
            switch (r.forms[column]) {
            case 'O': return Presence::Mandatory;
            case 'F': return Presence::Optional;
            default: return Presence::NotApplicable;
            }
        }
    return Presence::NotApplicable;
}

} // namespace ecd
