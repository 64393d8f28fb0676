// The parsers of the database layer that see user text, fed thousands of generated inputs
// (fixed seeds): the named-parameter parser, where text inside literals, quoted names and
// comments must never become a parameter, and the PostgreSQL target, where no value of
// the address may reach the connection other than as its own option's value.
#include "db/connection.h"
#include "db/sqlparams.h"
#include "randomtext.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using db::Engine;

namespace {

QString withoutBlockEnd(QString s)
{
    while (s.contains(QLatin1String("*/"))) s.remove(QLatin1String("*/"));
    return s;
}

} // namespace

TEST(RandomisedNamedParameters, AnyTextParsesIntoConsistentPlaceholders)
{
    testdb::RandomText random(18);
    for (int i = 0; i < 5000; ++i) {
        const QString sql = random.text(24);
        for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
            const db::ParsedSql p = db::parseNamedParameters(sql, engine);
            QList<int> seen = p.bindOrder;
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            QList<int> all(p.names.size());
            std::iota(all.begin(), all.end(), 0);
            // Every name is bound and every placeholder names one; PostgreSQL once per name.
            ASSERT_EQ(seen, all) << sql.toStdString();
            if (engine == Engine::PostgreSQL) {
                ASSERT_EQ(p.bindOrder.size(), p.names.size()) << sql.toStdString();
            }
        }
    }
}

// Statements made of literals, quoted names and comments full of hostile text, casts and
// parameters: the parameters are found, in order, and everything else is copied as it is.
TEST(RandomisedNamedParameters, OnlyParametersOutsideLiteralsAndCommentsAreReplaced)
{
    testdb::RandomText random(1818);
    for (int i = 0; i < 5000; ++i) {
        QString sql, sqlite, postgres;
        QStringList names;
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
                const bool quoted = random.chance(50);
                const QString name = quoted ? random.text().remove(u'"') : random.word();
                qsizetype k = -1;
                for (qsizetype n = 0; n < names.size(); ++n)
                    if (names[n].compare(name, Qt::CaseInsensitive) == 0) k = n;
                if (k < 0) {
                    names << name;
                    k = names.size() - 1;
                }
                sql += quoted ? QStringLiteral(":\"") + name + u'"' : u':' + name;
                sqlite += u'?';
                postgres += u'$' + QString::number(k + 1);
                sql += u' ';
                sqlite += u' ';
                postgres += u' ';
                continue;
            }
            }
            sql += piece + u' ';
            sqlite += piece + u' ';
            postgres += piece + u' ';
        }
        const db::ParsedSql a = db::parseNamedParameters(sql, Engine::SQLite);
        const db::ParsedSql b = db::parseNamedParameters(sql, Engine::PostgreSQL);
        ASSERT_EQ(a.text, sqlite) << sql.toStdString();
        ASSERT_EQ(b.text, postgres) << sql.toStdString();
        ASSERT_EQ(a.names, names) << sql.toStdString();
    }
}

namespace {

// A libpq option as the target passes it on: a lower-case keyword and a quoted value.
const QRegularExpression kOption(QStringLiteral("^([a-z_]+)='((?:[^'\\\\]|\\\\.)*)'$"));

QString unquoted(const QString& v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) out += v[i] == u'\\' && i + 1 < v.size() ? v[++i] : v[i];
    return out;
}

} // namespace

TEST(RandomisedPostgresTarget, NoAddressSlipsAPasswordOrAKeywordPastTheCheck)
{
    testdb::RandomText random(5432);
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        QString uri = random.chance(50) ? QStringLiteral("postgresql://") : QStringLiteral("postgres://");
        uri += random.text(3) + u'@' + random.text(3) + u'/' + random.text(3) + u'?';
        for (int k = random.below(4); k > 0; --k)
            uri += (random.chance(30) ? random.text(2) : random.word()) + u'=' + random.text(4) + u'&';
        try {
            const db::PostgresTarget t = db::PostgresTarget::parse(uri);
            ++accepted;
            const QUrlQuery given(QUrl(uri).query(QUrl::FullyDecoded));
            for (const auto& [key, value] : given.queryItems(QUrl::FullyDecoded))
                ASSERT_NE(key.toLower(), QStringLiteral("password")) << uri.toStdString();
            ASSERT_TRUE(QUrl(uri).password().isEmpty()) << uri.toStdString();
            for (const QString& o : t.options) {
                if (o == QLatin1String("connect_timeout=10")) continue;
                const QRegularExpressionMatch m = kOption.match(o);
                ASSERT_TRUE(m.hasMatch()) << o.toStdString() << " from " << uri.toStdString();
                ASSERT_FALSE(m.captured(2).contains(u';')) << o.toStdString();
            }
            const QUrlQuery shown(QUrl(t.shown));
            for (const auto& [key, value] : shown.queryItems())
                ASSERT_TRUE(key == QLatin1String("host") || key == QLatin1String("port")) << t.shown.toStdString();
        } catch (const db::DatabaseError& e) {
            ASSERT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_GT(accepted, 500);  // the generator reaches the accepting paths too
}

// Addresses built from their parts (hostile values included, correctly encoded) give
// the same parts back, each option's value exactly as given.
TEST(RandomisedPostgresTarget, PartsOfAnAddressComeBackAsGiven)
{
    testdb::RandomText random(15);
    for (int i = 0; i < 3000; ++i) {
        const auto clean = [](QString s) {
            s.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u';'; });
            return s;
        };
        QUrl url;
        url.setScheme(QStringLiteral("postgresql"));
        const QString user = random.word(), database = random.word();
        url.setUserName(user);
        url.setPath(u'/' + database);
        const QString socket = u'/' + clean(random.text(4));
        const int port = 1 + random.below(65535);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("host"), QString::fromUtf8(QUrl::toPercentEncoding(socket)));
        query.addQueryItem(QStringLiteral("port"), QString::number(port));
        const QString value = clean(random.text(6));
        query.addQueryItem(QStringLiteral("application_name"), QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(query);
        const QString uri = url.toString(QUrl::FullyEncoded);
        const db::PostgresTarget t = db::PostgresTarget::parse(uri);
        ASSERT_EQ(t.user, user) << uri.toStdString();
        ASSERT_EQ(t.database, database) << uri.toStdString();
        ASSERT_EQ(t.host, socket) << uri.toStdString();
        ASSERT_EQ(t.port, port);
        ASSERT_EQ(t.options.size(), 2) << uri.toStdString();
        const QRegularExpressionMatch m = kOption.match(t.options[0]);
        ASSERT_TRUE(m.hasMatch()) << t.options[0].toStdString();
        ASSERT_EQ(unquoted(m.captured(2)), value) << uri.toStdString();
        const QUrlQuery shown(QUrl(t.shown));
        ASSERT_EQ(QUrl::fromPercentEncoding(shown.queryItemValue(QStringLiteral("host"), QUrl::FullyEncoded).toUtf8()), socket);
    }
}
