// Every action that writes the tax books, with each statement and each row read of it
// failing in turn (tests/support/faultsweep.h): the books, their part B accounts, the
// account links of a line and the session's scratch lists are as before the action or
// as after a good run, and no transaction is left open.
#include "bookfixture.h"
#include "faultsweep.h"
#include "testdb.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "taxbooks/copy.h"
#include "taxbooks/linedetails.h"
#include "taxbooks/parta.h"
#include "taxbooks/partb.h"
#include "taxbooks/totals.h"

#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace booktest;
using db::Decimal;

namespace {

// Sets up one small set of tax book rows and then runs a table of writing actions through the same
// fault sweep. The sweep gets three callbacks: one that puts the tables back to a fixed start, one
// that performs the action, and one that renders the compared tables as text. Rows that the
// actions only refer to are built once, ahead of the callbacks, while whatever the actions may
// change is rebuilt by the first callback. The callbacks capture the locals of the test body by
// reference, so all of them have to stay in that scope.
class TaxBookFaults : public testdb::EngineTest {};

// Gives one text line per row with the fields joined by '|', and an empty string when the query
// finds nothing. Row order is the query's own, so a caller that compares two results needs an
// ORDER BY.
QString rows(db::Connection& c, const QString& sql)
{
    db::Query q(c, sql);
    q.open();
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i) fields << q.value(i).toString();
        out << fields.join(u'|');
    }
    return out.join(u'\n');
}

} // namespace

