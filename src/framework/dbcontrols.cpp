#include "dbcontrols.h"

#include "services.h"

#include <QFocusEvent>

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

// ---------------------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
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
    if (!m_modified) return;
    db::Field* f = Field();
    db::Dataset* ds = DataSet();
    if (!f || !ds) {
        m_modified = false;
        return;
    }
    if (!ds->isEditing()) ds->edit();
    const QString t = text();
    f->setValue(t.isEmpty() ? QVariant() : QVariant(t));
    m_modified = false;
    refresh();
}

void TDBEdit::leaveQuietly()
{
    m_quiet = true;
    clearFocus();
    m_quiet = false;
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_quiet) return;
    bool failed = false;
    guarded([&] {
        failed = true;
        UpdateRecord();
        if (OnExit) OnExit(this);
        failed = false;
    });
    if (failed && isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------
// TDBMemo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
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

void TDBMemo::UpdateRecord()
{
    if (!m_modified) return;
    db::Field* f = Field();
    db::Dataset* ds = DataSet();
    if (!f || !ds) {
        m_modified = false;
        return;
    }
    if (!ds->isEditing()) ds->edit();
    const QString t = toPlainText();
    f->setValue(t.isEmpty() ? QVariant() : QVariant(t));
    m_modified = false;
}

void TDBMemo::leaveQuietly()
{
    m_quiet = true;
    clearFocus();
    m_quiet = false;
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_quiet) return;
    bool failed = false;
    guarded([&] {
        failed = true;
        UpdateRecord();
        if (OnExit) OnExit(this);
        failed = false;
    });
    if (failed && isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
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
