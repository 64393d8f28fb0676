#pragma once
// Number and date display formats of grids, fields and reports, with pt_BR separators.
//
// A number format is Delphi's float format: sections "positive;negative;zero", the
// placeholders 0 and #, "," for grouping and "." for the decimals, quoted literals around
// them (",0.00", "Total:,0", "0.00%"); an empty format writes the exact value with a
// decimal comma. A date format is Delphi's as well ("dd/mm/yyyy hh:nn": "m" is the month
// unless it follows an hour, "n" the minute).
#include "decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace db {

QString formatNumber(Decimal value, const QString& displayFormat);
QString formatDate(const QDate& date, const QString& displayFormat = QStringLiteral("dd/mm/yyyy"));
QString formatDateTime(const QDateTime& value, const QString& displayFormat = {});

// A date as a Brazilian user types it: "dd/mm/aaaa" or "d/m/aa" (with "/", "-" or "."
// between the parts), the digits alone ("ddmmaaaa", "ddmmaa"), or an ISO date
// "yyyy-mm-dd" as databases and other programs write it (a time after it is ignored).
// A two-digit year falls in 1950..2049. An invalid QDate when the text is no existing
// day.
QDate parseDate(const QString& text);
// How a date may be typed, as messages tell the user.
inline QString dateInputForms() { return QStringLiteral("dd/mm/aaaa ou só os dígitos, ddmmaaaa"); }

} // namespace db
