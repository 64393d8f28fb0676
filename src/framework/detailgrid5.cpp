/*
 * Base dialog for entering or changing one row of a dataset. NovoRegistro() and AlteraRegistro()
 * set MainTable, read the permissions, start the insert or edit and run the dialog modally;
 * ExcluiRegistro() deletes without opening it. Grava() posts, applies and calls OnCommit in one
 * transaction. When updates are not permitted, activating the window disables buttons and actions
 * and makes grids read-only, and the next NovoRegistro() gives back the recorded states. MainTable
 * must be set before Novo(), Altera() or Grava(), which use it untested.
 */
#include "detailgrid5.h"

#include "dbcontrols.h"
#include "entrygrid5.h"
#include "services.h"
#include "sqltext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace framework {

TF_DetailGrid5::TF_DetailGrid5(QWidget* parent) : TClosingDialog(parent)
{
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // Grava() and ExcluiRegistro() call OnCommit without a test, and calling an empty
    // std::function throws, so both handlers start as functions that do nothing.
    OnCommit = [](bool) {};
    OnCancel = [] {};

    const ToolBarPanels bar = makeToolBar(this);
    Panel_ToolBar = bar.Panel_ToolBar;
    ToolBar1 = bar.ToolBar1;
    B_Novo = addToolButton(bar, QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Gravar e inserir um registro"),
                           65, 26);
    B_Grava = addToolButton(bar, QStringLiteral("B_Grava"), QStringLiteral("&Grava"), QStringLiteral("Gravar e fechar a tela"),
                            65, 26);
    addToolSeparator(bar);
    B_Sair = addToolButton(bar, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), 65, 26);
    connect(B_Novo, &QToolButton::clicked, this, [this] { guarded([this] { B_NovoClick(); }); });
    connect(B_Grava, &QToolButton::clicked, this, [this] { guarded([this] { B_GravaClick(); }); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded([this] { B_SairClick(); }); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(this, PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
    Grava1 = addMenuItem(this, PopupMenu1, QStringLiteral("Grava1"), QStringLiteral("&Grava"), QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparator();
    Sair1 = addMenuItem(this, PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    connect(Novo1, &QAction::triggered, this, [this] { guarded([this] { Novo1Click(); }); });
    connect(Grava1, &QAction::triggered, this, [this] { guarded([this] { Grava1Click(); }); });
    connect(Sair1, &QAction::triggered, this, [this] { guarded([this] { Sair1Click(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    // Spare menu for grids of sub-records; its items do nothing in the base.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Adiciona1 = new QAction(QStringLiteral("&Adiciona"), this);
    Adiciona1->setObjectName(QStringLiteral("Adiciona1"));
    Adiciona1->setShortcut(QKeySequence(Qt::Key_Insert));
    // With this context the key works only while the focus is in a widget the action was added to,
    // or in a child of it. Novo1 uses Insert as well.
    Adiciona1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Modifica1 = new QAction(QStringLiteral("&Modifica"), this);
    Modifica1->setObjectName(QStringLiteral("Modifica1"));
    Modifica1->setShortcut(QKeySequence(Qt::Key_Return));
    Modifica1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Exclui1 = new QAction(QStringLiteral("&Exclui"), this);
    Exclui1->setObjectName(QStringLiteral("Exclui1"));
    Exclui1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Exclui1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PopupMenu2->addActions({Adiciona1, Modifica1, Exclui1});

    ClientArea = makeClientArea(this, Panel_ToolBar, 6);

    siLang_F_DetailGrid5 = new TsiLang(this, QStringLiteral("siLang_F_DetailGrid5"));
    TsiLang* t = siLang_F_DetailGrid5;
    t->string(QStringLiteral("IDS_0"), QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
              QStringLiteral("Do you delete record?"));
    t->string(QStringLiteral("IDS_1"), QStringLiteral("Dados alterados. Deseja gravar o registro?"),
              QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?"));
    t->caption(B_Novo, QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
    t->caption(B_Grava, QStringLiteral("&Grava"), QStringLiteral("&Graba"), QStringLiteral("&Save"));
    t->caption(B_Sair, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    t->hint(B_Novo, QStringLiteral("Gravar e inserir um registro"), QStringLiteral("Grabar e insertar un registro"),
            QStringLiteral("Save and insert a record"));
    t->hint(B_Grava, QStringLiteral("Gravar e fechar a tela"), QStringLiteral("Grabar y cerrar la pantalla"),
            QStringLiteral("Save and close the screen"));
    t->hint(B_Sair, QStringLiteral("Fechar a janela"), QStringLiteral("Cierre la ventana"), QStringLiteral("Close the window"));
    t->caption(Novo1, QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
    t->caption(Grava1, QStringLiteral("&Grava"), QStringLiteral("&Graba"), QStringLiteral("&Save"));
    t->caption(Sair1, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    t->caption(Adiciona1, QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Add"));
    t->caption(Modifica1, QStringLiteral("&Modifica"), QStringLiteral("&Modifica"), QStringLiteral("&Modify"));
    t->caption(Exclui1, QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete"));
    t->apply();

    // If FormKeyPress() throws, used stays false and the key is reported as not handled.
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        guarded([&] { used = FormKeyPress(e); });
        return used;
    });
}

// The cast is unchecked: it holds only while the layout of ClientArea is a QVBoxLayout.
QVBoxLayout* TF_DetailGrid5::clientLayout() const { return static_cast<QVBoxLayout*>(ClientArea->layout()); }

// The flag is set before the call, so FormCreate() runs once at most, even if it throws or leads
// back here.
void TF_DetailGrid5::ensureCreated()
{
    if (m_created) return;
    m_created = true;
    FormCreate();
}

// Callers may have cleared the handlers since the constructor ran, so the defaults are put back
// before the first use of the screen.
void TF_DetailGrid5::FormCreate()
{
    if (!OnCommit) OnCommit = [](bool) {};
    if (!OnCancel) OnCancel = [] {};
}

// Runs the opening steps in a fixed order: one-time creation, texts, first focus, activation. Each
// has its own guarded(), so an error in one does not skip the next.
void TF_DetailGrid5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; they are no new opening.
    if (event->spontaneous()) return;
    guarded([this] { ensureCreated(); });
    siLang_F_DetailGrid5->apply();
    if (!m_onShowRemovido) guarded([this] { FormShow(); });
    guarded([this] { FormActivate(); });
}

void TF_DetailGrid5::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) guarded([this] { FormActivate(); });
}

// isVisibleTo(this) asks whether the field would show inside this dialog, so the test does not
// depend on the dialog itself being visible yet.
void TF_DetailGrid5::FormShow()
{
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisibleTo(this)
        && FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

// Runs at showing and at every later activation, but locks only while a view-only opening is still
// waiting for its lock.
void TF_DetailGrid5::FormActivate()
{
    if (m_saveObjectsNow) aplicaBloqueio();
}

// Turns the screen into view-only and records the earlier state of what it locks.
void TF_DetailGrid5::aplicaBloqueio()
{
    raise();
    activateWindow();
    // Entry 0: the screen's show step is off while the lock is on.
    m_onShowRemovido = true;
    // A second view-only opening keeps the states recorded by the first one, so that the
    // next NovoRegistro gives back the states from before any lock.
    const bool registra = m_savedCount == 0;
    if (registra) {
        m_saved.clear();
        // The count starts at 1, not 0, so it is above zero even if no component gets recorded;
        // NovoRegistro() tells by it that a lock was applied. Three recorded components give 4.
        m_savedCount = 1;
    }
    for (QObject* o : ownedComponents(this)) {
        const QString kind = QString::fromLatin1(o->metaObject()->className());
        const QString name = o->objectName();
        // Components carrying this property stay usable in a view-only screen.
        if (o->property(kReadingAction).toBool()) continue;
        TSavedObject saved;
        saved.SavedObject = o;
        saved.SavedClass = kind;
        // The kind is compared by exact class name, which is what makes the unchecked casts valid.
        // Components of other kinds, text editors included, reach the continue below and are left
        // alone. B_Sair and Sair1 are excepted so the user can still leave.
        if (kind == QLatin1String("QToolButton") && name != QLatin1String("B_Sair")) {
            auto* b = static_cast<QToolButton*>(o);
            saved.Enabled = b->isEnabled();
            b->setEnabled(false);
        } else if (kind == QLatin1String("QAction") && name != QLatin1String("Sair1")) {
            auto* a = static_cast<QAction*>(o);
            saved.Enabled = a->isEnabled();
            a->setEnabled(false);
        } else if (kind == QLatin1String("framework::TDBGrid")) {
            auto* g = static_cast<TDBGrid*>(o);
            saved.ReadOnly = g->ReadOnly();
            g->setReadOnly(true);
        } else {
            continue;
        }
        // In a repeated lock the components may already be disabled; recording them again would
        // store the locked state as the original one.
        if (registra) {
            m_saved.push_back(saved);
            ++m_savedCount;
        }
    }
    // Cleared last, so later activations of the same opening do not lock again.
    m_saveObjectsNow = false;
}

// Gives each recorded component its earlier state and skips entries whose object is null.
// m_savedCount is left to the caller, and NovoRegistro() zeroes it right afterwards.
void TF_DetailGrid5::restauraBloqueio()
{
    m_onShowRemovido = false;
    for (const TSavedObject& s : m_saved) {
        QObject* o = s.SavedObject;
        if (!o) continue;
        if (s.SavedClass == QLatin1String("QToolButton")) static_cast<QToolButton*>(o)->setEnabled(s.Enabled);
        else if (s.SavedClass == QLatin1String("QAction")) static_cast<QAction*>(o)->setEnabled(s.Enabled);
        else if (s.SavedClass == QLatin1String("framework::TDBGrid")) static_cast<TDBGrid*>(o)->setReadOnly(s.ReadOnly);
    }
    m_saved.clear();
}

// Reads the permissions through the connection of MainTable, so MainTable has to be assigned
// first. Both opening methods call it, so the flags are renewed at each opening.
void TF_DetailGrid5::lePermissoesAtuais()
{
    const Permissoes p = lePermissoes(MainTable->connection());
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

// A row still in edit state after the dialog closes was neither saved nor discarded, for example
// one opened and left untouched; it is cancelled so the caller does not get back a dataset in edit
// state.
void TF_DetailGrid5::executaModal()
{
    exec();
    if (MainTable && MainTable->isActive() && MainTable->isEditing()) MainTable->cancel();
}

// Any earlier lock is lifted before the dialog shows, and the count is zeroed so that the next
// view-only opening records the states afresh.
void TF_DetailGrid5::NovoRegistro(db::Dataset& MTable)
{
    MainTable = &MTable;
    lePermissoesAtuais();
    if (m_savedCount > 0) restauraBloqueio();
    m_savedCount = 0;
    m_saveObjectsNow = false;
    Novo();
    executaModal();
}

// Without update permission the dialog still opens, for viewing. The lock is only requested here
// and applied by FormActivate() once the window shows. Altera() runs in that case too; FormClose()
// then closes without a question and executaModal() cancels the edit state.
void TF_DetailGrid5::AlteraRegistro(db::Dataset& MTable)
{
    MainTable = &MTable;
    lePermissoesAtuais();
    m_onShowRemovido = false;
    m_saveObjectsNow = NO_Update;
    Altera();
    executaModal();
}

namespace {

// Runs work in one transaction (the caller's, when one is open): commits on success;
// on failure rolls back, lets afterRollback restore the screen, and rethrows.
template <class Work, class AfterRollback>
void inOneTransaction(db::Connection& c, Work&& work, AfterRollback&& afterRollback)
{
    // A transaction that is already open is joined, and it is also ended here, by the commit or
    // the rollback below.
    if (!c.inTransaction()) c.begin();
    try {
        work();
        // Tested again because work() may have ended the transaction itself.
        if (c.inTransaction()) c.commit();
    } catch (...) {
        if (c.inTransaction()) {
            // An error of the rollback is swallowed so that the original one, which tells what
            // went wrong, is what the caller receives.
            try {
                c.rollback();
            } catch (...) {
            }
        }
        afterRollback();
        throw;
    }
}

} // namespace

// With Pergunta the answer replaces Retorno; without it the Retorno passed in decides, and
// anything but Yes leaves the row alone. OnCommit(true) runs before the commit, so an exception
// from it undoes the deletion.
void TF_DetailGrid5::ExcluiRegistro(db::Dataset& MTable, bool Pergunta, Button Retorno)
{
    if (Pergunta)
        Retorno = Prompter::current().message(this, siLang_F_DetailGrid5->GetText(QStringLiteral("IDS_0")),
                                              Icon::Confirmation, Yes | No);
    if (Retorno != Yes) return;
    // Set before the transaction starts, because Cancela() works on MainTable if the deletion
    // fails.
    MainTable = &MTable;
    inOneTransaction(
        MTable.connection(),
        [&] {
            MTable.remove();
            MTable.applyUpdates();
            OnCommit(true);
        },
        [&] { Cancela(); });
    // Reached only after the transaction succeeded; on failure the exception leaves the method
    // first and Cancela() has dropped the pending changes.
    MTable.commitUpdates();
}

void TF_DetailGrid5::Novo() { MainTable->insert(); }

void TF_DetailGrid5::Altera() { MainTable->edit(); }

// Saves the row; OnCommit(false) runs before the commit, so it can still stop the save by
// throwing. On failure the exception goes on to the caller, and neither commitUpdates() nor
// OnSaved runs.
void TF_DetailGrid5::Grava()
{
    db::Dataset& t = *MainTable;
    inOneTransaction(
        t.connection(),
        [&] {
            t.post();
            t.applyUpdates();
            OnCommit(false);
        },
        [&] {
            // The user corrects the row and tries again.
            try {
                // post() may already have ended the edit state when a later step failed, so it is
                // started again. An error here is swallowed to keep the original one.
                if (t.isActive() && !t.isEditing() && !t.isEmpty()) t.edit();
            } catch (...) {
            }
        });
    t.commitUpdates();
    if (OnSaved) OnSaved();
}

void TF_DetailGrid5::Cancela()
{
    if (MainTable && MainTable->isActive()) MainTable->cancelUpdates();
}

// Finishes the focused editor as if the user had left it, then gives the focus back. A toolbar
// click need not move the focus, so the last typed text might otherwise not have reached its
// field. Exceptions of the exit check reach the caller, which stops before saving.
void TF_DetailGrid5::ExecutaOnExit()
{
    QPointer<QWidget> foco = focusWidget();
    QPointer<TDBEdit> editor = qobject_cast<TDBEdit*>(foco.data());
    std::function<void(QObject*)> saida;
    // The check is taken off the editor so that losing the focus does not run it as well; it is
    // called directly below. Other kinds of focused widget only lose the focus.
    if (editor) saida = std::exchange(editor->OnExit, nullptr);
    // Used on success and on failure alike. The QPointers become null if the check destroys the
    // widget, and then nothing is restored.
    const auto devolve = [&] {
        if (editor) editor->OnExit = saida;
        if (foco && foco->isEnabled() && foco->isVisibleTo(this) && foco->focusPolicy() != Qt::NoFocus)
            foco->setFocus(Qt::OtherFocusReason);
    };
    try {
        removeFocus(this);
        if (saida) saida(editor.data());
    } catch (...) {
        devolve();
        throw;
    }
    devolve();
}

// Decides whether the dialog may close; false keeps it open. Yes saves, No discards, Cancel
// returns to the screen. The question appears only for pending updates, a changed row or changes
// reported by OutrasAlteracoes.
bool TF_DetailGrid5::FormClose()
{
    if (!MainTable || NO_Update) return true;
    // Comes before the tests for changes, so that text still in the focused editor is counted.
    if (MainTable->isActive() && MainTable->isEditing()) ExecutaOnExit();
    if (MainTable->isActive()
        && (MainTable->updatesPending() || registroAlterado(*MainTable) || (OutrasAlteracoes && OutrasAlteracoes()))) {
        const Button resposta = Prompter::current().message(this, siLang_F_DetailGrid5->GetText(QStringLiteral("IDS_1")),
                                                            Icon::Confirmation, Yes | No | Cancel);
        if (resposta == Cancel) return false;
        if (resposta == Yes) {
            try {
                Grava();
            } catch (const std::exception& e) {
                // A failed save is reported here and keeps the window open, with the row still
                // there to correct.
                handleError(e);
                return false;
            }
        } else {
            Cancela();
        }
    }
    return true;
}

// Only Enter without modifiers moves on; other keys are reported as not used.
bool TF_DetailGrid5::FormKeyPress(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
        return enterNavigation(this, true);
    return false;
}

// The order matters: if the exit check or the save throws, Novo() is not reached and the current
// row stays on screen. FormShow() then puts the focus back on the first field for the new row.
void TF_DetailGrid5::B_NovoClick()
{
    ExecutaOnExit();
    Grava();
    Novo();
    if (!m_onShowRemovido) FormShow();
}

// close() runs only when Grava() returned without an exception, so a refused row stays open.
void TF_DetailGrid5::B_GravaClick()
{
    ExecutaOnExit();
    Grava();
    close();
}

void TF_DetailGrid5::B_SairClick() { close(); }

// The menu items go through the toolbar buttons, so each command has a single handler.
void TF_DetailGrid5::Novo1Click() { clickButton(B_Novo); }
void TF_DetailGrid5::Grava1Click() { clickButton(B_Grava); }
void TF_DetailGrid5::Sair1Click() { clickButton(B_Sair); }

// Sorts by rewriting the dataset's statement and opening it again, not by reordering rows in the
// view. A null grid, a grid without dataset or a column out of range is ignored. column() also
// covers automatic columns, so a grid without a declared list can be sorted too.
void TF_DetailGrid5::CliqueTitulo(TDBGridBase* grid, int column)
{
    db::Dataset* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || column < 0 || column >= grid->columnCount()) return;
    Ampulheta ampulheta;
    const QString campo = sql::identificador(ds->connection().engine(), grid->column(column).fieldName);
    ds->setSql(sql::ordenaPor(ds->sql(), campo, sql::RegraWhere::SeSemOrderBy));
    ds->open();
}

} // namespace framework
