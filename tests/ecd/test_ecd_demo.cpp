// Books of the generated host data for the five bookkeeping forms: well formed, with
// the registers of their form, and byte for byte the same from SQLite and PostgreSQL.
#include "ecdfixture.h"
#include "testdb.h"

#include "ecd/composition.h"
#include "ecd/layouts.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "sped/validate/validator.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

using namespace ecdtest;

namespace {

std::map<QString, QByteArray> booksOf(db::Engine engine)
{
    testdb::FreshDatabase database(engine);
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    const hostdb::GeneratedSummary summary = hostdb::generate(database.connection(), options);
    hostdb::LocalRoutines routines(database.connection());
    std::map<QString, QByteArray> books;
    for (const hostdb::GeneratedClosing& closing : summary.closings) {
        if (!closing.closed) continue;
        QString form;
        for (const auto& c : summary.companies)
            if (c.code == closing.company) form = c.form;
        if (books.count(form)) continue;
        ecd::Request r;
        r.closingId = closing.id;
        r.order = QStringLiteral("2");
        if (form == QLatin1String("R")) r.books = {1, 2, 3, 4, 5};
        else if (form == QLatin1String("B")) r.books = {1};
        else if (form == QLatin1String("A")) r.books = {11};
        else if (form == QLatin1String("Z")) r.books = {12};
        r.path = testdb::tempDir() + QStringLiteral("/ECD_%1.txt").arg(form);
        const ecd::Result result = ecd::Generator(database.connection(), routines).run(r);
        QFile file(result.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(result.path);
        books[form] = file.readAll();
        QFile keep(testdb::artifactsDir() + QStringLiteral("/ECD_tiny_%1_%2.txt")
                                                .arg(form, engine == db::Engine::SQLite ? "sqlite" : "postgresql"));
        if (keep.open(QIODevice::WriteOnly)) keep.write(books[form]);
    }
    return books;
}

bool has(const QByteArray& book, const char* reg) { return book.contains(QByteArray("\r\n|") + reg + "|"); }

} // namespace

TEST(EcdDemo, EveryFormGivesAWellFormedBookIdenticalOnBothEngines)
{
    const std::map<QString, QByteArray> books = booksOf(db::Engine::SQLite);
    ASSERT_EQ(books.size(), 5u);
    for (const auto& [form, book] : books) {
        SCOPED_TRACE(form.toStdString());
        EXPECT_EQ(structureProblems(book), QStringList());
        EXPECT_EQ(lines(book, "I010").value(0), QStringLiteral("|I010|%1|9.00|").arg(form));
        EXPECT_EQ(has(book, "I012"), form != QLatin1String("G"));
        EXPECT_EQ(has(book, "I015"), form == QLatin1String("R") || form == QLatin1String("A") || form == QLatin1String("Z"));
        EXPECT_EQ(has(book, "I075"), form != QLatin1String("B"));
        EXPECT_EQ(has(book, "I200") && has(book, "I250"), form == QLatin1String("G") || form == QLatin1String("R") || form == QLatin1String("A"));
        EXPECT_EQ(has(book, "I300") && has(book, "I310"), form == QLatin1String("B"));
        EXPECT_EQ(has(book, "I550") && has(book, "I555"), form == QLatin1String("Z"));
        EXPECT_TRUE(has(book, "I155"));
        // The demo's large companies (forms G and R) name their auditors.
        EXPECT_EQ(has(book, "J935"), form == QLatin1String("G") || form == QLatin1String("R"));
        // The entries are the months' movement, the extemporaneous one included.
        if (has(book, "I200")) {
            EXPECT_EQ(movementProblems(book), QStringList());
        }
        // The auxiliary books carry no statements.
        const bool statements = form != QLatin1String("A") && form != QLatin1String("Z");
        EXPECT_EQ(has(book, "J005") && has(book, "J100") && has(book, "J150"), statements);
        // Every register is one the book's form allows, and every mandatory one is there.
        for (const QString& line : allLines(book)) {
            const QByteArray reg = line.mid(1, 4).toLatin1();
            if (line.startsWith(QLatin1String("|")) && !reg.startsWith("J801FIM")) {
                EXPECT_NE(ecd::presence(form, reg.constData()), ecd::Presence::NotApplicable) << line.toStdString();
            }
        }
        for (const QByteArray& reg : ecd::registerOrder())
            if (ecd::presence(form, reg.constData()) == ecd::Presence::Mandatory && !reg.startsWith("K")) {
                EXPECT_TRUE(has(book, reg.constData()) || reg == "0000") << reg.constData();
            }
        if (statements) {
            // Each balance sheet has two top lines, assets and liabilities with equity, and they agree.
            std::vector<QStringList> sheets;
            for (const QString& line : allLines(book)) {
                if (line.startsWith(QLatin1String("|J005|"))) sheets.emplace_back();
                else if (line.startsWith(QLatin1String("|J100|")) && line.section(u'|', 4, 4) == QLatin1String("1"))
                    sheets.back() << line;
            }
            ASSERT_FALSE(sheets.empty());
            for (const QStringList& top : sheets) {
                ASSERT_EQ(top.size(), 2) << top.join(u'\n').toStdString();
                EXPECT_EQ(top[0].section(u'|', 6, 6), QStringLiteral("A"));
                EXPECT_EQ(top[1].section(u'|', 6, 6), QStringLiteral("P"));
                for (int field : {8, 10})
                    EXPECT_EQ(top[0].section(u'|', field, field + 1), QString(top[1].section(u'|', field, field + 1)).replace(u'C', u'D'))
                        << top.join(u'\n').toStdString();
            }
        }
    }
    // The summarised journal's books carry the accountant's digest; the auxiliary one none.
    EXPECT_TRUE(lines(books.at("R"), "I012").value(0).contains(QRegularExpression("^\\|I012\\|1\\|DIARIO GERAL\\|0\\|[0-9A-F]{40}\\|$")));
    EXPECT_TRUE(lines(books.at("A"), "I012").value(0).endsWith("|0||"));

    if (!testdb::requireEngine(db::Engine::PostgreSQL)) return;
    const std::map<QString, QByteArray> pg = booksOf(db::Engine::PostgreSQL);
    for (const auto& [form, book] : books) {
        ASSERT_TRUE(pg.count(form)) << form.toStdString();
        EXPECT_TRUE(pg.at(form) == book) << "form " << form.toStdString() << " differs between SQLite and PostgreSQL";
    }
}

// The books of the earlier years: the general journal (consolidated) and the summarised
// journal keep a year of every older layout. Each layout the engine writes gives a
// book in the layout of its year that the project's check passes without a problem,
// and the same bytes on PostgreSQL.
TEST(EcdDemo, EveryOlderLayoutGivesABookWithoutProblemsIdenticalOnBothEngines)
{
    const auto booksOn = [](db::Engine engine) {
        testdb::FreshDatabase database(engine);
        hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        options.createSchema = true;
        options.olderLayouts = true;
        const hostdb::GeneratedSummary summary = hostdb::generate(database.connection(), options);
        hostdb::LocalRoutines routines(database.connection());
        std::map<QString, QByteArray> books;  // "layout form" -> the book
        for (const hostdb::GeneratedClosing& closing : summary.closings) {
            const ecd::LayoutTraits* layout = ecd::layoutFor(closing.ecdLayout);
            if (!closing.closed || closing.start.year() >= 2020 || !layout) continue;
            QString form;
            for (const auto& c : summary.companies)
                if (c.code == closing.company) form = c.form;
            if (form != QLatin1String("G") && form != QLatin1String("R")) continue;
            ecd::Request r;
            r.closingId = closing.id;
            r.order = QStringLiteral("1");
            if (form == QLatin1String("R")) r.books = {3, 4, 5};
            r.path = testdb::tempDir() + QStringLiteral("/ECD_%1_%2.txt").arg(closing.ecdLayout, form);
            const ecd::Result result = ecd::Generator(database.connection(), routines).run(r);
            EXPECT_EQ(result.layout, closing.ecdLayout);
            QFile file(result.path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(result.path);
            books[closing.ecdLayout + u' ' + form] = file.readAll();
        }
        return books;
    };
    const std::map<QString, QByteArray> books = booksOn(db::Engine::SQLite);
    // Every layout before 9.00 has its books here, of both forms.
    for (const ecd::LayoutTraits* l : ecd::layouts()) {
        if (l->version == QLatin1String("9.00")) continue;
        for (const char* form : {"G", "R"}) {
            EXPECT_TRUE(books.count(l->version + u' ' + QLatin1String(form))) << qPrintable(l->version) << form;
        }
    }
    for (const auto& [key, book] : books) {
        SCOPED_TRACE(key.toStdString());
        QByteArray copy = book;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QStringList problems;
        // The report outlives the loop (a range over a temporary's member would not).
        const sped::validate::Report report = sped::validate::check(buffer);
        for (const sped::validate::Problem& p : report.problems()) problems << p.toText();
        EXPECT_EQ(problems, QStringList());
        EXPECT_EQ(lines(book, "I010").value(0).section(u'|', 3, 3), key.section(u' ', 0, 0));
    }
    if (books.empty() || !testdb::requireEngine(db::Engine::PostgreSQL)) return;
    const std::map<QString, QByteArray> pg = booksOn(db::Engine::PostgreSQL);
    ASSERT_EQ(pg.size(), books.size());
    for (const auto& [key, book] : books)
        EXPECT_TRUE(pg.at(key) == book) << key.toStdString() << ": the books of SQLite and PostgreSQL differ";
}