TEST_P(TaxBookFaults, WritingActionsAreAllOrNothingWhateverStepFails)
{
    db::Connection& c = connection();
    Books b(c);
    // A few lines of each book: an input, the balance line and the totals that follow.
    for (Book book : {Book::Lalur, Book::Lacs})
        for (const CatalogueLine& l : std::initializer_list<CatalogueLine>{
                 {"2", "CA", "L"}, {"14", "E", "A"}, {"167", "E", "E"}, {"169", "CNA", "L"}, {"170", "CNA", "P"},
                 {"171", "CNA", "L"}, {"175", "CNA", "L"}})
            b.line(book, l);
    for (const char* codigo : {"2", "29"}) b.line(Book::L210, {codigo, "E", nullptr});
    b.line(Book::L210, {"31", "CNA", nullptr});
    b.quarterly();
    b.prepare();
    const Books::Accounts contas = b.resultChart();
    // A balanced entry, 500 credited to contas.receita and 500 debited to contas.caixa, so that
    // the account linked further down has a movement.
    b.f.entry(d(10, 2), 1, {{contas.receita, "C", "500"}, {contas.caixa, "D", "500"}});
    c.execute(QStringLiteral("INSERT INTO KORVO.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1)"));
    // Emptied first so that the row with id 1 cannot collide with one already there. The part B
    // account below refers to this id through tabelaRfb.
    c.execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB"));
    c.execute(QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_TABELA_RFB (ID_APURACAO_LALUR_TABELA_RFB,"
                             " CODIGO_TABELA_RFB, DESCRICAO, TRIBUTO, DATA_INICIO_VIGENCIA)"
                             " VALUES (1, '100', 'Código 100', 'I', '2014-01-01')"));
    hostdb::LocalRoutines routines(c);
    const taxbooks::Closing closing = taxbooks::readClosing(c, kClosing);
    // Read once and used in many runs. That holds because the arrange step only clears VALOR in
    // the book tables and never deletes their rows.
    const qint64 linha14 = b.row(Book::Lalur, "14", quarter2022(1));
    const qint64 partB = 900;

    // The inputs of the first quarter, stale totals, one part B account, no links; in one
    // transaction, which SQLite writes to disk once.
    const auto arrange = [&] {
        db::Transaction t(c);
        for (Book book : {Book::Lalur, Book::Lacs, Book::L210})
            c.execute(QStringLiteral("UPDATE %1 SET VALOR = NULL").arg(taxbooks::tables(book).table));
        // LANCAMENTOS rows point to CONTAS rows by id, so they go first and no step leaves one
        // pointing to a missing link.
        c.execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS"));
        c.execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_CONTAS"));
        c.execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"));
        c.execute(QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN"));
        c.execute(QStringLiteral("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 41), (2, 41)"));
        for (Book book : {Book::Lalur, Book::Lacs}) {
            b.set(book, "14", quarter2022(1), "1000");
            // A total that does not follow from the input, so that a recalculation that took
            // effect can be told from one that was undone.
            b.set(book, "170", quarter2022(1), "-999");
        }
        b.set(Book::L210, "2", quarter2022(1), "70");
        taxbooks::PartBAccount a = taxbooks::newPartBAccount(c, kClosing, QStringLiteral("I"), d(10, 5));
        // A fixed id lets the save and delete actions name the account. It can be reused in each
        // run because the table was emptied above.
        a.id = partB;
        a.codigoConta = QStringLiteral("PB-1");
        a.descricao = QStringLiteral("Conta");
        a.tabelaRfb = 1;
        taxbooks::savePartBAccount(c, a);
        t.commit();
    };
    // Lists only book rows that hold a value, so a row without one reads the same as no row.
    // Values are compared to two decimals.
    const auto state = [&] {
        QStringList out;
        for (const taxbooks::BookRow& r : taxbooks::readBookRows(c, kClosing))
            if (r.valor)
                out << QStringLiteral("%1 %2 %3 %4")
                           .arg(taxbooks::tables(r.book).name, r.period.start.toString(Qt::ISODate), r.codigo,
                                r.valor->format(u'.', 2));
        out << rows(c, QStringLiteral("SELECT ID_LALUR_CONTAS_PARTEB, CODIGO_CONTA, DESCRICAO, SALDO_INICIAL"
                                      " FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB ORDER BY 1"));
        // The link's own id is left out of the text, so runs that number their links differently
        // still compare equal. The count of entries per link exposes a link saved without its
        // entries.
        out << rows(c, QStringLiteral("SELECT C.ID_APURACAO_LALUR, C.CODIGO_CONTA_CONTABIL, C.VALOR, C.TIPO,"
                                      " (SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS L"
                                      "   WHERE L.ID_APURACAO_LALUR_CONTAS = C.ID_APURACAO_LALUR_CONTAS)"
                                      " FROM KORVO_FIS.APURACAO_LALUR_CONTAS C ORDER BY 1, 2"));
        // Put on one labelled line: the lists as arranged read "listas:1|41 2|41".
        out << QStringLiteral("listas:")
                   + rows(c, QStringLiteral("SELECT CHAVE, NUMERO FROM KORVO.CLAUSULA_IN ORDER BY 1, 2")).replace(u'\n', u' ');
        return out.join(u'\n');
    };

    struct Action {
        const char* name;
        std::function<void()> act;
    };
    // Each act runs many times, so it builds its own Totals, PartA or copy object and carries
    // nothing over from an earlier run.
    const Action actions[] = {
        // "Recalcular" on the page and `apuracao books --recalculate`: the missing rows,
        // then every period, in one transaction of its own.
        {"prepare and recalculate the closing", [&] { taxbooks::prepareAndRecalculate(c, routines, kClosing); }},
        {"recalculate the closing", [&] { taxbooks::Totals(c).recalculateClosing(kClosing); }},
        {"recalculate a LALUR quarter",
         [&] {
             const Period q = quarter2022(1);
             taxbooks::Totals(c).AtualizaTotalizadoresLaLur(1, q.start, q.end, kClosing);
         }},
        {"edit an L210 value",
         [&] { taxbooks::Totals(c).alteraValorL210(b.row(Book::L210, "2", quarter2022(1)), Decimal::fromString(u"90")); }},
        {"edit a LALUR line",
         [&] { taxbooks::PartA(c).AlteraLinhaM300(linha14, Decimal::fromString(u"1200"), QStringLiteral("Ajuste")); }},
        {"link an account to a LALUR line", [&] { taxbooks::LineDetails(c, Book::Lalur).addAccount(linha14, contas.receita); }},
        {"copy a LALUR quarter",
         [&] {
             taxbooks::ParametrizationCopy copy(c, routines, Book::Lalur);
             const taxbooks::CopyDestination destino = copy.CarregaDestino(closing, QStringLiteral("1"));
             copy.copia(closing, QStringLiteral("T1"), destino, QStringLiteral("T2"));
         }},
        {"save a part B account",
         [&] {
             // The dereference relies on the arrange step having saved this account just before.
             taxbooks::PartBAccount a = *taxbooks::readPartBAccount(c, partB);
             a.descricao = QStringLiteral("Conta alterada");
             taxbooks::savePartBAccount(c, a);
         }},
        {"delete a part B account", [&] { taxbooks::deletePartBAccount(c, partB); }},
    };
    for (const Action& a : actions) {
        // Failures are raised inside the shared sweep code; the trace adds which action was
        // running.
        SCOPED_TRACE(a.name);
        testdb::FaultSweep s;
        s.arrange = arrange;
        s.act = a.act;
        s.state = state;
        s.limit = 20;
        QElapsedTimer clock;
        clock.start();
        const testdb::SweepCount n = testdb::sweepFaults(c.database(), s);
        std::printf("%s: %d statements, %d row reads, %lld ms\n", a.name, n.statements, n.rows, clock.elapsed());
        // A failed action may leave the connection in a state that makes the following ones fail
        // for no reason of their own, so the first failure ends the loop.
        if (HasFailure()) break;
    }
}

KORVO_INSTANTIATE_ENGINES(TaxBookFaults);
