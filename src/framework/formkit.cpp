#include "formkit.h"

#include "dbcontrols.h"
#include "dbgrid.h"
#include "services.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace framework {

ToolBarPanels makeToolBar(QWidget* owner)
{
    ToolBarPanels p;
    p.Panel_ToolBar = new QFrame(owner);
    p.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    p.Panel_ToolBar->setFixedHeight(37);
    p.Panel_ToolBar->setAutoFillBackground(true);
    QPalette pal = p.Panel_ToolBar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p.Panel_ToolBar->setPalette(pal);
    auto* v = new QVBoxLayout(p.Panel_ToolBar);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    p.Panel_TopToolBar = new QFrame(p.Panel_ToolBar);
    p.Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    p.Panel_TopToolBar->setFixedHeight(5);
    p.ToolBar1 = new QFrame(p.Panel_ToolBar);
    p.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    p.Bevel_Panel = new QFrame(p.Panel_ToolBar);
    p.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    p.Bevel_Panel->setFrameShape(QFrame::HLine);
    p.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    p.Bevel_Panel->setFixedHeight(3);
    v->addWidget(p.Panel_TopToolBar);
    v->addWidget(p.ToolBar1, 1);
    v->addWidget(p.Bevel_Panel);
    p.buttons = new QHBoxLayout(p.ToolBar1);
    p.buttons->setContentsMargins(2, 0, 2, 0);
    p.buttons->setSpacing(0);
    p.buttons->addStretch(1);
    return p;
}

QToolButton* addToolButton(const ToolBarPanels& bar, const QString& name, const QString& caption, const QString& hint,
                           int width, int height)
{
    auto* b = new QToolButton(bar.ToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // At least the given width, wider when its caption (in any language) needs it.
    b->setMinimumWidth(width);
    b->setFixedHeight(height);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    setCaptionColour(b, QColor(0, 0, 128));
    bar.buttons->insertWidget(bar.buttons->count() - 1, b);
    return b;
}

QTableWidget* readOnlyGrid(QWidget* parent, const QString& name, const QStringList& titles)
{
    auto* g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->setWordWrap(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void setCaptionColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::ButtonText, colour);
        pal.setColor(g, QPalette::WindowText, colour);
    }
    w->setPalette(pal);
}

namespace {

// Follows the read-only state of the editor it belongs to.
class ReadOnlyLook final : public QObject {
public:
    explicit ReadOnlyLook(QWidget* editor) : QObject(editor)
    {
        setObjectName(QLatin1String(kName));
        editor->installEventFilter(this);
    }
    static constexpr const char* kName = "korvoReadOnlyLook";
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ReadOnlyChange) setReadOnlyLook(static_cast<QWidget*>(o), isReadOnly(o));
        return false;
    }
    static bool isReadOnly(QObject* o)
    {
        const QVariant v = o->property("readOnly");
        return v.isValid() && v.toBool();
    }
};

} // namespace

void followReadOnlyLook(QWidget* editor)
{
    if (editor->findChild<QObject*>(QLatin1String(ReadOnlyLook::kName), Qt::FindDirectChildrenOnly)) return;
    new ReadOnlyLook(editor);
    setReadOnlyLook(editor, ReadOnlyLook::isReadOnly(editor));
}

void setReadOnlyLook(QWidget* editor, bool readOnly)
{
    QPalette pal = editor->palette();
    const QPalette inherited = editor->parentWidget() ? editor->parentWidget()->palette() : QApplication::palette(editor);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setBrush(g, QPalette::Base, readOnly ? inherited.brush(g, QPalette::Window) : inherited.brush(g, QPalette::Base));
    editor->setPalette(pal);
}

