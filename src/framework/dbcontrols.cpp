#include "dbcontrols.h"

#include "formkit.h"
#include "services.h"

#include <QFocusEvent>
#include <QLabel>
#include <QRegularExpression>

namespace framework {

// ---------------------------------------------------------------------------------------
// FieldLink

void FieldLink::setDataSource(TDataSource* source)
{
    QObject* owner = linkOwner();
    if (m_source) QObject::disconnect(m_source, nullptr, owner, nullptr);
    m_source = source;
    if (m_source) {
        QObject::connect(m_source, &TDataSource::recordChanged, owner, [this] { refresh(); });
        QObject::connect(m_source, &TDataSource::editStateChanged, owner, [this] { refresh(); });
    }
    refresh();
}

void FieldLink::setDataField(const QString& field)
{
    m_field = field;
    refresh();
}

db::Field* FieldLink::Field() const
{
    db::Dataset* ds = DataSet();
    return ds && ds->isActive() && !m_field.isEmpty() ? ds->findField(m_field) : nullptr;
}

bool FieldLink::startEdit()
{
    db::Dataset* ds = DataSet();
    db::Field* f = Field();
    if (!ds || !f || f->isReadOnly()) return false;
    if (ds->isEditing()) return true;
    bool ok = false;
    guarded([&] {
        ds->edit();
        ok = true;
    });
    return ok;
}

QString FieldLink::caption()
{
    if (!m_caption.isEmpty()) return m_caption;
    auto* self = qobject_cast<QWidget*>(linkOwner());
    if (QWidget* window = self ? self->window() : nullptr) {
        const auto labels = window->findChildren<QLabel*>();
        for (const QLabel* l : labels)
            if (l->buddy() == self) {
                QString t = l->text().trimmed();
                t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
                while (t.endsWith(u':')) t.chop(1);
                return t.trimmed();
            }
    }
    db::Field* f = Field();
    return f ? f->caption() : QString();
}

// ---------------------------------------------------------------------------------------
// Text editors

namespace {

// Hands a text editor's typed text to its field (an empty text is null); true when the
// field took it. The text stays marked as typed when the field refuses it.
bool storeText(FieldLink& link, const QString& text, bool& modified)
{
    if (!modified) return false;
    db::Field* f = link.Field();
    db::Dataset* ds = link.DataSet();
    if (!f || !ds) {
        modified = false;
        return false;
    }
    if (!ds->isEditing()) ds->edit();
    try {
        f->setValue(text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const db::InvalidValue& e) {
        const QString rotulo = link.caption();
        if (rotulo.isEmpty()) throw;
        throw e.withCaption(rotulo);
    }
    modified = false;
    return true;
}

// Leaving a text editor: the text goes to the field, then the exit check runs; a
// refusal of either brings the focus back.
void leaveEditor(QWidget* editor, const std::function<void()>& updateRecord,
                 const std::function<void(QObject*)>& onExit)
{
    bool failed = false;
    guarded([&] {
        failed = true;
        updateRecord();
        if (onExit) onExit(editor);
        failed = false;
    });
    if (failed && editor->isVisible() && editor->isEnabled()) editor->setFocus(Qt::OtherFocusReason);
}

// Gives up the focus without the exit step.
void clearFocusQuietly(QWidget* editor, bool& quiet)
{
    quiet = true;
    editor->clearFocus();
    quiet = false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    followReadOnlyLook(this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!startEdit()) {
            refresh();
            return;
        }
        if (m_charCase != CharCase::Normal) {
            const QString cased = m_charCase == CharCase::Upper ? text.toUpper() : text.toLower();
            if (cased != text) {
                const int pos = cursorPosition();
                setText(cased);
                setCursorPosition(pos);
            }
        }
        m_modified = true;
        m_rowTyped = DataSet() ? DataSet()->rowId(DataSet()->currentRow()) : -1;
    });
}

void TDBEdit::refresh()
{
    db::Dataset* ds = DataSet();
    // Another field set on the same row keeps what the user is typing here.
    if (m_modified && ds && ds->isEditing() && ds->rowId(ds->currentRow()) == m_rowTyped) return;
    db::Field* f = Field();
    setText(f ? f->asString() : QString());
    m_modified = false;
}

void TDBEdit::UpdateRecord()
{
    if (storeText(*this, text(), m_modified)) refresh();
}

void TDBEdit::leaveQuietly() { clearFocusQuietly(this, m_quiet); }

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_quiet) leaveEditor(this, [this] { UpdateRecord(); }, OnExit);
}

// ---------------------------------------------------------------------------------------
// TDBMemo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    followReadOnlyLook(this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading) return;
        if (!startEdit()) {
            refresh();
            return;
        }
        m_modified = true;
    });
}

void TDBMemo::refresh()
{
    if (m_modified && hasFocus()) return;
    db::Field* f = Field();
    m_loading = true;
    setPlainText(f ? f->asString() : QString());
    m_loading = false;
    m_modified = false;
}

void TDBMemo::UpdateRecord() { storeText(*this, toPlainText(), m_modified); }

void TDBMemo::leaveQuietly() { clearFocusQuietly(this, m_quiet); }

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!m_quiet) leaveEditor(this, [this] { UpdateRecord(); }, OnExit);
}

// ---------------------------------------------------------------------------------------
// TDBText

TDBText::TDBText(QWidget* parent) : QLabel(parent) {}

void TDBText::refresh()
{
    db::Field* f = Field();
    setText(f ? f->displayText() : QString());
}

// ---------------------------------------------------------------------------------------
// TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::textActivated, this, [this](const QString& text) {
        if (m_loading) return;
        guarded([&] {
            if (!startEdit()) throw korvo::SilentAbort();
            if (db::Field* f = Field()) f->setValue(text.isEmpty() ? QVariant() : QVariant(text));
            if (OnChange) OnChange(this);
        });
        refresh();
    });
}

void TDBComboBox::refresh()
{
    db::Field* f = Field();
    m_loading = true;
    const QString value = f ? f->asString() : QString();
    const int i = findText(value);
    setCurrentIndex(i);
    m_loading = false;
}

// ---------------------------------------------------------------------------------------
// TDBCheckBox

TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_loading) return;
        guarded([&] {
            if (!startEdit()) throw korvo::SilentAbort();
            if (db::Field* f = Field()) f->setValue(checked ? ValueChecked : ValueUnchecked);
        });
        refresh();
    });
}

void TDBCheckBox::refresh()
{
    db::Field* f = Field();
    m_loading = true;
    setChecked(f && f->asString() == ValueChecked);
    m_loading = false;
}

} // namespace framework
