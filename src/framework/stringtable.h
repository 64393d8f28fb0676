#pragma once
// A screen's string table (siLang_F_...): the captions and hints of its components and
// its messages (IDS_0, IDS_1, ...) in Portuguese, Spanish and English.
//
// The texts of a screen are written in Portuguese in the code; the table holds the
// three texts side by side and applies those of the active language (the language of
// DBSync, framework::idiomaAtivo()) to the components: window titles, button and
// label captions, menu items and hints. A derived screen adds its own entries to the
// base's table.
//
// Why a table of our own rather than Qt's .ts/.qm files: each screen's table is the
// unit, with its own message ids and entries a derived screen extends; the same
// Portuguese caption has different translations on different screens ("&Imprime" is
// "&Print" on one and kept on another), and the tables need no generated files or
// resources for the framework and its tests to run in any language.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace framework {

struct Textos {
    QString pt, es, en;
    const QString& em(int idioma) const;
};

class TsiLang : public QObject {
    Q_OBJECT
public:
    TsiLang(QObject* owner, const QString& name);

    // A component's caption (window title, button or label text, menu item text).
    void caption(QObject* component, const QString& pt, const QString& es, const QString& en);
    // A component's hint (tool tip).
    void hint(QObject* component, const QString& pt, const QString& es, const QString& en);
    // A message.
    void string(const QString& id, const QString& pt, const QString& es, const QString& en);

    // A message in the active language (empty when unknown).
    QString GetText(const QString& id) const;
    QString GetText(const QString& id, int idioma) const;
    bool hasString(const QString& id) const { return m_strings.contains(id); }

    // Applies the texts of a language (the active one when 0) to the components.
    void apply(int idioma = 0);
    int appliedLanguage() const { return m_applied; }

private:
    struct Entry {
        QPointer<QObject> component;
        bool isHint;
        Textos textos;
    };
    void set(QObject* component, bool hint, const Textos& textos);
    QList<Entry> m_entries;
    QHash<QString, Textos> m_strings;
    int m_applied = 0;
};

} // namespace framework
