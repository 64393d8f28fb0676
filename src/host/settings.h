#pragma once
// Settings of the plug-in that are not data of the host: where the plug-in logs in when
// it has to log in by itself, and the password of the database role it enables then.
//
// Read from the environment first (KORVO_DB, KORVO_ROLE_PASSWORD), then from the
// configuration file: $KORVO_CONFIG, or ~/.config/korvo/apuracao.conf (INI, group
// [database], keys target and role_password). The role password is a secret: it is
// never logged, shown or written anywhere by the plug-in.
#include <QString>

namespace host::settings {

QString configFile();
// Target of the plug-in's own login (a SQLite folder or a postgresql:// URI), or empty.
QString databaseTarget();
// Password of the role KORVO_USER, or empty when not configured.
QString rolePassword();

} // namespace host::settings
