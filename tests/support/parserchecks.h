#pragma once
// The properties the database layer's parsers of user text must keep, checked in one
// place for the randomised tests (tests/db/test_randomised.cpp: generated inputs, fixed
// seeds) and the fuzz targets (fuzz/: inputs a fuzzer mutates). Each check returns what
// went wrong, with the input, or an empty string when the property holds.
//
//   named parameters  any text parses into placeholders that each name a parameter, every
//                     parameter named at least once (PostgreSQL: once per name); in a
//                     statement built of literals, quoted names, comments, casts and
//                     parameters, only the parameters are replaced, in order, and
//                     everything else is copied as it is;
//   PostgreSQL target an address is refused with a message, or accepted with no password
//                     in it, every option passed as a lower-case keyword with one quoted
//                     value free of ';', and only host and port shown; an address built
//                     from its parts gives the same parts back.
#include "db/connection.h"
#include "db/sqlparams.h"
#include "randomtext.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <numeric>
#include <string>

namespace parserchecks {

inline std::string quoted(const QString& input) { return " (input: \"" + input.toStdString() + "\")"; }

// --- named parameters ---------------------------------------------------------------

inline std::string checkNamedParameters(const QString& sql)
{
    for (const db::Engine engine : {db::Engine::SQLite, db::Engine::PostgreSQL}) {
        const db::ParsedSql p = db::parseNamedParameters(sql, engine);
        QList<int> seen = p.bindOrder;
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        QList<int> all(p.names.size());
        std::iota(all.begin(), all.end(), 0);
        if (seen != all) return "a placeholder names no parameter, or a parameter has no placeholder" + quoted(sql);
        if (engine == db::Engine::PostgreSQL && p.bindOrder.size() != p.names.size())
            return "PostgreSQL binds a name more than once" + quoted(sql);
    }
    return {};
}

// A statement and the two texts the parser must make of it.
struct BuiltStatement {
    QString sql, sqlite, postgres;
    QStringList names;  // distinct, in order of first occurrence
};

inline QString withoutBlockEnd(QString s)
{
    while (s.contains(QLatin1String("*/"))) s.remove(QLatin1String("*/"));
    return s;
}

inline BuiltStatement buildStatement(testdb::RandomText& random)
{
    BuiltStatement b;
    const int segments = 1 + random.below(10);
    for (int s = 0; s < segments; ++s) {
        QString piece;
        switch (random.below(7)) {
        case 0: piece = u'\'' + random.text().replace(u'\'', QLatin1String("''")) + u'\''; break;
        case 1: piece = u'"' + random.text().replace(u'"', QLatin1String("\"\"")) + u'"'; break;
        case 2: piece = QStringLiteral("--") + random.text().remove(u'\n') + u'\n'; break;
        case 3: piece = QStringLiteral("/*") + withoutBlockEnd(random.text()) + QStringLiteral("*/"); break;
        case 4: piece = QStringLiteral("::") + random.word(); break;
        case 5: piece = random.word(); break;
        default: {
            const bool isQuoted = random.chance(50);
            const QString name = isQuoted ? random.text().remove(u'"') : random.word();
            qsizetype k = -1;
            for (qsizetype n = 0; n < b.names.size(); ++n)
                if (b.names[n].compare(name, Qt::CaseInsensitive) == 0) k = n;
            if (k < 0) {
                b.names << name;
                k = b.names.size() - 1;
            }
            b.sql += (isQuoted ? QStringLiteral(":\"") + name + u'"' : u':' + name) + u' ';
            b.sqlite += QStringLiteral("? ");
            b.postgres += u'$' + QString::number(k + 1) + u' ';
            continue;
        }
        }
        b.sql += piece + u' ';
        b.sqlite += piece + u' ';
        b.postgres += piece + u' ';
    }
    return b;
}

inline std::string checkBuiltStatement(const BuiltStatement& b)
{
    const db::ParsedSql a = db::parseNamedParameters(b.sql, db::Engine::SQLite);
    const db::ParsedSql p = db::parseNamedParameters(b.sql, db::Engine::PostgreSQL);
    if (a.text != b.sqlite) return "SQLite text is \"" + a.text.toStdString() + "\", not \"" + b.sqlite.toStdString() + '"' + quoted(b.sql);
    if (p.text != b.postgres)
        return "PostgreSQL text is \"" + p.text.toStdString() + "\", not \"" + b.postgres.toStdString() + '"' + quoted(b.sql);
    if (a.names != b.names) return "names are " + a.names.join(u'|').toStdString() + ", not " + b.names.join(u'|').toStdString() + quoted(b.sql);
    return {};
}

// --- PostgreSQL target --------------------------------------------------------------

// A libpq option as the target passes it on: a lower-case keyword and a quoted value.
inline const QRegularExpression& optionPattern()
{
    static const QRegularExpression option(QRegularExpression::anchoredPattern(QStringLiteral("([a-z_]+)='((?:[^'\\\\]|\\\\.)*)'")));
    return option;
}

inline QString unquotedValue(const QString& v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) out += v[i] == u'\\' && i + 1 < v.size() ? v[++i] : v[i];
    return out;
}

