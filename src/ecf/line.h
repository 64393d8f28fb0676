#pragma once
// The ECF line writer: one row of values becomes one line of the file.
//
// A row holds the register code, the fields in file order, and, for the registers
// written up to their end marker, the marker "#FIM#" followed by values that stay
// inside the engine. EscreveLinhaSped writes either the first `fieldCount` columns
// (block M, where each register has a fixed field count) or, with a field count of 0,
// every column before the end marker.
//
// Values: null gives an empty field; texts lose their leading and trailing blanks and
// control characters (so a single-blank column is an empty field); whole numbers are
// written in digits, amounts exactly with a decimal comma and no trailing zeros, dates
// as DDMMYYYY.
//
// Errors: korvo::Error when a row has no end marker or fewer columns than the field
// count (an engine fault); sped::ValueError, naming the register, the field and the
// record, for a value the file cannot carry ("|", a line break, a character outside
// Windows-1252); the writer's own errors for a field count that differs from the layout.
#include "db/decimal.h"
#include "sped/writer.h"

#include <QDate>
#include <QString>
#include <variant>
#include <vector>

namespace ecf {

using Value = std::variant<std::monostate, QString, qint64, db::Decimal, QDate>;
using Row = std::vector<Value>;

inline constexpr std::monostate Null{};
// The end marker of a row.
QString fim();

// The line writer over the file's sped::Writer (which counts the lines).
class LineWriter {
public:
    explicit LineWriter(sped::Writer& writer) : m_w(writer) {}
    sped::Writer& writer() { return m_w; }

    // Writes row as one line; `record` names where the values came from ("conta 1.1.01")
    // in the message of a value the file cannot carry.
    void EscreveLinhaSped(const Row& row, int fieldCount, const QString& record);

private:
    sped::Writer& m_w;
};

// Helpers for the amount columns: the absolute value and its "D"/"C" indicator
// (zero is "D").
inline db::Decimal absolute(db::Decimal v) { return v.abs(); }
inline QString indicator(db::Decimal v) { return v.isNegative() ? QStringLiteral("C") : QStringLiteral("D"); }

} // namespace ecf