void revealAndFocus(QWidget* control)
{
    if (!control) return;
    for (QWidget* page = control; page && !page->isWindow(); page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr); tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    for (QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(control, 0, 50);
    if (control->isEnabled() && control->focusPolicy() != Qt::NoFocus) control->setFocus(Qt::OtherFocusReason);
}

void fitColumns(QTableView* grid, int maxWidth)
{
    QHeaderView* h = grid->horizontalHeader();
    h->setStretchLastSection(false);
    grid->resizeColumnsToContents();
    for (int i = 0; i < h->count(); ++i)
        if (!grid->isColumnHidden(i) && grid->columnWidth(i) > maxWidth) grid->setColumnWidth(i, maxWidth);
}

void addToolSeparator(const ToolBarPanels& bar)
{
    auto* line = new QFrame(bar.ToolBar1);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(8);
    bar.buttons->insertWidget(bar.buttons->count() - 1, line);
}

QAction* addMenuItem(QWidget* window, QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut)
{
    auto* a = new QAction(caption, window);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(a);
    window->addAction(a);  // the shortcut works while the menu is closed
    return a;
}

void clickButton(QAbstractButton* button)
{
    if (button && button->isEnabled()) button->click();
}

namespace {

bool isFocusable(QWidget* w, QWidget* window)
{
    return w && w != window && w->window() == window && w->isEnabled() && w->isVisibleTo(window)
        && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

} // namespace

void focusNextControl(QWidget* window)
{
    QWidget* start = window->focusWidget() ? window->focusWidget() : window;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (isFocusable(w, window)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool enterNavigation(QWidget* window, bool memoTakesEnter)
{
    QWidget* f = window->focusWidget();
    if (!f) return false;
    for (QWidget* w = f; w && w != window; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<TDBGridBase*>(w)) {
            if (grid->editingCell()) return false;
            grid->nextColumn();
            return true;
        }
    }
    if (memoTakesEnter && (qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f))) return false;
    focusNextControl(window);
    return true;
}

KeyPreview::KeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != m_window) return false;
    // Keys reach the filter once per widget they travel through: only the first one,
    // the focused widget (or the window itself), counts.
    if (w != m_window && w != m_window->focusWidget()) return false;
    return m_handler(static_cast<QKeyEvent*>(event));
}

void removeFocus(QWidget* window)
{
    QWidget* f = window->focusWidget();
    if (!f) return;
    if (auto* e = qobject_cast<TDBEdit*>(f)) {
        e->UpdateRecord();
        if (e->OnExit) e->OnExit(e);
        e->leaveQuietly();
        return;
    }
    if (auto* m = qobject_cast<TDBMemo*>(f)) {
        m->UpdateRecord();
        if (m->OnExit) m->OnExit(m);
        m->leaveQuietly();
        return;
    }
    f->clearFocus();
    if (window->focusWidget() == f) window->setFocus(Qt::OtherFocusReason);
}

QList<QObject*> ownedComponents(QWidget* window)
{
    QList<QObject*> out;
    const QList<QObject*> all = window->findChildren<QObject*>();
    for (QObject* o : all) {
        const QString name = o->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        bool inner = false;
        for (QObject* p = o->parent(); p && p != window; p = p->parent()) {
            if (!p->isWidgetType()) continue;
            auto* pw = static_cast<QWidget*>(p);
            // Another window's components, or the inner parts of a composite widget.
            if (pw->isWindow() || qobject_cast<QAbstractItemView*>(pw) || qobject_cast<QAbstractSpinBox*>(pw)
                || qobject_cast<QComboBox*>(pw) || qobject_cast<QTabBar*>(pw) || qobject_cast<QLineEdit*>(pw)
                || qobject_cast<QCalendarWidget*>(pw) || qobject_cast<QTextEdit*>(pw)
                || qobject_cast<QPlainTextEdit*>(pw)) {
                if (!qobject_cast<QMenu*>(pw)) {
                    inner = true;
                    break;
                }
            }
        }
        if (!inner) out << o;
    }
    return out;
}

QWidget* makeClientArea(QWidget* window, QWidget* toolBar, int margin)
{
    auto* area = new QWidget(window);
    area->setObjectName(QStringLiteral("ClientArea"));
    auto* client = new QVBoxLayout(area);
    client->setContentsMargins(margin, margin, margin, margin);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(area, 1);
    return area;
}

Ampulheta::Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
Ampulheta::~Ampulheta() { QApplication::restoreOverrideCursor(); }

void TClosingDialog::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Never smaller than its contents need: the window manager gets the least size,
        // and a window sized below what it shows opens as large as it needs (within
        // the screen).
        ensurePolished();
        if (QLayout* l = layout()) l->activate();
        const QSize least = minimumSizeHint();
        if (least.isValid()) {
            setMinimumSize(minimumSize().expandedTo(least).boundedTo(maximumSize()));
            QSize needed = sizeHint();
            if (const QScreen* s = screen()) needed = needed.boundedTo(s->availableSize());
            const QSize want = size().expandedTo(needed).expandedTo(minimumSize()).boundedTo(maximumSize());
            if (want != size()) resize(want);
        }
    }
    QDialog::setVisible(visible);
}

void TClosingDialog::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;
    guarded([&] { mayClose = FormClose(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

void TClosingDialog::reject()
{
    if (m_closing || !isVisible()) QDialog::reject();
    else close();
}

} // namespace framework
