#include "command.h"

#include "db/error.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace apps {

namespace {
struct Entry { std::string usage; CommandMain main; };
std::map<std::string, Entry>& registry()
{
    static std::map<std::string, Entry> r;
    return r;
}
const Entry* g_running = nullptr;
QString g_stage;

bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

constexpr const char* kVerboseUsage = "--verbose em qualquer comando: mostra também o comando SQL de um erro do banco de dados";

void printAll(std::FILE* out)
{
    std::fprintf(out, "uso:\n");
    for (const auto& [name, e] : registry()) std::fprintf(out, "  %s\n", e.usage.c_str());
    std::fprintf(out, "%s\n", kVerboseUsage);
}

void printDatabaseError(const db::DatabaseError& e, bool verbose)
{
    err(e.message());
    if (!g_stage.isEmpty()) err(QStringLiteral("Etapa: %1").arg(g_stage));
    if (e.detail().isEmpty()) return;
    if (!e.detailIsStatement()) err(e.detail());
    else if (verbose) err(QStringLiteral("Comando que falhou:\n%1").arg(e.detail()));
    else err(QStringLiteral("Use --verbose para ver o comando que falhou."));
}
} // namespace

void err(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

void setStage(const QString& text) { g_stage = text; }

Command::Command(const char* name, const char* usage, CommandMain main) { registry()[name] = Entry{usage, main}; }

int Command::dispatch(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (!args.isEmpty() && (isHelp(args.first()) || args.first() == QLatin1String("help"))) {
        printAll(stdout);
        return 0;
    }
    const auto it = args.isEmpty() ? registry().end() : registry().find(args.first().toStdString());
    if (it == registry().end()) {
        printAll(stderr);
        return 2;
    }
    args.removeFirst();
    if (std::any_of(args.begin(), args.end(), isHelp)) {
        std::printf("uso: %s\n%s\n", it->second.usage.c_str(), kVerboseUsage);
        return 0;
    }
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    g_running = &it->second;
    // What a command does not handle itself ends it with its message (and the technical
    // detail, when there is one) and status 1.
    try {
        const int status = it->second.main(args);
        // What the command printed is its result: a write that failed (a full disk, a
        // closed pipe) must not end as success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            err(QStringLiteral("Erro ao gravar a saída padrão: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return status == 0 ? 1 : status;
        }
        return status;
    } catch (const db::DatabaseError& e) {
        printDatabaseError(e, verbose);
    } catch (const korvo::Error& e) {
        err(e.message());
        if (!e.detail().isEmpty()) err(e.detail());
    } catch (const std::exception& e) {
        err(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}

bool Command::asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (isHelp(QString::fromLocal8Bit(argv[i]))) return true;
    return false;
}

int Command::wrongUse(const QString& problem)
{
    if (!problem.isEmpty()) err(problem);
    if (g_running) std::fprintf(stderr, "uso: %s\n", g_running->usage.c_str());
    return 2;
}

QString Options::problem(const QStringList& required) const
{
    if (!ok()) return m_error;
    QStringList missing;
    for (const QString& r : required)
        if (!has(r)) missing << QStringLiteral("--") + r;
    return missing.isEmpty() ? QString() : QStringLiteral("falta ") + missing.join(QStringLiteral(", "));
}

Options::Options(const QStringList& args, const QStringList& valued, const QStringList& flags)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) { m_error = QStringLiteral("argumento inesperado: %1").arg(a); return; }
        const QString name = a.mid(2);
        if (flags.contains(name)) { m_values.insert(name, QStringLiteral("1")); continue; }
        if (!valued.contains(name)) { m_error = QStringLiteral("opção desconhecida: %1").arg(a); return; }
        if (i + 1 >= args.size()) { m_error = QStringLiteral("falta o valor de %1").arg(a); return; }
        m_values.insert(name, args[++i]);
    }
}

} // namespace apps
