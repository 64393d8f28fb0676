#pragma once
// The shared data module of the plug-in: the connection component Database1 (alias
// "Data_Base"), the language dispatcher and the translator of the UI toolkit's own texts.
// One instance lives from the loading of the library to LibExit (see library.h).
//
// Database1 normally runs on the host's connection, handed over by DBSync; if a query
// needs the database before that, it logs in by itself with its own parameter list and
// runs Database1AfterConnect. Creating the module opens no query and no connection.
#include "db/connection.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTranslator>
#include <functional>
#include <memory>

namespace host {

// The date format of every date the plug-in turns into text or reads from text.
inline constexpr const char* kDateFormat = "dd/MM/yyyy";

// The connection component. Its parameter list holds "NAME=VALUE" lines; names are
// matched without regard to case.
class Database : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Params READ params)
    Q_PROPERTY(bool Connected READ connected)
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    static QString aliasName() { return QStringLiteral("Data_Base"); }

    const QStringList& params() const { return m_params; }
    // The list may only change while the component holds no connection.
    void setParams(const QStringList& lines);
    // Value of the first line NAME=..., or a null string when there is none.
    QString param(const QString& name) const;

    bool connected() const { return m_connection != nullptr; }
    bool adopted() const { return m_adopted; }

    // Runs on a connection the host has open, without the after-login step.
    void adoptHandle(const QString& qtConnectionName);
    // Forgets the adopted connection; the host's connection stays open.
    void releaseHandle();
    // Closes every dataset open on the component (they listen to closingDatasets), then
    // the connection (an own login is closed, an adopted one only forgotten).
    void close();

    // The connection, logging in by itself first when there is none (through
    // hostdb::openHostDatabase: a target without a host database is refused).
    db::Connection& connection();

    // Called after the component logged in by itself (never after an adoption).
    void setAfterConnect(std::function<void()> step) { m_afterConnect = std::move(step); }

signals:
    void closingDatasets();

private:
    void attach(std::unique_ptr<db::Connection> c, bool adopted);

    QStringList m_params;
    std::unique_ptr<db::Connection> m_connection;
    bool m_adopted = false;
    std::function<void()> m_afterConnect;
};

// Languages of the screens that carry string tables: 1 Portuguese, 2 Spanish, 3 English.
// Switching loads the plug-in's translation (apuracao_es.qm / apuracao_en.qm from the
// resources or the library's folder) when there is one.
class LangDispatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ActiveLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
public:
    enum Language { Portugues = 1, Espanhol = 2, Ingles = 3 };
    explicit LangDispatcher(QObject* parent = nullptr);
    ~LangDispatcher() override;

    int activeLanguage() const { return m_active; }
    // A number outside 1..3 selects Portuguese.
    void setActiveLanguage(int language);
    // One of three texts by the active language.
    QString text(const QString& pt, const QString& es, const QString& en) const;

signals:
    void languageChanged(int language);

private:
    int m_active = Portugues;
    std::unique_ptr<QTranslator> m_translator;
};

// Translator of the toolkit's own texts (button captions, file dialogs, ...), loaded from
// the optional file "traducaodevexpress.ini" beside the host program. The file is an INI
// file with one section per language; each line maps a text of the toolkit to its
// translation ("&Cancel=&Cancelar"). Lines starting with ';' are comments.
class ToolkitLocalizer : public QTranslator {
    Q_OBJECT
public:
    explicit ToolkitLocalizer(QObject* parent = nullptr);
    ~ToolkitLocalizer() override;

    // Reads the file and selects the language entry (0-based). False when the file is
    // missing or has no such entry.
    bool loadFile(const QString& path, int languageEntry);
    // Installs or removes the translator on the application.
    void setActive(bool active);
    bool active() const { return m_active; }
    QString languageName() const { return m_language; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override;
    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
    QString m_language;
    bool m_active = false;
};

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* parent = nullptr, const QString& hostProgramDir = {});

    Database* Database1() const { return m_database; }
    LangDispatcher* siLangDispatcher_Main() const { return m_dispatcher; }
    ToolkitLocalizer* cxLocalizer() const { return m_localizer; }

    // Loads "traducaodevexpress.ini" from the host program's folder when it exists.
    void DataModuleCreate(const QString& hostProgramDir);
    // The role, the national-language settings and the current company of an own login.
    void Database1AfterConnect();

    // The parameter list Database1 carries before any hand-over.
    static QStringList designTimeParams();

private:
    Database* m_database;
    LangDispatcher* m_dispatcher;
    ToolkitLocalizer* m_localizer;
};

// The shared module (null before loading and after LibExit).
extern TDataModule_Library* DataModule_Library;

// The connection of the alias "Data_Base": the registered one, or Database1's (logging
// in by itself when needed). Throws korvo::Error when there is neither.
db::Connection& dataBase();

} // namespace host
