#pragma once
// Choice editors bound to a field: a lookup list whose rows come from a query (the
// field holds the chosen row's key, the list shows its text) and a group of radio
// buttons each standing for one value of the field.
//
// Both write the field at once when the user chooses, through the field's validation:
// a refused value (the validation throws) goes to the error handler, nothing changes
// and the editor shows the field's value again. OnChange runs after the field took the
// value.
#include "dbcontrols.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QPair>
#include <QRadioButton>

namespace framework {

// A lookup combo: rows (key, text); the empty first entry stands for a null field when
// allowEmpty is set.
class TDBLookupComboBox : public QComboBox, public FieldLink {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    // Replaces the rows; the current value is shown again.
    void setRows(const QList<QPair<QVariant, QString>>& rows, bool allowEmpty = true);
    // Rows from a statement whose first column is the key and the others make the text
    // (joined by " - ").
    void loadRows(db::Connection& connection, const QString& sql, const QVariantMap& params = {}, bool allowEmpty = true);
    // The key of the entry shown (null when none).
    QVariant currentKey() const;
    // Chooses the entry of a key as the user would (the field takes it).
    void chooseKey(const QVariant& key);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    std::function<void(QObject* sender)> OnChange;

protected:
    QObject* linkOwner() override { return this; }
    void refresh() override;
    void showPopup() override;

private:
    void choose(int index);
    bool m_loading = false;
    bool m_readOnly = false;
};

// Radio buttons in a titled group, one per value of the field.
class TDBRadioGroup : public QGroupBox, public FieldLink {
    Q_OBJECT
public:
    explicit TDBRadioGroup(const QString& title = {}, QWidget* parent = nullptr);

    // Replaces the buttons: (caption, stored value) in order, laid out in columns.
    void setItems(const QList<QPair<QString, QString>>& items, int columns = 2);
    QRadioButton* button(int i) const { return m_buttons.value(i); }
    int itemCount() const { return int(m_items.size()); }
    QString value(int i) const { return m_items.value(i).second; }
    // Index of the button standing for the field's value, -1 when none.
    int itemIndex() const;
    // Chooses a value as the user would (the field takes it).
    void chooseValue(const QString& value);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    std::function<void(QObject* sender)> OnChange;

protected:
    QObject* linkOwner() override { return this; }
    void refresh() override;

private:
    void choose(int index);
    QList<QPair<QString, QString>> m_items;
    QList<QRadioButton*> m_buttons;
    QButtonGroup* m_group;
    bool m_loading = false;
    bool m_readOnly = false;
};

} // namespace framework
