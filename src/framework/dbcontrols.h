#pragma once
// Editors bound to a field of a data source's dataset.
//
// An editor shows its field of the current row and follows the dataset (another row, a
// value set by code, a revert). Typing puts the dataset into edit state. Text editors
// (TDBEdit, TDBMemo) hand their text to the field when they lose the focus, or when
// UpdateRecord() is called, and then run their exit check OnExit; lists and check boxes
// write at once. A value the field refuses (a text that is no number, a validation)
// keeps the editor's text and goes to the error handler, and the focus stays; the
// refusal names the field by the editor's caption (its label), never by the column.
#include "components.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

namespace framework {

// What the bound editors share: the data source and the field name.
class FieldLink {
public:
    void setDataSource(TDataSource* source);
    TDataSource* DataSource() const { return m_source; }
    const QString& DataField() const { return m_field; }
    void setDataField(const QString& field);
    // The bound field of the open dataset, or null.
    db::Field* Field() const;
    db::Dataset* DataSet() const { return m_source ? m_source->DataSet() : nullptr; }
    // Puts the dataset into edit state for typing; false when it cannot be edited.
    bool startEdit();
    // The caption the user sees for this editor: the one set here, else the text of the
    // label whose buddy it is, else the field's own caption. Refusals of a typed value
    // name the field by it.
    QString caption();
    void setCaption(const QString& caption) { m_caption = caption; }

protected:
    virtual ~FieldLink() = default;
    virtual QObject* linkOwner() = 0;
    virtual void refresh() = 0;

private:
    TDataSource* m_source = nullptr;
    QString m_field;
    QString m_caption;
};

class TDBEdit : public QLineEdit, public FieldLink {
    Q_OBJECT
public:
    enum class CharCase { Normal, Upper, Lower };
    explicit TDBEdit(QWidget* parent = nullptr);

    void setCharCase(CharCase c) { m_charCase = c; }
    CharCase charCase() const { return m_charCase; }

    // Hands the typed text to the field (an empty text is null). Throws when the field
    // refuses it; the text stays for the user to correct.
    void UpdateRecord();
    bool textModified() const { return m_modified; }
    // Gives up the focus without handing the text over or running the exit check (the
    // caller did both).
    void leaveQuietly();

    // The exit check: runs when the editor loses the focus, after its text went to the
    // field.
    std::function<void(QObject* sender)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    QObject* linkOwner() override { return this; }
    void refresh() override;

private:
    bool m_modified = false;
    bool m_quiet = false;
    qint64 m_rowTyped = -1;
    CharCase m_charCase = CharCase::Normal;
};

class TDBMemo : public QPlainTextEdit, public FieldLink {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    void UpdateRecord();
    void leaveQuietly();
    std::function<void(QObject* sender)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    QObject* linkOwner() override { return this; }
    void refresh() override;

private:
    bool m_modified = false;
    bool m_loading = false;
    bool m_quiet = false;
};

// A read-only text of a field.
class TDBText : public QLabel, public FieldLink {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);

protected:
    QObject* linkOwner() override { return this; }
    void refresh() override;
};

// A drop-down list whose chosen text is the field's value.
class TDBComboBox : public QComboBox, public FieldLink {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    // Runs after the user chose an entry and the field took it.
    std::function<void(QObject* sender)> OnChange;

protected:
    QObject* linkOwner() override { return this; }
    void refresh() override;

private:
    bool m_loading = false;
};

// A check box whose states are two values of the field ("1" / "0" by default).
class TDBCheckBox : public QCheckBox, public FieldLink {
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString& caption = {}, QWidget* parent = nullptr);
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");

protected:
    QObject* linkOwner() override { return this; }
    void refresh() override;

private:
    bool m_loading = false;
};

} // namespace framework
