// Copying the parametrization of a period: the destination's checks and periods, the
// existing-values question, the copy with the destination's totals as one unit of work
// (inside or outside the caller's transaction), and the ECF of the copied period.
#include "bookfixture.h"
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/routines.h"
#include "taxbooks/copy.h"
#include "taxbooks/totals.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace booktest;
using db::Decimal;
using taxbooks::CopyDestination;
using taxbooks::ParametrizationCopy;

namespace {

// Copies adjustment lines between the periods of real closings in the test database and checks
// what each copy leaves behind. SetUp builds one quarterly closing with its books and puts bare
// copies of its row around it, so that every refusal has a closing that provokes it. The tests
// then take the path of the copy dialog: CarregaDestino turns typed text into a destination,
// ExisteValorDestino says whether values would be overwritten, and copia writes the lines and runs
// the totals step. The source closing is read once, at the end of SetUp, and shared by the tests
// as a snapshot. Refusals arrive as korvo::Error, whose message is compared word for word.
class CopyTest : public testdb::EngineTest {
protected:
    // Closing 1 (company 1, 2022, quarterly) with its books, and around it: 3 closed,
    // 5 annual 2023 and 6 of company 2, all copies of closing 1's row.
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before the connection is used.
        if (HasFatalFailure() || IsSkipped()) return;
        books = std::make_unique<Books>(connection());
        books->standardCatalogues();
        books->quarterly();
        books->prepare();
        books->f.company(2, QStringLiteral("OUTRA"));
        clone(3, 1, d(1, 1), d(31, 12), "T");
        // The clone carries the open state of closing 1, so closing 3 becomes a closed one only
        // through this date and user.
        connection().execute(QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = '2023-03-31',"
                                            " USUARIO_FECHAMENTO = 'CONTADOR' WHERE ID_APURACAO_CONTABIL = 3"));
        clone(5, 1, d(1, 1, 2023), d(31, 12, 2023), "A");
        clone(6, 2, d(1, 1), d(31, 12), "T");
        // Both companies start as permitted. That is why closing 6 is first refused for belonging
        // to another company and, once company 2 is taken out, as not found.
        connection().execute(QStringLiteral("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1), (2)"));
        source = taxbooks::readClosing(connection(), kClosing);
    }
    void TearDown() override
    {
        // The books were built on the fixture's connection, so they go before the base class takes
        // its own state down. Left to the member's destructor, they would outlive that TearDown.
        books.reset();
        EngineTest::TearDown();
    }

    // Inserts a copy of closing 1's row, replacing the id, company, dates and form of assessment
    // and keeping the other columns as read. Only the closing row is copied, no book rows, which
    // is what makes a clone a closing whose books were never prepared. A failed ASSERT here leaves
    // clone but not its caller.
    void clone(qint64 id, qint64 empresa, QDate inicio, QDate fim, const char* forma)
    {
        db::Query row(connection(), QStringLiteral("SELECT * FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 1"));
        row.open();
        ASSERT_TRUE(row.next());
        const QSqlRecord r = row.record();
        QStringList names, params;
        QVariantList values;
        for (int i = 0; i < r.count(); ++i) {
            // The names are compared in upper case below, so the replacements work whichever case
            // the engine reports them in.
            const QString n = r.fieldName(i).toUpper();
            names << n;
            params << QStringLiteral(":p%1").arg(i);
            values << (n == u"ID_APURACAO_CONTABIL" ? QVariant(id)
                       : n == u"CODIGO_EMPRESA"     ? QVariant(empresa)
                       : n == u"DATA_INICIAL"       ? QVariant(inicio)
                       : n == u"DATA_FINAL"         ? QVariant(fim)
                       : n == u"ECF_FORMA_APURACAO" ? QVariant(QString::fromLatin1(forma))
                                                    : row.value(i));
        }
        row.close();
        db::Query insert(connection(), QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (%1) VALUES (%2)")
                                           .arg(names.join(u','), params.join(u',')));
        // Parameters are named by column position, p0, p1 and so on, so names, params and values
        // must stay in the same order and length.
        for (int i = 0; i < values.size(); ++i) insert.bind(QStringLiteral("p%1").arg(i), values[i]);
        insert.exec();
    }

    std::unique_ptr<Books> books;
    taxbooks::Closing source;
};

