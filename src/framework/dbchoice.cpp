#include "dbchoice.h"

#include "services.h"

#include "db/query.h"

#include <QGridLayout>

namespace framework {

namespace {

// Hands a chosen value to the field through its validation; false when refused.
bool storeChoice(FieldLink& link, const QVariant& value)
{
    bool ok = false;
    guarded([&] {
        if (!link.startEdit()) throw korvo::SilentAbort();
        if (db::Field* f = link.Field()) f->setValue(value);
        ok = true;
    });
    return ok;
}

bool sameValue(const db::Field* f, const QVariant& key)
{
    if (!f || f->isNull()) return key.isNull();
    if (key.isNull()) return false;
    return f->asString() == key.toString() || f->value() == key;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TDBLookupComboBox

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { choose(i); });
}

void TDBLookupComboBox::setRows(const QList<QPair<QVariant, QString>>& rows, bool allowEmpty)
{
    m_loading = true;
    clear();
    if (allowEmpty) addItem(QString(), QVariant());
    for (const auto& r : rows) addItem(r.second, r.first);
    m_loading = false;
    refresh();
}

void TDBLookupComboBox::loadRows(db::Connection& c, const QString& sql, const QVariantMap& params, bool allowEmpty)
{
    db::Query q(c, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
    q.open();
    QList<QPair<QVariant, QString>> rows;
    while (q.next()) {
        QStringList parts;
        for (int i = 1; i < q.columnCount(); ++i) parts << q.text(i);
        rows.append({q.value(0), parts.join(QStringLiteral(" - "))});
    }
    setRows(rows, allowEmpty);
}

QVariant TDBLookupComboBox::currentKey() const { return currentIndex() < 0 ? QVariant() : currentData(); }

void TDBLookupComboBox::chooseKey(const QVariant& key)
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i).isNull() == key.isNull() && (key.isNull() || itemData(i).toString() == key.toString())) {
            setCurrentIndex(i);
            choose(i);
            return;
        }
}

void TDBLookupComboBox::choose(int index)
{
    if (m_loading) return;
    if (m_readOnly) {
        refresh();
        return;
    }
    const QVariant key = itemData(index);
    if (!storeChoice(*this, key)) {
        refresh();
        return;
    }
    refresh();
    if (OnChange) guarded([this] { OnChange(this); });
}

void TDBLookupComboBox::showPopup()
{
    if (!m_readOnly) QComboBox::showPopup();
}

void TDBLookupComboBox::refresh()
{
    db::Field* f = Field();
    m_loading = true;
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i)
        if (sameValue(f, itemData(i))) found = i;
    setCurrentIndex(found);
    m_loading = false;
}

// ---------------------------------------------------------------------------------------
// TDBRadioGroup

TDBRadioGroup::TDBRadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);  // a null field shows no button chosen
    new QGridLayout(this);
    layout()->setContentsMargins(6, 2, 6, 2);
}

void TDBRadioGroup::setItems(const QList<QPair<QString, QString>>& items, int columns)
{
    for (QRadioButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    m_items = items;
    auto* grid = static_cast<QGridLayout*>(layout());
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items[i].first, this);
        b->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        b->setAutoExclusive(false);
        m_group->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
        connect(b, &QRadioButton::clicked, this, [this, i] { choose(i); });
        m_buttons << b;
    }
    refresh();
}

int TDBRadioGroup::itemIndex() const
{
    db::Field* f = Field();
    if (!f || f->isNull()) return -1;
    const QString v = f->asString();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].second == v) return i;
    return -1;
}

void TDBRadioGroup::chooseValue(const QString& value)
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].second == value) {
            choose(i);
            return;
        }
}

void TDBRadioGroup::choose(int index)
{
    if (m_loading) return;
    if (m_readOnly || index < 0 || index >= m_items.size()) {
        refresh();
        return;
    }
    if (index == itemIndex()) {
        refresh();
        return;
    }
    const bool ok = storeChoice(*this, m_items[index].second);
    refresh();
    if (ok && OnChange) guarded([this] { OnChange(this); });
}

void TDBRadioGroup::refresh()
{
    m_loading = true;
    const int chosen = itemIndex();
    for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setChecked(i == chosen);
    m_loading = false;
}

} // namespace framework
