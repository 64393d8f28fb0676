#pragma once
// TF_PesquisaGlobal5: the shared search dialog (one instance, F_PesquisaGlobal5,
// created when the library loads and freed by LibExit). A screen hands it a statement;
// the user picks one row and the dialog returns one column of it, or null when the user
// cancelled (callers test the result for null).
//
// With the search bar (pgWordSearch) the user chooses a column, a comparison and the
// case rule and types a text: the condition is rewritten around the marker lines of
// the statement (sqltext.h), with the column as a quoted identifier taken from the
// result's own field names and the text as a bound parameter. Exactly one matching row
// is accepted at once; several leave the first one current (a silent abort: the focus
// stays in the search text); none changes nothing. A title click orders by the column.
// A column named ROWID (any case) is neither shown nor offered.
//
// The query is created for each Open, on the shared connection, and freed after it:
// the dialog itself opens nothing when it is created.
#include "components.h"
#include "dbgrid.h"
#include "formkit.h"
#include "stringtable.h"

#include <QDialog>
#include <QVariant>
#include <memory>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace framework {

enum pgStyle { pgSingle, pgWordSearch };

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // The query of the current Open (null outside one).
    TQuery* Query = nullptr;
    TDataSource* DS_Query;
    TDBGrid* DBGrid1;
    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QToolButton* B_Localiza;
    QToolButton* B_Tabela;
    QFrame* Panel1;
    QLineEdit* Word_Search;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    QMenu* PopupMenu1;
    QAction* Pesquisar1;
    QAction* OK1;
    QAction* Cancela1;
    QAction* Localizar1;
    TsiLang* siLang_F_PesquisaGlobal5;

    // Column ResultField (1-based) of the chosen row, or null when cancelled.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = {});

    // Steps.
    virtual void B_LocalizaClick();
    virtual void B_OKClick();
    virtual void B_CancelaClick();
    virtual void DBGrid1TitleClick(int column);
    virtual bool FormKeyPress(QKeyEvent* event);

private:
    void escondeRowid();
    std::unique_ptr<TQuery> m_query;
    KeyPreview* m_keyPreview;
};

// The single instance (null before the library loads and after LibExit).
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace framework
