#pragma once
// Text forms of values in SPED files. No locale and no printf: the digits are produced
// here so that a file never depends on the machine's settings.
//
// Rounding: amount() writes the exact value (no rounding at all); fixed() rounds half
// away from zero to the places it is given. Both write a decimal comma, no thousands
// separator, a leading "-" for negative values and at least one integer digit.
#include "db/decimal.h"

#include <QByteArray>
#include <QDate>

namespace sped {

// General format: no trailing zeros and no comma for whole values.
// 1234.50 -> "1234,5", 1234.00 -> "1234", 0 -> "0", -0.01 -> "-0,01".
QByteArray amount(db::Decimal value);
// Exactly `places` decimals after rounding: fixed(1234.5, 2) -> "1234,50", fixed(0.125, 2) -> "0,13".
QByteArray fixed(db::Decimal value, int places);
// DDMMYYYY; a null date gives an empty text.
QByteArray date(QDate value);
// Decimal digits of a whole number.
QByteArray number(qint64 value);

// The same, appended to a buffer without a temporary (used by the line writer).
void appendAmount(QByteArray& out, db::Decimal value);
void appendFixed(QByteArray& out, db::Decimal value, int places);
void appendDate(QByteArray& out, QDate value);
void appendNumber(QByteArray& out, qint64 value);

} // namespace sped
