#pragma once
// Sub-commands of a command-line program register themselves by name:
//   static const apps::Command reg("init", "korvo-host init --db PASTA|postgresql://...", &initMain);
// main() dispatches on the first argument. "--help" (or "-h") prints the usage, of the
// command given or of every command, on the standard output with status 0 and never
// needs a display; a wrong use prints the problem and the usage with status 2; an error
// a command lets through is printed and ends it with status 1.
//
// "--verbose", anywhere after the command's name, is taken by the dispatcher: a database
// error then also shows the statement that failed. Without it the user reads the
// engine's message and the stage the command was in, and a hint at --verbose.
//
// Usage texts name each kind of argument with one word in both programs: PASTA for a
// SQLite host database (or a postgresql:// URI in its place), ARQUIVO for a file, ID
// and N for numbers.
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
    // True when the command line asks for help (a program creates no window then).
    static bool asksForHelp(int argc, char** argv);
    // For the running command: prints the problem (when given) and the command's usage
    // on the standard error; returns 2, the status of a wrong use.
    static int wrongUse(const QString& problem = {});
};

// A message for the user on the standard error, in the terminal's encoding.
void err(const QString& text);

// What the running command is doing now ("Bloco I"), named by the message of an error
// that stops it; the progress of a generation keeps it up to date.
void setStage(const QString& text);

// Reads "--name value" pairs and "--flag" switches; unknown options are an error.
class Options {
public:
    Options(const QStringList& args, const QStringList& valued, const QStringList& flags);
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // What is wrong with the command line, empty when nothing: the error above, else
    // the required options that are missing, named ("falta --ordem").
    QString problem(const QStringList& required) const;
    bool has(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const { return m_values.value(name, fallback); }

private:
    QMap<QString, QString> m_values;
    QString m_error;
};

} // namespace apps
