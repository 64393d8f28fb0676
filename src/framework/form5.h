#pragma once
// The simple dialog bases: TF_Global_Form5, the common frame (a white tool bar across
// the top), and TF_Single_Form5, which adds the close button B_Sair, Esc to close and
// the Enter-key navigation. The inconsistency list, the parametrization copy dialogs
// and the reason dialog of extemporaneous entries derive from TF_Single_Form5.
//
// Steps of the screens are virtual methods named as the events they answer; a derived
// screen overrides one and normally calls the base step first:
// - FormCreate: the creation step, run once, at the latest just before the screen is
//   first shown. Code that needs it earlier (to read fields it fills) calls
//   ensureCreated(). The constructors only build the components, so that FormCreate
//   runs with the whole derived screen in place.
// - FormShow: each time the screen is shown.
// - FormClose: when the screen is about to close; false keeps it open.
// - FormKeyPress: every key typed in the screen, before its controls see it (for the
//   screens that preview keys); true consumes the key.
// - Destruction: the destructors free what the screens own (Qt's parent ownership), so
//   a derived screen releases its own parts in its destructor.
// Errors thrown by a step go to the error handler (framework::handleError).
#include "formkit.h"
#include "stringtable.h"

#include <QDialog>

class QMenu;
class QVBoxLayout;

namespace framework {

class TF_Global_Form5 : public TClosingDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QFrame* Panel_ToolBar;
    QFrame* Panel_TopToolBar;
    QFrame* ToolBar1;
    QFrame* Bevel_Panel;
    // The area under the tool bar, with a vertical layout, for the derived screen.
    QWidget* ClientArea;
    QVBoxLayout* clientLayout() const;

    void ensureCreated();
    bool created() const { return m_created; }

    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual bool FormKeyPress(QKeyEvent*) { return false; }

protected:
    void showEvent(QShowEvent* event) override;
    const ToolBarPanels& toolBar() const { return m_toolBar; }
    // Whether the window keeps the size the derived screen gave it.
    void setFixedSizeOnShow(bool fixed) { m_fixedSize = fixed; }

private:
    ToolBarPanels m_toolBar;
    bool m_created = false;
    bool m_fixedSize = true;
};

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair;
    QMenu* PopupMenu3;
    QAction* Sair1;
    TsiLang* siLang_F_Single_Form5;

    void FormCreate() override;
    bool FormKeyPress(QKeyEvent* event) override;
    virtual void B_SairClick();
    virtual void Sair1Click();

private:
    KeyPreview* m_keyPreview;
};

} // namespace framework
