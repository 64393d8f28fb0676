#pragma once
// Pieces every base screen is built from: the white tool bar across the top, tool
// buttons, context menus whose items work by their shortcuts, the Enter-key navigation
// and the preview of typed keys.
#include <QDialog>
#include <QFrame>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>

class QAction;
class QColor;
class QKeyEvent;
class QHBoxLayout;
class QMenu;
class QTableView;
class QTableWidget;
class QWidget;

namespace framework {

// Panel_ToolBar (white, 37 pixels) holding Panel_TopToolBar (5 pixels), ToolBar1 and
// Bevel_Panel (a 3-pixel line along the bottom).
struct ToolBarPanels {
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QFrame* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QHBoxLayout* buttons = nullptr;  // ToolBar1's layout; ends with a stretch
};
ToolBarPanels makeToolBar(QWidget* owner);

// A tool button on ToolBar1: caption in bold navy under its picture.
QToolButton* addToolButton(const ToolBarPanels& bar, const QString& name, const QString& caption, const QString& hint,
                           int width, int height);
// The window's layout: the tool bar across the top and, filling the rest, the client
// area "ClientArea" (a vertical layout with the given margin) for the derived screen.
QWidget* makeClientArea(QWidget* window, QWidget* toolBar, int margin);

// A table of whole-row single selection that is not edited in place, with the given
// column titles and no row numbers; texts are not wrapped. Once filled, fitColumns
// sizes its columns to what they show.
QTableWidget* readOnlyGrid(QWidget* parent, const QString& name, const QStringList& titles);
// Sizes every column of a grid to its title and its texts (up to maxWidth pixels, past
// which the text is elided), so that no column is cut while another takes the width.
void fitColumns(QTableView* grid, int maxWidth = 420);
// Draws a button's caption (or a label's text) in a colour of its own while it is
// enabled; disabled, it greys as every disabled control does.
void setCaptionColour(QWidget* w, const QColor& colour);
// Makes an editor look like what it is: a read-only editor (QLineEdit, QPlainTextEdit,
// QTextEdit, or any widget told through setReadOnlyLook) gets the window's fill instead
// of the white of a field to type in, from now on and whenever its read-only state
// changes. A disabled one already greys text and fill.
void followReadOnlyLook(QWidget* editor);
void setReadOnlyLook(QWidget* editor, bool readOnly);
// Brings a control into view (the page of every tab widget it lies on becomes current,
// a scroll area scrolls to it) and gives it the focus when it takes one: where a
// refusal sends the user to fix a value.
void revealAndFocus(QWidget* control);
// A divider between tool buttons.
void addToolSeparator(const ToolBarPanels& bar);

// A menu item that works by its shortcut while the window is active, also when the
// menu is closed.
QAction* addMenuItem(QWidget* window, QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = {});

// Clicks a button the way a menu item does: only when it is enabled.
void clickButton(QAbstractButton* button);

// The Enter key of the screens: in a data grid, the next column (wrapping to the first);
// in a memo (when memoTakesEnter), the memo keeps it; elsewhere the focus moves to the
// next control. Returns true when the key was used.
bool enterNavigation(QWidget* window, bool memoTakesEnter);

// Moves the focus to the next control of the window that takes it.
void focusNextControl(QWidget* window);

// The screen sees typed keys before its controls: the handler gets every key press
// aimed at a widget of the window; true consumes it.
class KeyPreview : public QObject {
public:
    KeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<bool(QKeyEvent*)> m_handler;
};

// Removes the focus from every control of the window, so the editor being typed in
// hands its text to its field and runs its exit check.
void removeFocus(QWidget* window);

// The components a view-only lock or a string table deals with: the window's
// descendants that carry a name, without the inner parts of composite widgets.
QList<QObject*> ownedComponents(QWidget* window);

// The hourglass while a scope runs (a query rewritten and reopened), restored also
// when the scope ends by an exception.
class Ampulheta {
public:
    Ampulheta();
    ~Ampulheta();
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
};

// A screen's window whose every way of closing (close(), the title bar's button, Esc
// through reject()) asks FormClose first: false, or a failing step, keeps it open.
class TClosingDialog : public QDialog {
    Q_OBJECT
public:
    explicit TClosingDialog(QWidget* parent = nullptr) : QDialog(parent) {}
    virtual bool FormClose() { return true; }
    void reject() override;
    // Shown never smaller than its contents need.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closing = false;
};

} // namespace framework