Decimal dec(const char* v) { return Decimal::fromString(QString::fromLatin1(v)); }

// Runs f and returns the text of the refusal, or a null string when f finished normally. Comparing
// with QString() therefore means "accepted". Only korvo::Error is caught; another exception type
// fails the test.
QString refusal(const std::function<void()>& f)
{
    try {
        f();
    } catch (const korvo::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST_P(CopyTest, DestinationsTheirPeriodsAndRefusals)
{
    auto& c = connection();
    hostdb::LocalRoutines r(c);
    ParametrizationCopy lalur(c, r, Book::Lalur);
    ParametrizationCopy l210(c, r, Book::L210);

    const QString naoEncontrada = QStringLiteral("Apuração não encontrada! Por favor, verifique.");
    const struct { const char* texto; QString message; } refused[] = {
        {"abc", naoEncontrada},
        {"1a", naoEncontrada},
        {"4242", naoEncontrada},
        // Another company's, which the user sees: refused with the reason.
        {"6", QStringLiteral("A Apuração de Destino 6 é de outra empresa (2): a parametrização só é copiada entre "
                             "apurações da mesma empresa, pois liga as contas da empresa da origem! Por favor, verifique.")},
        {"3", QStringLiteral("Apuração de Destino esta Fechada! Por favor, verifique.")},
    };
    for (const auto& t : refused)
        EXPECT_EQ(refusal([&] { lalur.CarregaDestino(source, QString::fromLatin1(t.texto)); }), t.message) << t.texto;
    // Blanks and leading zeros are dropped before the lookup, so " 0001 " finds closing 1, while
    // "1a" above is refused rather than read as 1.
    EXPECT_EQ(lalur.CarregaDestino(source, QStringLiteral(" 0001 ")).id, 1) << "ids are numbers";
    const CopyDestination anual = lalur.CarregaDestino(source, QStringLiteral("5"));
    EXPECT_EQ(anual.end, d(31, 12, 2023));

    // The user's companies only.
    c.execute(QStringLiteral("DELETE FROM KORVO.EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = 2"));
    EXPECT_EQ(refusal([&] { lalur.CarregaDestino(source, QStringLiteral("6")); }), naoEncontrada);
    // With company 1 gone as well, even a closing of the source's own company is not found, and
    // the search below has no row to offer.
    c.execute(QStringLiteral("DELETE FROM KORVO.EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = 1"));
    EXPECT_EQ(refusal([&] { lalur.CarregaDestino(source, QStringLiteral("5")); }), naoEncontrada);
    db::Query search(c, ParametrizationCopy::sqlPesquisaDestino(source));
    search.open();
    EXPECT_FALSE(search.next());
    search.close();
    c.execute(QStringLiteral("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1)"));
    // The same statement is opened again after the permission is back, so the change in its result
    // comes from the permission row alone. Closing 3 stays out as closed and 6 as another
    // company's; the source itself is offered, since a copy between its own quarters is allowed.
    search.open();
    QList<qint64> offered;
    while (search.next()) offered << search.integer(0);
    EXPECT_EQ(offered, (QList<qint64>{1, 5})) << "open closings of the source's company";
    search.close();

    const CopyDestination propria = lalur.CarregaDestino(source, QStringLiteral("1"));
    EXPECT_EQ(ParametrizationCopy::periodosOrigem(source).size(), 4);
    EXPECT_EQ(lalur.periodosDestino(source, propria, QStringLiteral("2o Trimestre")).size(), 4);
    // The L210 leaves the source's quarter out of the list when the destination is the same
    // closing, while the LALUR above still lists all four and leaves the clash to ValidaPeriodos.
    // Into another closing nothing is left out: the annual one gives its single period.
    EXPECT_EQ(l210.periodosDestino(source, propria, QStringLiteral("2o Trimestre")),
              (QStringList{"1o Trimestre", "3o Trimestre", "4o Trimestre"}));
    EXPECT_EQ(l210.periodosDestino(source, anual, QStringLiteral("2o Trimestre")), QStringList{"Ano"});
    // The copy works with short codes instead of the texts shown: "A" for the year and "T" with
    // the quarter's number, so "4o Trimestre" becomes "T4".
    for (const auto& [texto, codigo] : {std::pair{"Ano", "A"}, std::pair{"1o Trimestre", "T1"}, std::pair{"4o Trimestre", "T4"},
                                        std::pair{"", "T"}})
        EXPECT_EQ(ParametrizationCopy::codigoPeriodo(QString::fromLatin1(texto)), codigo);

    EXPECT_EQ(refusal([&] {
                  ParametrizationCopy::ValidaPeriodos(source, QStringLiteral("1o Trimestre"), propria, QStringLiteral("1o Trimestre"));
              }),
              QStringLiteral("Os períodos de apuração não podem ser iguais! Por favor, verifique."));
    EXPECT_EQ(refusal([&] {
                  ParametrizationCopy::ValidaPeriodos(source, QStringLiteral("1o Trimestre"), propria, QStringLiteral("2o Trimestre"));
              }),
              QString());
    // A period the destination does not have.
    EXPECT_FALSE(refusal([&] { lalur.copia(source, QStringLiteral("T1"), anual, QStringLiteral("T1")); }).isEmpty());
    EXPECT_FALSE(refusal([&] { lalur.copia(source, QStringLiteral("T1"), propria, QStringLiteral("A")); }).isEmpty());
}

TEST_P(CopyTest, ACopyWithItsTotalsIsOneUnitOfWork)
{
    auto& c = connection();
    hostdb::LocalRoutines r(c);
    ParametrizationCopy lalur(c, r, Book::Lalur);
    const CopyDestination propria = lalur.CarregaDestino(source, QStringLiteral("1"));
    books->set(Book::Lalur, "14", quarter2022(1), "100");
    books->set(Book::Lalur, "14", quarter2022(3), "7");  // another quarter: no question for T2

    EXPECT_FALSE(lalur.ExisteValorDestino(propria, QStringLiteral("T2")));
    EXPECT_TRUE(lalur.ExisteValorDestino(propria, QStringLiteral("T3")));

    // A failing totals step takes the copy back with it.
    lalur.totals = [](qint64, const QDate&, const QDate&, qint64) { throw korvo::Error(QStringLiteral("falha nos totais")); };
    EXPECT_THROW(lalur.copia(source, QStringLiteral("T1"), propria, QStringLiteral("T2")), korvo::Error);
    EXPECT_EQ(books->value(Book::Lalur, "14", quarter2022(2)), Decimal());
    EXPECT_FALSE(c.inTransaction());

    // Inside the caller's transaction: the copy is there, not committed; a failure
    // undoes only the copy.
    c.begin();
    // This update marks the caller's own work. It must survive the failed copy and disappear with
    // the caller's rollback, which the NULL read further down proves; had copia committed, 'ANTES'
    // would still be there.
    c.execute(QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET USUARIO_ECD = 'ANTES' WHERE ID_APURACAO_CONTABIL = 1"));
    EXPECT_THROW(lalur.copia(source, QStringLiteral("T1"), propria, QStringLiteral("T2")), korvo::Error);
    EXPECT_TRUE(c.inTransaction());
    EXPECT_EQ(books->value(Book::Lalur, "14", quarter2022(2)), Decimal());
    // A fresh object supplies the default totals step in place of the throwing one, so the next
    // copia on the same lalur succeeds.
    lalur.totals = ParametrizationCopy(c, r, Book::Lalur).totals;
    lalur.copia(source, QStringLiteral("T1"), propria, QStringLiteral("T2"));
    EXPECT_TRUE(c.inTransaction()) << "the caller's transaction stays the caller's";
    EXPECT_EQ(books->value(Book::Lalur, "14", quarter2022(2)), dec("100"));
    c.rollback();
    EXPECT_EQ(books->value(Book::Lalur, "14", quarter2022(2)), Decimal());
    EXPECT_TRUE(db::Query(c, QStringLiteral("SELECT USUARIO_ECD FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 1"))
                    .scalar()
                    .isNull());

    // On its own: committed with the destination's totals, which reach the ECF.
    ParametrizationCopy lacs(c, r, Book::Lacs);
    books->set(Book::Lacs, "14", quarter2022(1), "80");
    lalur.copia(source, QStringLiteral("T1"), propria, QStringLiteral("T2"));
    lacs.copia(source, QStringLiteral("T1"), propria, QStringLiteral("T2"));
    EXPECT_TRUE(lalur.ExisteValorDestino(propria, QStringLiteral("T2")));
    EXPECT_EQ(books->value(Book::Lalur, "93", quarter2022(2)), dec("100"));
    EXPECT_EQ(books->value(Book::Lacs, "93", quarter2022(2)), dec("80"));
    EXPECT_EQ(books->value(Book::Lalur, "93", quarter2022(1)), dec("0")) << "the source's totals are not this copy's";
    books->f.generate();
    const QStringList lines = books->f.lines({"M030", "M300", "M350"});
    // Gives the index of the M030 record that opens the period starting on this date, or the
    // number of lines when there is none. The int cast keeps both return statements of one type,
    // which a lambda without a declared return type needs.
    const auto periodo = [&](const char* inicio) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("|M030|") + QLatin1String(inicio))) return i;
        return int(lines.size());
    };
    const int t2 = periodo("01042022");
    ASSERT_LT(t2, lines.size()) << lines.join(u'\n').toStdString();
    // The records of a period follow its M030, so the slice from the April record up to the July
    // one holds the second quarter alone. Without a July record, periodo gives the end of the list
    // and the slice runs to it.
    const QStringList second = lines.mid(t2, periodo("01072022") - t2);
    EXPECT_EQ(second.filter(QStringLiteral("|M300|14|Linha 14|A|")).join(u'\n').count(QStringLiteral("|100|")), 1)
        << second.join(u'\n').toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("|M300|93|Linha 93|R|4|100||"))) << second.join(u'\n').toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("|M350|93|Linha 93|R|4|80||"))) << second.join(u'\n').toStdString();
}

