#pragma once
// Spreadsheet files from a table of cells: the Office Open XML workbook (.xlsx, through
// libxlsxwriter) and the legacy binary workbook (.xls, BIFF8 in a compound file, written
// by our own small writer: no Debian C/C++ library writes that format).
//
// A cell holds a number (double), a date (QDate or QDateTime), a text, or nothing, and
// the Excel number format it is shown with ("#,##0.00", "dd/mm/yyyy"; empty = General).
// Both writers produce one worksheet.
//
// Errors: korvo::Error when the table does not fit the format (.xls: 65,536 rows, 256
// columns) or the file cannot be written. The file is written under a temporary name
// and renamed at the end: a failed export leaves an existing file as it was.
#include <QList>
#include <QString>
#include <QVariant>

namespace host {

struct SheetCell {
    QVariant value;   // double, QDate, QDateTime, QString; invalid/null = empty cell
    QString format;   // Excel number format; empty = General (dates: "dd/mm/yyyy")
    bool bold = false;
};

struct SheetData {
    QString name = QStringLiteral("Plan1");
    QList<QList<SheetCell>> rows;
};

void writeXlsx(const QString& path, const SheetData& sheet);
void writeXls(const QString& path, const SheetData& sheet);

// The workbook bytes of writeXls (a compound file holding the "Workbook" stream).
QByteArray buildXls(const SheetData& sheet);

// A grid's display format (a float format such as ",0.00", "#,##0.00", "0.00%", or a
// date format such as "dd/mm/yyyy hh:nn") as an Excel number format.
QString excelNumberFormat(const QString& displayFormat);
// True when the (Excel) format shows a date or a time.
bool isDateFormat(const QString& excelFormat);

// Days since 1899-12-30 plus the fraction of the day: Excel's serial of a date (1900
// date system). Dates before 1900-03-01 have no such serial; the writers keep them as text.
double excelSerial(const QDateTime& dt);

} // namespace host
