#include "command.h"

#include "db/error.h"

#include <QCoreApplication>
#include <QMap>
#include <cstdio>

namespace apps {

namespace {
struct Entry { std::string usage; CommandMain main; };
std::map<std::string, Entry>& registry()
{
    static std::map<std::string, Entry> r;
    return r;
}
} // namespace

Command::Command(const char* name, const char* usage, CommandMain main) { registry()[name] = Entry{usage, main}; }

int Command::dispatch(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const auto it = args.isEmpty() ? registry().end() : registry().find(args.first().toStdString());
    if (it == registry().end()) {
        std::fprintf(stderr, "usage:\n");
        for (const auto& [name, e] : registry()) std::fprintf(stderr, "  %s\n", e.usage.c_str());
        return 2;
    }
    args.removeFirst();
    // What a command does not handle itself ends it with its message (and the technical
    // detail, when there is one) and status 1.
    const auto err = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
    try {
        return it->second.main(args);
    } catch (const korvo::Error& e) {
        err(e.message());
        if (!e.detail().isEmpty()) err(e.detail());
    } catch (const std::exception& e) {
        err(QString::fromLocal8Bit(e.what()));
    }
    return 1;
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
