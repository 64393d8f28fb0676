#pragma once
// TF_FiltroGlobal2: the filter dialog of the list screens. The user builds a list of
// criteria (connector, column, operator, one or two values) on the columns of a list
// screen's main query; on OK the query's condition part (between the WHERE and ORDER BY
// marker lines) is rewritten, tried with "1 = 0" and, when the trial opens, the query is
// reopened with it. Columns come only from the query's own field names and every typed
// value is a bound parameter (see sqltext.h).
//
// Messages: "Data Inválida!" + line feed + carriage return + "Formato válido :
// DD/MM/AAAA" (error icon, then a silent abort) for a date criterion that is no
// dd/mm/yyyy date; "Erro no Critério de Seleção!" (error icon) when the trial fails or a
// criterion cannot be built. In both cases the main query is left as it was.
#include "components.h"
#include "dbcontrols.h"
#include "dbgrid.h"
#include "formkit.h"
#include "stringtable.h"

#include <QDialog>
#include <QVariantList>

class QLabel;

namespace framework {

class TF_FiltroGlobal2 : public QDialog {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);

    TQuery* Q_Criterio;
    TUpdateSQL* Upd_Criterio;
    TDataSource* DS_Criterio;
    QFrame* DBCtrlGrid1;
    TDBGrid* DBCtrlGrid1Linhas;  // the criteria, 8 rows visible; the current row is edited below
    TDBComboBox* DBComboBox3;    // connector
    TDBComboBox* DBComboBox1;    // column
    TDBComboBox* DBComboBox2;    // operator
    TDBEdit* DBEdit1;
    TDBEdit* DBEdit2;
    QFrame* DBNavigator1;
    QToolButton* nbInsert;
    QToolButton* nbDelete;
    QLabel* Label1;  // "Critério de Seleção"
    QLabel* Label2;  // "Campo"
    QLabel* Label3;  // "Operador"
    QLabel* Label4;  // "Valor"
    QToolButton* B_OK;
    QToolButton* B_Cancela;
    TsiLang* siLang_F_FiltroGlobal2;

    // The filter was applied.
    bool OK = false;

    // Lets the user edit the criteria and, on OK, rewrites and reopens the query.
    void Filtro(db::Dataset& query);

    // Steps.
    virtual void Q_CriterioNewRecord();
    virtual void DBComboBox2Change();
    void B_OKClick();
    void B_CancelaClick();

private:
    void ajustaValores();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QVariantList ParametersValues;
    QStringList m_nomesParametros;
    QString CampoDefault;
};

} // namespace framework
