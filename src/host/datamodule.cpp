#include "datamodule.h"

#include "db/query.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace host {

TDataModule_Library* DataModule_Library = nullptr;

// ---------------------------------------------------------------------------------------
// Database

Database::Database(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("Database1")); }

Database::~Database()
{
    try {
        close();
    } catch (...) {
    }
}

void Database::setParams(const QStringList& lines)
{
    if (m_connection)
        throw korvo::Error(QStringLiteral("Os parâmetros da conexão só podem ser alterados com a conexão fechada."));
    m_params = lines;
}

QString Database::param(const QString& name) const
{
    for (const QString& line : m_params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

void Database::attach(std::unique_ptr<db::Connection> c, bool adopted)
{
    m_connection = std::move(c);
    m_adopted = adopted;
    db::Connection::registerAlias(aliasName(), m_connection.get());
}

void Database::adoptHandle(const QString& qtConnectionName)
{
    if (m_connection) close();
    attach(db::Connection::adopt(qtConnectionName), true);
}

void Database::releaseHandle()
{
    if (!m_connection) return;
    if (!m_adopted) throw korvo::Error(QStringLiteral("A conexão não foi recebida do sistema."));
    db::Connection::unregisterAlias(aliasName());
    m_connection.reset();  // an adopted connection is never closed by us
    m_adopted = false;
}

void Database::close()
{
    emit closingDatasets();
    if (!m_connection) return;
    if (db::Connection::byAlias(aliasName()) == m_connection.get()) db::Connection::unregisterAlias(aliasName());
    m_connection.reset();
    m_adopted = false;
}

db::Connection& Database::connection()
{
    if (m_connection) return *m_connection;
    QString target = param(QStringLiteral("SERVER NAME")).trimmed();
    if (target.isEmpty()) target = settings::databaseTarget().trimmed();
    if (target.isEmpty())
        throw korvo::Error(QStringLiteral("Não há conexão com o banco de dados: o sistema não entregou a sua "
                                          "conexão e nenhum banco está configurado para o módulo."));
    // Like every program but korvo-host init, the module never creates a database: a
    // mistyped folder is refused in one line, not left behind empty.
    attach(hostdb::openHostDatabase(target), false);
    if (m_afterConnect) {
        try {
            m_afterConnect();
        } catch (...) {
            close();
            throw;
        }
    }
    return *m_connection;
}

db::Connection& dataBase()
{
    if (db::Connection* c = db::Connection::byAlias(Database::aliasName())) return *c;
    if (DataModule_Library) return DataModule_Library->Database1()->connection();
    throw korvo::Error(QStringLiteral("Não há conexão com o banco de dados."));
}

// ---------------------------------------------------------------------------------------
// LangDispatcher

LangDispatcher::LangDispatcher(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("siLangDispatcher_Main"));
}

LangDispatcher::~LangDispatcher()
{
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}

void LangDispatcher::setActiveLanguage(int language)
{
    if (language < Portugues || language > Ingles) language = Portugues;
    if (language == m_active) return;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_active = language;
    if (language != Portugues) {
        const QString suffix = language == Espanhol ? QStringLiteral("es") : QStringLiteral("en");
        auto t = std::make_unique<QTranslator>();
        const QString name = QStringLiteral("apuracao_") + suffix;
        if (t->load(name, QStringLiteral(":/i18n")) || t->load(name, QCoreApplication::applicationDirPath())) {
            QCoreApplication::installTranslator(t.get());
            m_translator = std::move(t);
        }
    }
    emit languageChanged(m_active);
}

QString LangDispatcher::text(const QString& pt, const QString& es, const QString& en) const
{
    switch (m_active) {
    case Espanhol: return es;
    case Ingles: return en;
    default: return pt;
    }
}

// ---------------------------------------------------------------------------------------
// ToolkitLocalizer

ToolkitLocalizer::ToolkitLocalizer(QObject* parent) : QTranslator(parent)
{
    setObjectName(QStringLiteral("cxLocalizer"));
}

ToolkitLocalizer::~ToolkitLocalizer() { setActive(false); }

bool ToolkitLocalizer::loadFile(const QString& path, int languageEntry)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QHash<QString, QString> texts;
    QString language;
    int section = -1;
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            ++section;
            if (section == languageEntry) language = line.mid(1, line.size() - 2);
            continue;
        }
        if (section != languageEntry) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        texts.insert(line.left(eq), line.mid(eq + 1));
    }
    if (section < languageEntry) return false;
    m_texts = std::move(texts);
    m_language = language;
    return true;
}

