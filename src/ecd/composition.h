#pragma once
// Which registers each book form may carry: the composition of the books in the ECD
// layout 9 manual (its table of registers by form G, R, A, B, Z). The engine asks
// writes() before every register group it may leave out, and a file checker can test
// a finished book against presence().
//
// Block C is not listed: the tax authority's program fills it itself when the user
// recovers the previous book there, and files are not expected to carry it.
#include <QString>

namespace ecd {

enum class Presence {
    Mandatory,      // "O"
    Optional,       // "F": optional, or mandatory only under a condition of the manual
    NotApplicable,  // "N": the program rejects the register in a book of that form
};

// The presence of register `reg` ("I052") in a book of form `form` ("G", "R", "A", "B",
// "Z"). Registers this system never writes and unknown forms give NotApplicable.
Presence presence(const QString& form, const char* reg);

// True when a book of the form may carry the register.
inline bool allows(const QString& form, const char* reg) { return presence(form, reg) != Presence::NotApplicable; }

} // namespace ecd
