#pragma once
// TF_EntryGrid5: the base of every register screen: a window listing the rows of one
// main query (MainTable, cached updates written through UPD_MainTable) in the derived
// screen's grid, with a tool bar to create, change, delete, filter, print and close.
//
// The list screen does not edit rows itself: a derived screen creates its detail screen
// (TF_DetailGrid5) once, in its FormCreate, binds the detail's editors to DS_MainTable
// and calls NovoRegistro / AlteraRegistro / ExcluiRegistro with MainTable from
// B_NovoClick, B_AlteraClick and B_ExcluiClick. Both screens share MainTable, so a saved
// row shows in the list at once.
//
// Steps are virtual methods named as the events they answer (FormShow, B_FiltroClick,
// MainTableAfterPost, ...); a derived screen overrides one and normally calls the base
// step first. FormCreate runs once, at the latest before the screen is first shown
// (ensureCreated() runs it earlier). The destructor closes MainTable; a derived screen
// releases its own parts in its destructor. Errors of the steps go to the error dialog
// (framework::handleError); a silent abort is dropped.
//
// Main statements follow the marker convention of sqltext.h: the fixed statement, then
// "/* Clausula WHERE */" with the filter's condition, then "/* Clausula ORDER BY */"
// with the title-click ordering. A fixed statement that gives its columns quoted aliases
// ("Código") wraps the select in an outer select (with a name for the derived table,
// which PostgreSQL requires) so the aliases can be used in the condition and ordering.
#include "components.h"
#include "dbgrid.h"
#include "formkit.h"
#include "stringtable.h"

#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace framework {

class TF_FiltroGlobal2;

// The user's withdrawn rights for the current program, as the host answers them: a
// flag is set exactly when the host's function returns 1 (a null counts as 0).
struct Permissoes {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};
Permissoes lePermissoes(db::Connection& connection);

class TF_EntryGrid5 : public QWidget {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;

    // Components.
    TQuery* MainTable;
    TDataSource* DS_MainTable;
    TUpdateSQL* UPD_MainTable;
    TQuery* Q_Criterio_Filtro2;
    TUpdateSQL* Upd_Criterio;
    QFrame* Template_Panel1;
    QFrame* Panel_ToolBar;
    QFrame* ToolBar1;
    QToolButton* B_Novo;
    QToolButton* B_Altera;
    QToolButton* B_Exclui;
    QToolButton* B_Localiza;
    QToolButton* B_Pesquisa_Principal;
    QToolButton* B_Filtro;
    QToolButton* B_Print;
    QToolButton* B_Sair;
    QMenu* PopupMenu1;
    QAction* Novo1;
    QAction* Altera1;
    QAction* Exclui1;
    QAction* Filtro1;
    QAction* Imprime1;
    QAction* Sair1;
    TsiLang* siLang_F_EntryGrid5;
    // The area under the tool bar, with a vertical layout, for the derived screen's grid.
    QWidget* ClientArea;
    QVBoxLayout* clientLayout() const;

    // The grid B_PrintClick lists (set by the derived screen; the first one set counts).
    TDBGrid* Grid = nullptr;
    TcxGridDBTableView* cxGridTV = nullptr;
    TcxGridDBBandedTableView* cxGridBandTV = nullptr;

    bool NO_Insert() const { return m_permissoes.NO_Insert; }
    bool NO_Update() const { return m_permissoes.NO_Update; }
    bool NO_Delete() const { return m_permissoes.NO_Delete; }

    void ensureCreated();

    // Steps.
    virtual void FormCreate() {}
    virtual void FormShow();
    virtual bool FormClose();  // false keeps the screen open
    virtual bool FormKeyPress(QKeyEvent* event);
    virtual void B_NovoClick() {}
    virtual void B_AlteraClick() {}
    virtual void B_ExcluiClick() {}
    virtual void B_LocalizaClick();
    virtual void B_FiltroClick();
    virtual void B_PrintClick();
    virtual void B_SairClick();
    virtual void Novo1Click();
    virtual void Altera1Click();
    virtual void Exclui1Click();
    virtual void Filtro1Click();
    virtual void Imprime1Click();
    virtual void Sair1Click();
    virtual void MainTableAfterOpen();
    virtual void MainTableAfterPost();
    virtual void MainTableAfterDelete();
    // Events of MainTable the base leaves to the derived screen.
    virtual void MainTableAfterInsert() {}
    virtual void MainTableBeforePost() {}
    virtual void MainTableBeforeDelete() {}
    virtual void MainTableAfterScroll() {}
    virtual void Ativa_Desativa_Botoes();
    // Title click of a data grid: re-sorts the grid's dataset by the clicked column.
    virtual void CliqueTitulo(TDBGridBase* grid, int column);
    // Title click of a table view: the same, with the direction toggled per click.
    virtual void CliqueTituloCxGrid(TcxGridDBTableView* view, int column);
    // Binds a grid's title click to CliqueTitulo (data grid) or CliqueTituloCxGrid.
    void ligaCliqueTitulo(TDBGridBase* grid);

    // The listing's title: the string table's IDS_0 in the active language and the
    // screen's caption.
    QString tituloListagem() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copiaCriterios(db::Dataset& de, db::Dataset& para);

    TF_FiltroGlobal2* F_FiltroGlobal2 = nullptr;
    Permissoes m_permissoes;
    bool m_created = false;
};

} // namespace framework