// Copying into a quarterly closing whose books were never opened: the destination gets
// every quarter of its book, the copied one with the source's line.
TEST_P(CopyTest, CopyIntoAClosingWithoutBooksPreparesEveryPeriod)
{
    auto& c = connection();
    hostdb::LocalRoutines r(c);
    clone(7, 1, d(1, 1, 2024), d(31, 12, 2024), "T");
    books->set(Book::Lalur, "14", quarter2022(1), "42");
    ParametrizationCopy lalur(c, r, Book::Lalur);
    const CopyDestination destino = lalur.CarregaDestino(source, QStringLiteral("7"));
    lalur.copia(source, QStringLiteral("T1"), destino, QStringLiteral("T3"));
    const std::vector<taxbooks::Period> periodos = taxbooks::storedPeriods(c, Book::Lalur, 7);
    // The size is asserted first because front() and back() on an empty vector are undefined.
    ASSERT_EQ(periodos.size(), 4u);
    EXPECT_EQ(periodos.front().start, d(1, 1, 2024));
    EXPECT_EQ(periodos.back().end, d(31, 12, 2024));
    // The value is looked up by the destination's own dates: T3 of the 2024 closing starts on 1
    // July 2024, although the 42 came from the first quarter of 2022.
    EXPECT_EQ(Decimal::fromVariant(db::Query(c, QStringLiteral(
                                                    "SELECT A.VALOR FROM KORVO_FIS.APURACAO_LALUR A JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                                                    " ON T.ID_TIPO_LANCAMENTO_LALUR = A.ID_TIPO_LANCAMENTO_LALUR"
                                                    " WHERE A.ID_APURACAO_CONTABIL = 7 AND T.CODIGO_LANCAMENTO = '14'"
                                                    " AND A.DATA_INICIAL = :i"))
                                       .bind(QStringLiteral("i"), d(1, 7, 2024))
                                       .scalar()),
              dec("42"));
}

// Tests written with TEST_P run only for the parameters a suite is instantiated with, so a new
// test in this class needs no registration of its own.
KORVO_INSTANTIATE_ENGINES(CopyTest);