void ToolkitLocalizer::setActive(bool active)
{
    if (active == m_active || !QCoreApplication::instance()) {
        m_active = active && QCoreApplication::instance();
        return;
    }
    if (active) QCoreApplication::installTranslator(this);
    else QCoreApplication::removeTranslator(this);
    m_active = active;
}

QString ToolkitLocalizer::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText) return {};
    return m_texts.value(QString::fromUtf8(sourceText));
}

// ---------------------------------------------------------------------------------------
// TDataModule_Library

TDataModule_Library::TDataModule_Library(QObject* parent, const QString& hostProgramDir)
    : QObject(parent),
      m_database(new Database(this)),
      m_dispatcher(new LangDispatcher(this)),
      m_localizer(new ToolkitLocalizer(this))
{
    setObjectName(QStringLiteral("DataModule_Library"));
    m_database->setParams(designTimeParams());
    m_database->setAfterConnect([this] { Database1AfterConnect(); });
    DataModuleCreate(hostProgramDir.isEmpty() && QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                                               : hostProgramDir);
}

QStringList TDataModule_Library::designTimeParams()
{
    return {QStringLiteral("NET PROTOCOL=TNS"),
            QStringLiteral("OPEN MODE=READ/WRITE"),
            QStringLiteral("SQLQRYMODE=SERVER"),
            QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
            QStringLiteral("ENABLE BCD=FALSE"),
            QStringLiteral("BATCH COUNT=200"),
            QStringLiteral("ROWSET SIZE=20"),
            QStringLiteral("BLOBS TO CACHE=6144"),
            QStringLiteral("BLOB SIZE=8192"),
            QStringLiteral("DEFAULT COMPANY=1")};
}

void TDataModule_Library::DataModuleCreate(const QString& hostProgramDir)
{
    if (hostProgramDir.isEmpty()) return;
    const QString file = QDir(hostProgramDir).filePath(QStringLiteral("traducaodevexpress.ini"));
    if (!QFileInfo::exists(file)) return;
    if (m_localizer->loadFile(file, 1)) m_localizer->setActive(true);
}

void TDataModule_Library::Database1AfterConnect()
{
    db::Connection& c = m_database->connection();
    // The role KORVO_USER, authenticated by its password from the plug-in's settings.
    // The stand-in databases keep no role passwords: PostgreSQL grants the role by
    // membership and SQLite has no roles, so the password is only required to be set.
    if (settings::rolePassword().isEmpty())
        throw korvo::Error(QStringLiteral("A senha do papel KORVO_USER não está configurada."),
                           QStringLiteral("Defina KORVO_ROLE_PASSWORD ou database/role_password em %1")
                               .arg(settings::configFile()));
    if (c.engine() == db::Engine::PostgreSQL) {
        db::Query role(c, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'korvo_user'"));
        if (role.scalar().toInt() > 0) c.execute(QStringLiteral("SET ROLE korvo_user"));
    }
    hostdb::Routines& routines = framework::routines(c);
    routines.SET_NLS_PARAMETERS();
    bool ok = false;
    double empresa = m_database->param(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    if (!ok) empresa = 1;
    routines.SET_EMPRESA(qint64(empresa));
}

} // namespace host
