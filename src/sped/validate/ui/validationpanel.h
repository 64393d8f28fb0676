#pragma once
// The outcome of checking a generated SPED file, on a screen: the line
// "Arquivo gerado: N erros, M avisos", the list of problems (line, kind, register,
// field, what is wrong, what was expected) and a button that exports the list to a
// workbook through the grid export. Hidden until a report is shown.
#include "sped/validate/report.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace sped::validate {

class ValidationPanel : public QWidget {
public:
    explicit ValidationPanel(QWidget* parent = nullptr);

    void showReport(const Report& report);

    QLabel* LabelValidacao;          // "Arquivo gerado: N erros, M avisos"
    QTableView* GridValidacao;       // the problems
    QPushButton* B_ExportaValidacao; // "Exportar..."

private:
    QStandardItemModel* m_model;
};

} // namespace sped::validate
