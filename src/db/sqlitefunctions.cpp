#include "sqlitefunctions.h"

#include "error.h"

#include <QSqlDriver>
#include <QVariant>
#include <QString>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace db {

namespace {

QString textOf(sqlite3_value* v)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(text, sqlite3_value_bytes(v));
}

void foldCase(sqlite3_context* context, sqlite3_value* v, bool upper)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = textOf(v);
    const QByteArray folded = (upper ? text.toUpper() : text.toLower()).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void upperFunction(sqlite3_context* context, int, sqlite3_value** args) { foldCase(context, args[0], true); }
void lowerFunction(sqlite3_context* context, int, sqlite3_value** args) { foldCase(context, args[0], false); }

struct PatternItem {
    enum Kind { Character, AnyOne, AnyRun } kind;
    char32_t character = 0;
};

// Matches by characters (code points), so "_" takes one accented letter as one.
bool matches(const std::vector<PatternItem>& pattern, const std::u32string& text)
{
    std::size_t p = 0, t = 0;
    std::size_t runAt = std::u32string::npos, runText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) {
            runAt = p++;
            runText = t;
        } else if (p < pattern.size()
                   && (pattern[p].kind == PatternItem::AnyOne || pattern[p].character == text[t])) {
            ++p;
            ++t;
        } else if (runAt != std::u32string::npos) {
            p = runAt + 1;
            t = ++runText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == PatternItem::AnyRun) ++p;
    return p == pattern.size();
}

void likeFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::vector<PatternItem> pattern;
    const std::u32string p = textOf(args[0]).toStdU32String();
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == U'\\') {
            if (++i == p.size()) {
                sqlite3_result_error(context, "LIKE pattern must not end with escape character", -1);
                return;
            }
            pattern.push_back({PatternItem::Character, p[i]});
        } else if (p[i] == U'%') {
            pattern.push_back({PatternItem::AnyRun});
        } else if (p[i] == U'_') {
            pattern.push_back({PatternItem::AnyOne});
        } else {
            pattern.push_back({PatternItem::Character, p[i]});
        }
    }
    sqlite3_result_int(context, matches(pattern, textOf(args[1]).toStdU32String()) ? 1 : 0);
}

} // namespace

void registerSqliteFunctions(const QSqlDatabase& database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    sqlite3* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.constData())
        : nullptr;
    if (!sqlite) throw DatabaseError(QStringLiteral("A conexão SQLite não está aberta."), database.connectionName());
    struct Function {
        const char* name;
        int arguments;
        void (*call)(sqlite3_context*, int, sqlite3_value**);
    };
    for (const Function& f : {Function{"KORVO_UPPER", 1, &upperFunction}, Function{"KORVO_LOWER", 1, &lowerFunction},
                              Function{"KORVO_LIKE", 2, &likeFunction}}) {
        const int rc = sqlite3_create_function_v2(sqlite, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, f.call, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Não foi possível preparar a conexão SQLite."),
                                QStringLiteral("%1: %2").arg(QLatin1String(f.name), QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

} // namespace db
