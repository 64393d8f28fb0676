#pragma once
// TF_DetailGrid5: the base of every editing window. A modal dialog that edits the
// current row of a dataset owned by someone else (as a rule a list screen's MainTable,
// whose DS_MainTable its editors are bound to) and saves it.
//
// Openings: NovoRegistro (a new row), AlteraRegistro (the current row; view-only when
// the user may not change records) and ExcluiRegistro (delete, asking first). Each
// reads the user's rights again. When the dialog closes, a row still being edited is
// cancelled.
//
// Saving (Grava) and deleting run in one database transaction: post, apply the cached
// changes (the list's insert, modify or delete statement), OnCommit, commit; on any
// failure the transaction is rolled back, a saved row goes back to edit state (a
// deleted row comes back into the list) and the error propagates. A transaction the
// caller had open is committed or rolled back together with the save.
//
// View-only lock: AlteraRegistro with the change right withdrawn disables, when the
// window activates, every plain tool button but B_Sair and every menu item but Sair1,
// and makes plain data grids read-only; their states are kept and given back by the
// next NovoRegistro. A button or menu item that only reads (an export of what is
// stored, a file chooser) carries the property kReadingAction and stays as it is:
// reading is never withdrawn. The screen's FormShow is skipped while the lock is on.
//
// Closing (Esc, B_Sair, the window's button) with unsaved changes asks IDS_1 with Yes,
// No and Cancel: Yes saves (a failed save keeps the screen open), No discards every
// cached change, Cancel keeps the screen open. Nothing is asked when the change right is
// withdrawn.
//
// Steps are virtual methods named as the events they answer; see form5.h for FormCreate
// and the destructor.
#include "components.h"
#include "dbgrid.h"
#include "formkit.h"
#include "prompter.h"
#include "stringtable.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class QMenu;
class QVBoxLayout;

namespace framework {

class TF_DetailGrid5 : public TClosingDialog {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget* parent = nullptr);
    // Marks a control whose action writes nothing: the view-only lock leaves it alone.
    static constexpr const char* kReadingAction = "korvoReadingAction";

    QFrame* Panel_ToolBar;
    QFrame* ToolBar1;
    QToolButton* B_Novo;
    QToolButton* B_Grava;
    QToolButton* B_Sair;
    QMenu* PopupMenu1;
    QAction* Novo1;
    QAction* Grava1;
    QAction* Sair1;
    QMenu* PopupMenu2;
    QAction* Adiciona1;
    QAction* Modifica1;
    QAction* Exclui1;
    TsiLang* siLang_F_DetailGrid5;
    // The area under the tool bar, with a vertical layout, for the derived screen.
    QWidget* ClientArea;
    QVBoxLayout* clientLayout() const;

    // The dataset being edited, set by each opening.
    db::Dataset* MainTable = nullptr;
    // The editor focused when the screen shows.
    QPointer<QWidget> FirstTabField;
    // Runs inside the save and delete transactions after the changes were applied and
    // before the commit: true after a delete, false after a save.
    std::function<void(bool excluiu)> OnCommit;
    // Runs after a save went through (its transaction committed, or the caller's
    // transaction still open): the screen shows what is stored now.
    std::function<void()> OnSaved;
    std::function<void()> OnCancel;  // kept for derived screens; never called by the base
    // Changes the screen holds besides the main row (a grid of its own saved with the
    // row): closing with them asks IDS_1 as for a changed row.
    std::function<bool()> OutrasAlteracoes;

    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    // Operations.
    void NovoRegistro(db::Dataset& MTable);
    void AlteraRegistro(db::Dataset& MTable);
    // Deletes the current row after asking (Pergunta), or when Retorno is Yes.
    void ExcluiRegistro(db::Dataset& MTable, bool Pergunta = true, Button Retorno = No);
    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();

    void ensureCreated();

    // Steps.
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    bool FormClose() override;  // false keeps the screen open
    virtual bool FormKeyPress(QKeyEvent* event);
    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick();
    virtual void Novo1Click();
    virtual void Grava1Click();
    virtual void Sair1Click();
    // Title click of a data grid of sub-records.
    virtual void CliqueTitulo(TDBGridBase* grid, int column);

    // The view-only lock's record (entry 0, the screen's own show step, is kept as a
    // flag; the vector holds the locked controls).
    int SavedObjectsCount() const { return m_savedCount; }
    bool lockOn() const { return m_onShowRemovido; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TSavedObject {
        QPointer<QObject> SavedObject;
        QString SavedClass;
        bool Enabled = true;
        bool ReadOnly = false;
    };
    void lePermissoesAtuais();
    void restauraBloqueio();
    void aplicaBloqueio();
    void executaModal();

    std::vector<TSavedObject> m_saved;
    int m_savedCount = 0;
    bool m_saveObjectsNow = false;
    bool m_onShowRemovido = false;
    bool m_created = false;
    KeyPreview* m_keyPreview;
};

} // namespace framework
