#pragma once
// Export of a grid to an Excel workbook (.xls or .xlsx).
//
// A grid is any item view: a table view, or a tree view whose parent rows are groups.
// The export takes every row of the model (all fetched first, groups expanded, selection
// ignored), the visible columns in their on-screen order, the header captions, and each
// column's display format in the grid's own syntax (",0.00", "#,##0.00", "dd/mm/yyyy").
// Data-bound grids (framework::TDBGridBase, a db::DatasetModel) give their fields'
// stored values and display formats. Any other model gives its values in Qt::EditRole
// (Qt::DisplayRole when empty) and its formats as DisplayFormatRole data, of the item
// first and of the column header (horizontal headerData) next. Numbers and dates stay
// numbers and dates with their format.
#include "spreadsheet/spreadsheet.h"

#include <QString>

class QAbstractItemView;
class QWidget;

namespace host {

inline constexpr int DisplayFormatRole = 0x0100 + 0x4B01;  // Qt::UserRole + 0x4B01

// The cells of a grid as they would be exported (header row first, bold).
SheetData gridToSheet(const QAbstractItemView* grid);

// Asks for the file to export to: "" when cancelled or when the user declines to
// replace an existing file. A name without an extension gets the chosen type's.
QString EscolheArquivoExcel(QWidget* parent = nullptr);

// Asks for the file and writes the workbook; "Extensão de arquivo não suportada!" for
// any extension but .xls and .xlsx (in any case). Ends with the information
// "Exportação do grid concluída.".
void ExportaGridExcel(QAbstractItemView* grid);

} // namespace host
