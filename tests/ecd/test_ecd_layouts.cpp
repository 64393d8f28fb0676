// The older ECD layouts: each writes a book its own layout accepts, and each difference
// from the next newer layout shows on a small hand-worked fixture, a table per register.
#include "ecdfixture.h"
#include "testdb.h"

#include "ecd/layouts.h"
#include "sped/validate/validator.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ecdtest;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// A company with assets, liabilities, equity and results, two own branches (whose
// companies share one registration), a fiscal year of `year` closed on 31 December with
// a closing entry, and a consolidated closing of that year with a second company.
struct YearBook {
    Fixture f;
    qint64 closing = 0;
    YearBook(db::Connection& c, int year, const QString& form = QStringLiteral("G")) : f(c)
    {
        f.company(1, "EMPRESA UM LTDA", form);
        f.company(2, "EMPRESA DOIS LTDA", "G");
        f.branch(1, 1);
        f.branch(1, 2);
        f.account(1, "1", "ATIVO", 1);
        f.account(1, "1.1", "CIRCULANTE", 1);
        f.account(1, "1.1.01", "CAIXA", 1);
        f.account(1, "2", "PASSIVO", 2);
        f.account(1, "2.1", "CIRCULANTE", 2);
        f.account(1, "2.1.01", "FORNECEDORES", 2);
        f.account(1, "2.3", "PATRIMONIO LIQUIDO", 3);
        f.account(1, "2.3.01", "LUCROS", 3);
        f.account(1, "4", "RESULTADO", 4);
        f.account(1, "4.1", "RECEITAS", 4, "R");
        f.account(1, "4.1.01", "VENDAS", 4, "R");
        f.account(2, "1", "ATIVO", 1);
        const qint64 sale = f.history(10, "VENDA CONFORME NOTA", true);
        f.fiscalYear(1, d(year, 1, 1), d(year, 12, 31));
        f.entry(1, d(year, 3, 10), "NF1", {{"1.1.01", 'D', "80.00"}, {"4.1.01", 'C', "80.00"}}, sale);
        f.entry(1, d(year, 5, 2), "NF2", {{"1.1.01", 'D', "20.00"}, {"2.1.01", 'C', "20.00"}});
        f.entry(1, d(year, 12, 31), "E1", {{"4.1.01", 'D', "80.00"}, {"2.3.01", 'C', "80.00"}}, 0, 9);
        closing = f.closing(1, d(year, 1, 1), d(year, 12, 31), true);
        f.exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL,"
               " CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)"
               " VALUES (1, :a, 2, :i, :f, 60, 100)",
               {{"a", closing}, {"i", d(year, 1, 1)}, {"f", d(year, 12, 31)}});
    }
};

QStringList fieldsOf(const QString& line) { return line.mid(1, line.size() - 2).split(u'|'); }

// The structural check of the finished file, against the layout its I010 names.
QStringList checkProblems(const QString& path)
{
    const sped::validate::Report report = sped::validate::checkFile(path);
    QStringList out;
    for (const sped::validate::Problem& p : report.problems())
        if (p.severity == sped::validate::Severity::Error) out << p.toText();
    return out;
}

} // namespace

class EcdLayouts : public testdb::EngineTest {};

// One book per built layout, from a closing in a year of that layout: the version in
// I010, the header's length, block K only where the layout has it (a consolidated
// closing asks for it), the 9900 line for 9900 with the number of 9900 lines (written
// as a placeholder and substituted in some layouts), and no problem in the structural
// check of the layout.
TEST_P(EcdLayouts, EachLayoutWritesABookItsLayoutAccepts)
{
    struct Case {
        int year;
        const char* version;
        int header;  // fields of 0000, REG included
        bool blockK;
    };
    const Case cases[] = {
        {2020, "9.00", 23, true},
        {2019, "8.00", 23, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const ecd::LayoutTraits* layout = ecd::layoutFor(QString::fromLatin1(c.version));
        ASSERT_TRUE(layout && layout->built);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        const QByteArray book = b.f.generate(b.closing);
        EXPECT_EQ(b.f.lastResult().layout, QLatin1String(c.version));
        EXPECT_EQ(fieldsOf(lines(book, "I010").value(0)).value(2), QLatin1String(c.version));
        EXPECT_EQ(fieldsOf(lines(book, "0000").value(0)).size(), c.header);
        EXPECT_EQ(!lines(book, "K001").isEmpty(), c.blockK);
        const QStringList nineHundred = lines(book, "9900");
        EXPECT_TRUE(nineHundred.contains(QStringLiteral("|9900|9900|%1|").arg(nineHundred.size())));
        EXPECT_FALSE(book.contains("QTD_LIN"));
        EXPECT_EQ(checkProblems(b.f.lastResult().path), QStringList());
    }
}

// 0007: the registrations of the branches' companies. Layout 9.00 finds the companies
// sharing the CNPJ of a selected branch's company and writes each pair once; 8.00 and
// older take the branches' own companies and write a pair as often as a branch has it.
// I250: the document follows the history text in 9.00 only.
TEST_P(EcdLayouts, RegistrationsAndEntryHistoriesOfTheLayout)
{
    struct Case {
        int year;
        QStringList registrations;
        QString history;
    };
    const Case cases[] = {
        {2020, {"|0007|PR|901234567|", "|0007|SC|25555666|"}, "NF1"},
        {2019, {"|0007|PR|901234567|", "|0007|SC|25555666|", "|0007|SC|25555666|"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        testdb::FreshDatabase database(engine());
        YearBook b(database.connection(), c.year);
        const QByteArray book = b.f.generate(b.closing);
        EXPECT_EQ(lines(book, "0007"), c.registrations);
        const QStringList items = lines(book, "I250");
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(fieldsOf(items.first()).value(7), c.history) << items.first().toStdString();
    }
}

// The period check of each layout's screen and run: 3.00 to 9.00 refuse a period that
// starts or ends before 2014, with the message naming the last day allowed; 1.00 has none.
TEST(EcdLayoutTable, PeriodCheckOfEachLayout)
{
    const QString refusal = QStringLiteral("Período não permitido nesta versão. Para datas até 31/12/2013 utilizar a "
                                           "versão anterior específica para o período!");
    for (const ecd::LayoutTraits* l : ecd::layouts()) {
        SCOPED_TRACE(l->version.toStdString());
        const bool checked = l->version != QLatin1String("1.00");
        EXPECT_EQ(ecd::periodRefusal(*l, d(2013, 7, 1), d(2014, 6, 30)), checked ? refusal : QString());
        EXPECT_EQ(ecd::periodRefusal(*l, d(2014, 7, 1), d(2013, 6, 30)), checked ? refusal : QString());
        EXPECT_EQ(ecd::periodRefusal(*l, d(2014, 1, 1), d(2014, 12, 31)), QString());
    }
}

KORVO_INSTANTIATE_ENGINES(EcdLayouts);
