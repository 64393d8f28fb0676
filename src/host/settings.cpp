#include "settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace host::settings {

namespace {

QString fromFile(const char* key)
{
    const QString file = configFile();
    if (file.isEmpty()) return {};
    QSettings s(file, QSettings::IniFormat);
    return s.value(QLatin1String(key)).toString();
}

QString fromEnvOrFile(const char* env, const char* key)
{
    const QString v = qEnvironmentVariable(env);
    return v.isEmpty() ? fromFile(key) : v;
}

} // namespace

QString configFile()
{
    const QString explicitFile = qEnvironmentVariable("KORVO_CONFIG");
    if (!explicitFile.isEmpty()) return explicitFile;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/korvo/apuracao.conf");
}

QString databaseTarget() { return fromEnvOrFile("KORVO_DB", "database/target"); }

QString rolePassword() { return fromEnvOrFile("KORVO_ROLE_PASSWORD", "database/role_password"); }

} // namespace host::settings
