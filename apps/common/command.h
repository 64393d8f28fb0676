#pragma once
// Sub-commands of a command-line program register themselves by name:
//   static const apps::Command reg("init", "korvo-host init --db TARGET ...", &initMain);
// main() dispatches on the first argument and prints the usage of every command; an
// error a command lets through is printed and ends it with status 1.
#include <QMap>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

namespace apps {

using CommandMain = int (*)(const QStringList& args);  // args without the program and command name

class Command {
public:
    Command(const char* name, const char* usage, CommandMain main);
    static int dispatch(int argc, char** argv);
};

// Reads "--name value" pairs and "--flag" switches; unknown options are an error.
class Options {
public:
    Options(const QStringList& args, const QStringList& valued, const QStringList& flags);
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    bool has(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const { return m_values.value(name, fallback); }

private:
    QMap<QString, QString> m_values;
    QString m_error;
};

} // namespace apps