// An address of hostile pieces, options included.
inline QString randomAddress(testdb::RandomText& random)
{
    QString uri = random.chance(50) ? QStringLiteral("postgresql://") : QStringLiteral("postgres://");
    uri += random.text(3) + u'@' + random.text(3) + u'/' + random.text(3) + u'?';
    for (int k = random.below(4); k > 0; --k) uri += (random.chance(30) ? random.text(2) : random.word()) + u'=' + random.text(4) + u'&';
    return uri;
}

// `accepted` (when given) says whether the address was accepted.
inline std::string checkPostgresTarget(const QString& uri, bool* accepted = nullptr)
{
    if (accepted) *accepted = false;
    db::PostgresTarget t;
    try {
        t = db::PostgresTarget::parse(uri);
    } catch (const db::DatabaseError& e) {
        return e.message().isEmpty() ? "refused without a message" + quoted(uri) : std::string();
    }
    if (accepted) *accepted = true;
    const QUrlQuery given(QUrl(uri).query(QUrl::FullyDecoded));
    for (const auto& [key, value] : given.queryItems(QUrl::FullyDecoded))
        if (key.trimmed().toLower() == QLatin1String("password")) return "a password option was accepted" + quoted(uri);
    if (!QUrl(uri).password().isEmpty()) return "a password was accepted" + quoted(uri);
    for (const QString& o : t.options) {
        if (o == QLatin1String("connect_timeout=10")) continue;
        const QRegularExpressionMatch m = optionPattern().match(o);
        if (!m.hasMatch()) return "option " + o.toStdString() + " is not one quoted keyword value" + quoted(uri);
        if (m.captured(2).contains(u';')) return "option " + o.toStdString() + " holds a ';'" + quoted(uri);
    }
    const QUrlQuery shown(QUrl(t.shown));
    for (const auto& [key, value] : shown.queryItems())
        if (key != QLatin1String("host") && key != QLatin1String("port"))
            return "the shown target " + t.shown.toStdString() + " holds " + key.toStdString() + quoted(uri);
    return {};
}

// An address built from its parts, hostile values included and correctly encoded.
struct AddressParts {
    QString uri, user, database, socket, value;
    int port = 0;
};

inline AddressParts buildAddress(testdb::RandomText& random)
{
    const auto clean = [](QString s) {
        s.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u';'; });
        return s;
    };
    AddressParts a;
    a.user = random.word();
    a.database = random.word();
    a.socket = u'/' + clean(random.text(4));
    a.port = 1 + random.below(65535);
    a.value = clean(random.text(6));
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(a.user);
    url.setPath(u'/' + a.database);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("host"), QString::fromUtf8(QUrl::toPercentEncoding(a.socket)));
    query.addQueryItem(QStringLiteral("port"), QString::number(a.port));
    query.addQueryItem(QStringLiteral("application_name"), QString::fromUtf8(QUrl::toPercentEncoding(a.value)));
    url.setQuery(query);
    a.uri = url.toString(QUrl::FullyEncoded);
    return a;
}

inline std::string checkAddressParts(const AddressParts& a)
{
    db::PostgresTarget t;
    try {
        t = db::PostgresTarget::parse(a.uri);
    } catch (const db::DatabaseError& e) {
        return "refused: " + e.message().toStdString() + quoted(a.uri);
    }
    if (t.user != a.user) return "user " + t.user.toStdString() + quoted(a.uri);
    if (t.database != a.database) return "database " + t.database.toStdString() + quoted(a.uri);
    if (t.host != a.socket) return "host " + t.host.toStdString() + quoted(a.uri);
    if (t.port != a.port) return "port " + std::to_string(t.port) + quoted(a.uri);
    if (t.options.size() != 2) return "options " + t.options.join(u' ').toStdString() + quoted(a.uri);
    const QRegularExpressionMatch m = optionPattern().match(t.options[0]);
    if (!m.hasMatch()) return "option " + t.options[0].toStdString() + " is not one quoted keyword value" + quoted(a.uri);
    if (unquotedValue(m.captured(2)) != a.value) return "option value " + m.captured(2).toStdString() + quoted(a.uri);
    const QUrlQuery shown(QUrl(t.shown));
    if (QUrl::fromPercentEncoding(shown.queryItemValue(QStringLiteral("host"), QUrl::FullyEncoded).toUtf8()) != a.socket)
        return "the shown target " + t.shown.toStdString() + " has another host" + quoted(a.uri);
    return {};
}

} // namespace parserchecks
