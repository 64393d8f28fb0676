#include "stringtable.h"

#include "services.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace framework {

const QString& Textos::em(int idioma) const
{
    if (idioma == Espanhol && !es.isEmpty()) return es;
    if (idioma == Ingles && !en.isEmpty()) return en;
    return pt;
}

TsiLang::TsiLang(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

void TsiLang::set(QObject* component, bool hint, const Textos& textos)
{
    for (Entry& e : m_entries)
        if (e.component == component && e.isHint == hint) {
            e.textos = textos;
            return;
        }
    m_entries.append(Entry{component, hint, textos});
}

void TsiLang::caption(QObject* component, const QString& pt, const QString& es, const QString& en)
{
    set(component, false, {pt, es, en});
}

void TsiLang::hint(QObject* component, const QString& pt, const QString& es, const QString& en)
{
    set(component, true, {pt, es, en});
}

void TsiLang::string(const QString& id, const QString& pt, const QString& es, const QString& en)
{
    m_strings.insert(id, {pt, es, en});
}

QString TsiLang::GetText(const QString& id) const { return GetText(id, idiomaAtivo()); }

QString TsiLang::GetText(const QString& id, int idioma) const
{
    const auto it = m_strings.constFind(id);
    return it == m_strings.cend() ? QString() : it->em(idioma);
}

void TsiLang::apply(int idioma)
{
    if (idioma == 0) idioma = idiomaAtivo();
    m_applied = idioma;
    for (const Entry& e : m_entries) {
        QObject* c = e.component;
        if (!c) continue;
        const QString& t = e.textos.em(idioma);
        if (e.isHint) {
            if (auto* w = qobject_cast<QWidget*>(c)) w->setToolTip(t);
            else if (auto* a = qobject_cast<QAction*>(c)) a->setToolTip(t);
            continue;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(c)) b->setText(t);
        else if (auto* a = qobject_cast<QAction*>(c)) a->setText(t);
        else if (auto* l = qobject_cast<QLabel*>(c)) l->setText(t);
        else if (auto* g = qobject_cast<QGroupBox*>(c)) g->setTitle(t);
        else if (auto* w = qobject_cast<QWidget*>(c); w && w->isWindow()) w->setWindowTitle(t);
    }
}

} // namespace framework
