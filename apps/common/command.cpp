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

bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

void printAll(std::FILE* out)
{
    std::fprintf(out, "uso:\n");
    for (const auto& [name, e] : registry()) std::fprintf(out, "  %s\n", e.usage.c_str());
}
} // namespace

void err(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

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
        std::printf("uso: %s\n", it->second.usage.c_str());
        return 0;
    }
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
