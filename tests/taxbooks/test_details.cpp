// The detail of an adjustment line without a window: official part B codes and the
// opening balance of a part B account, the part B links of a line with their balances,
// the accounting accounts and entries behind a line with the line's value following
// them, and the account searches of both books.
#include "bookfixture.h"
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "taxbooks/linedetails.h"
#include "taxbooks/partb.h"

#include <gtest/gtest.h>
#include <QSqlRecord>
#include <algorithm>

using namespace booktest;
using db::Decimal;
using taxbooks::LineDetails;

namespace {

// Drives the line detail and part B functions directly on the database, the way the dialogs would,
// and checks that a line's value follows its links. The fixture holds no state: each test builds
// its own Books, and the catalogues, the quarterly form and the chart of accounts have to be in
// place before prepare() creates the book rows. LineDetails is then given the id of one row, and
// its links are added, edited and removed. After each change the tests read the line, and where it
// matters the totals, back from the books. Amounts carry a side, D or C, and on the addition line
// used here D raises the value and C lowers it.
class DetailsTest : public testdb::EngineTest {};

Decimal dec(const char* v) { return Decimal::fromString(QString::fromLatin1(v)); }

qint64 count(db::Connection& c, const QString& sql) { return db::Query(c, sql).scalar().toLongLong(); }

// The rows of a search statement, as "col1|col2|..." texts; the columns in amounts are
// read as amounts (the engines give them as floating point or as exact text).
QStringList rows(db::Connection& c, const QString& sql, std::initializer_list<int> amounts = {})
{
    // NULL is tested before the amounts, so that a missing key or amount shows as "-" and is not
    // mistaken for 0 or an empty text.
    db::Query q(c, sql);
    q.open();
    QStringList out;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i) {
            if (q.isNull(i)) cols << QStringLiteral("-");
            else if (std::find(amounts.begin(), amounts.end(), i) != amounts.end()) cols << q.decimal(i).toString();
            else cols << q.value(i).toString();
        }
        out << cols.join(u'|');
    }
    return out;
}

// Turns the classification of an account, such as "3", into its numeric key, which is what the
// links and searches work with.
qint64 accountKey(db::Connection& c, const char* classificacao)
{
    db::Query q(c, QStringLiteral("SELECT CODIGO_CONTA_CONTABIL FROM KORVO_FIS.CONTA_CONTABIL WHERE CLASSIFICACAO = :c"));
    q.bind("c", QString::fromLatin1(classificacao));
    return q.scalar().toLongLong();
}

// Inserts one official code with its period of validity. An invalid end date, given as {} by the
// callers, is stored as NULL and means that the code has no end. The description is built from the
// code, "Código 100" for "100", and the search test relies on that text.
void rfb(db::Connection& c, int id, const char* codigo, const char* tributo, QDate from, QDate to)
{
    db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_TABELA_RFB (ID_APURACAO_LALUR_TABELA_RFB,"
                                  " CODIGO_TABELA_RFB, DESCRICAO, TRIBUTO, DATA_INICIO_VIGENCIA, DATA_FIM_VIGENCIA)"
                                  " VALUES (:id, :codigo, :descricao, :tributo, :de, :ate)"));
    q.bind("id", id).bind("codigo", QString::fromLatin1(codigo)).bind("descricao", QStringLiteral("Código %1").arg(QString::fromLatin1(codigo)));
    q.bind("tributo", QString::fromLatin1(tributo)).bind("de", from).bind("ate", to.isValid() ? QVariant(to) : QVariant());
    q.exec();
}

} // namespace

TEST_P(DetailsTest, OfficialCodesInForceAndTheOpeningBalanceRule)
{
    Books b(connection());
    auto& c = connection();
    // The official table is emptied first, so that the four rows below are the whole answer of the
    // search.
    c.execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB"));
    rfb(c, 1, "100", "I", d(1, 1, 2014), {});            // in force
    rfb(c, 2, "200", "C", d(1, 1, 2014), d(31, 12, 2021));  // expired before the closing ends
    rfb(c, 3, "300", "A", d(1, 1, 2023), {});            // not yet
    rfb(c, 4, "400", "A", d(1, 1, 2014), d(31, 12, 2022));  // ends on the closing's last day

    // Typed text is trimmed, then compared as plain data: the entry with the quote and OR finds
    // nothing, although pasted into the SQL it would match every row. Both ends of the validity
    // count, so 400, which ends on 31 December 2022, is still in force on that day.
    const struct { const char* codigo; bool found; } typed[] = {
        {"100", true}, {" 100 ", true}, {"200", false}, {"300", false}, {"400", true}, {"999", false},
        {"100' OR '1'='1", false},
    };
    for (const auto& t : typed)
        EXPECT_EQ(taxbooks::rfbCodeInForce(c, QString::fromLatin1(t.codigo), d(31, 12)).has_value(), t.found) << t.codigo;
    EXPECT_EQ(taxbooks::rfbCodeInForce(c, QStringLiteral("100"), d(31, 12))->id, 1);
    EXPECT_EQ(rows(c, taxbooks::sqlPesquisaCodigosRfb(d(31, 12))),
              (QStringList{"100|Código 100|IRPJ", "400|Código 400|Ambos"}));

    // The opening balance is forced to zero when the account was created within the closing, first
    // and last day included. A creation date before it, after it or missing leaves the balance
    // alone.
    const struct { QVariant criacao; bool zero; } opening[] = {
        {d(1, 1), true}, {d(31, 12), true}, {d(15, 6), true}, {d(31, 12, 2021), false}, {d(1, 1, 2023), false},
        {QVariant(), false},
    };
    for (const auto& o : opening)
        EXPECT_EQ(taxbooks::openingBalanceIsZero(d(1, 1), d(31, 12), o.criacao), o.zero) << o.criacao.toString().toStdString();

    // Saving keeps the rule whatever the dialog sent.
    for (const auto& [criacao, saldo] : {std::pair{d(10, 5), "0"}, std::pair{d(10, 5, 2019), "250"}}) {
        taxbooks::PartBAccount a = taxbooks::newPartBAccount(c, kClosing, QStringLiteral("I"), criacao);
        a.codigoConta = QStringLiteral("PB-%1").arg(criacao.year());
        a.descricao = QStringLiteral("Conta");
        // This is the id of the row inserted above for code 100, not the code itself.
        a.tabelaRfb = 1;
        a.saldoInicial = QStringLiteral("250");
        taxbooks::savePartBAccount(c, a);
        EXPECT_EQ(Decimal::fromVariant(taxbooks::readPartBAccount(c, a.id.toLongLong())->saldoInicial), dec(saldo));
    }
    EXPECT_EQ(taxbooks::tipoExplanation(QStringLiteral("C")), "Para valores que aumentam o lucro real em períodos subsequentes");
    EXPECT_EQ(taxbooks::tipoExplanation(QString()), QString());
}

TEST_P(DetailsTest, PartBLinksTheirSearchAndTheBalancesOfAQuarter)
{
    Books b(connection());
    auto& c = connection();
    b.standardCatalogues();
    // The closing has to be quarterly before prepare() runs, since the rows looked up below belong
    // to single quarters.
    b.quarterly();
    b.prepare();
    const qint64 pb1 = b.f.partBAccount(QStringLiteral("PB1"), "I");  // opening 1500 D
    const qint64 pb2 = b.f.partBAccount(QStringLiteral("PB2"), "I");
    b.f.partBAccount(QStringLiteral("PB3"), "C");                    // the LACS's
    const qint64 q2l14 = b.row(Book::Lalur, "14", quarter2022(2));
    const qint64 q2l92 = b.row(Book::Lalur, "92", quarter2022(2));
    // These links are written by the fixture straight into the tables, so the movement of PB1 in
    // the second quarter starts at C 400 and D 100 without any line value having been recomputed
    // by LineDetails.
    b.f.partBLink(false, q2l92, pb1, "400", "C");
    b.f.partBLink(false, b.row(Book::Lalur, "103", quarter2022(2)), pb1, "100", "D");
    b.f.partBLink(false, b.row(Book::Lalur, "14", quarter2022(1)), pb1, "999", "D");  // another quarter
    LineDetails lalur(c, Book::Lalur);

    // A new link of line 14: its own earlier links count, the edited one does not.
    taxbooks::PartBLink link;
    link.lineId = q2l14;
    // The code is typed in lower case with a trailing blank; the save finds the account and hands
    // the stored form, PB1, back in the same object, along with the new id.
    link.codigoConta = QStringLiteral("pb1 ");
    link.valor = dec("50");
    link.tipo = QStringLiteral("D");
    lalur.savePartBLink(link);
    ASSERT_TRUE(link.id.has_value());
    EXPECT_EQ(link.codigoConta, "PB1");
    EXPECT_EQ(b.value(Book::Lalur, "14", quarter2022(2)), dec("50"));  // addition: + D 50
    EXPECT_FALSE(lalur.valueEditable(q2l14));

    // Passing the link's own id leaves it out of the movement, as needed while it is being edited.
    // C 400 against D 100 gives C 300, and the opening D 1500 less C 300 leaves D 1200 available.
    const taxbooks::PartBBalances edited = lalur.AtualizaSaldos(q2l14, QStringLiteral("PB1"), link.id);
    EXPECT_EQ(edited.saldoInicial, dec("1500"));
    EXPECT_EQ(edited.tipoSaldoInicial, "D");
    EXPECT_EQ(edited.lancamentos, dec("300"));  // C 400 + D 100
    EXPECT_EQ(edited.tipoLancamentos, "C");
    EXPECT_EQ(edited.disponivel, dec("1200"));
    EXPECT_EQ(edited.tipoDisponivel, "D");
    // The third quarter has no links and takes nothing over from the second. A movement of zero
    // has no side, so its type is empty, and the whole opening D 1500 is available.
    const taxbooks::PartBBalances fresh = lalur.AtualizaSaldos(b.row(Book::Lalur, "14", quarter2022(3)), QStringLiteral("PB1"), {});
    EXPECT_EQ(fresh.lancamentos, Decimal());
    EXPECT_EQ(fresh.tipoLancamentos, QString());
    EXPECT_EQ(fresh.disponivel, dec("1500"));
    EXPECT_EQ(fresh.tipoDisponivel, "D");
    // Without an id the saved D 50 counts too: C 400 less D 100 less D 50 is C 250.
    const taxbooks::PartBBalances withNew = lalur.AtualizaSaldos(q2l14, QStringLiteral("PB1"), {});
    EXPECT_EQ(withNew.lancamentos, dec("250"));  // the stored link of line 14 counts for another link

    // The account already linked to line 14 is offered only to its own link.
    EXPECT_EQ(rows(c, lalur.sqlPesquisaParteB(q2l14, {}), {2}), (QStringList{"PB2|Conta PB2|1500"}));
    // With the id of its own link, PB1 is offered again beside PB2; otherwise an edit could not
    // keep the account it already has.
    EXPECT_EQ(rows(c, lalur.sqlPesquisaParteB(q2l14, link.id)).size(), 2);
    EXPECT_FALSE(lalur.partBAccount(q2l14, QStringLiteral("PB1"), {}).has_value());
    EXPECT_EQ(lalur.partBAccount(q2l14, QStringLiteral("PB1"), link.id)->id, pb1);
    EXPECT_FALSE(lalur.partBAccount(q2l14, QStringLiteral("PB3"), {}).has_value());  // the other book
    // The code typed here is data for the lookup as well: as SQL text the condition would hold for
    // every account.
    EXPECT_FALSE(lalur.partBAccount(q2l14, QStringLiteral("X' OR '1'='1"), {}).has_value());

    // The checks of a save, in order, with nothing written.
    const struct { std::optional<Decimal> valor; const char* tipo; const char* codigo; const char* message; } refused[] = {
        {std::nullopt, "", "PB2", "Obrigatório informar o valor!"},
        {dec("10"), "", "PB2", "Obrigatório informar se é crédito ou débito!"},
        {dec("10"), "X", "PB2", "Obrigatório informar se é crédito ou débito!"},
        {dec("10"), "C", "PB1", "Código de Conta Inválido"},
        {dec("10"), "C", "NADA", "Código de Conta Inválido"},
    };
    for (const auto& r : refused) {
        taxbooks::PartBLink bad;
        bad.lineId = q2l14;
        bad.valor = r.valor;
        bad.tipo = QString::fromLatin1(r.tipo);
        bad.codigoConta = QString::fromLatin1(r.codigo);
        try {
            lalur.savePartBLink(bad);
            ADD_FAILURE() << r.message;
        } catch (const korvo::Error& e) {
            // The expected messages are UTF-8 literals with accents, which fromLatin1 would turn
            // into other characters.
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }
    // The one link left is the D 50 saved earlier, so none of the refused saves wrote a row.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB WHERE ID_APURACAO_LALUR = %1").arg(q2l14)), 1);

    // An edit moves the link to the other account; the delete of the last link leaves
    // the value 0 and editable again.
    link.codigoConta = QStringLiteral("PB2");
    link.valor = dec("80");
    link.tipo = QStringLiteral("C");
    // The object still carries its id, so this save changes the stored link instead of adding a
    // second one. The C 80 replaces the D 50, and the line goes from 50 to -80.
    lalur.savePartBLink(link);
    EXPECT_EQ(b.value(Book::Lalur, "14", quarter2022(2)), dec("-80"));
    EXPECT_EQ(lalur.partBLinks(q2l14).front().accountId, pb2);
    lalur.deletePartBLink(*link.id);
    EXPECT_EQ(b.value(Book::Lalur, "14", quarter2022(2)), Decimal());
    EXPECT_TRUE(lalur.valueEditable(q2l14));
}

TEST_P(DetailsTest, AccountsAndEntriesBehindALine)
{
    Books b(connection());
    auto& c = connection();
    b.standardCatalogues();
    const Books::Accounts a = b.resultChart();
    b.prepare();
    const qint64 e1 = b.f.entry(d(5, 2), 1, {{a.receita, "D", "1000"}, {a.caixa, "C", "1000"}});
    const qint64 e2 = b.f.entry(d(6, 3), 1, {{a.caixa, "D", "300"}, {a.receita, "C", "300"}});
    // Left out of the link's value: with this entry the revenue account would come to D 777
    // instead of D 700.
    b.f.entry(d(31, 12), 9, {{a.receita, "D", "77"}, {a.caixa, "C", "77"}});  // closing entry
    const qint64 l14 = b.row(Book::Lalur, "14", year2022());
    LineDetails lalur(c, Book::Lalur);
    // A typed value does not lock the line; only links do. Once the account is linked, this 5 is
    // replaced by the 700 worked out from the entries.
    b.set(Book::Lalur, "14", year2022(), "5");
    EXPECT_TRUE(lalur.valueEditable(l14));

    ASSERT_TRUE(lalur.addAccount(l14, a.receita));
    EXPECT_FALSE(lalur.addAccount(l14, a.receita)) << "an account is linked once";
    EXPECT_FALSE(lalur.valueEditable(l14));
    // The account's value is the net of its entries in the period: D 1000 less C 300 is D 700, and
    // the larger side gives the type.
    std::vector<taxbooks::AccountLink> accounts = lalur.accountLinks(l14);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].classificacao, "3.1");
    EXPECT_EQ(accounts[0].valor, dec("700"));
    EXPECT_EQ(accounts[0].tipo, "D");
    EXPECT_EQ(b.value(Book::Lalur, "14", year2022()), dec("700"));
    std::vector<taxbooks::EntryLink> entries = lalur.entryLinks(accounts[0].id);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].numero, e1);
    EXPECT_EQ(entries[1].numero, e2);
    EXPECT_EQ(entries[1].valor, dec("300"));
    EXPECT_EQ(entries[1].tipo, "C");
    EXPECT_EQ(LineDetails::entryTotal(entries).valor, dec("700"));
    EXPECT_EQ(LineDetails::entryTotal(entries).tipo, "D");

    // Without the debit entry the account link and the line fall to C 300; the totals
    // of the period follow (line 93 adds the additions).
    const Decimal total93 = b.value(Book::Lalur, "93", year2022()).value_or(Decimal());
    lalur.deleteEntryLink(entries[0].id);
    accounts = lalur.accountLinks(l14);
    EXPECT_EQ(accounts[0].valor, dec("300"));
    EXPECT_EQ(accounts[0].tipo, "C");
    EXPECT_EQ(b.value(Book::Lalur, "14", year2022()), dec("-300"));
    EXPECT_EQ(b.value(Book::Lalur, "93", year2022()).value_or(Decimal()), total93 - dec("1000"));

    // The account link goes with its entries; the line is back to 0 and editable.
    lalur.deleteAccountLink(accounts[0].id);
    EXPECT_TRUE(lalur.accountLinks(l14).empty());
    // The local accounts vector still holds the link as it was read before the delete, which is
    // how its id can be used to look for entries left behind.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS WHERE ID_APURACAO_LALUR_CONTAS = %1")
                           .arg(accounts[0].id)),
              0);
    EXPECT_EQ(b.value(Book::Lalur, "14", year2022()), Decimal());
    EXPECT_TRUE(lalur.valueEditable(l14));

    // A closed closing refuses every change.
    b.close();
    EXPECT_THROW(lalur.addAccount(l14, a.receita), korvo::Error);
}

TEST_P(DetailsTest, AccountSearchesOfBothBooks)
{
    Books b(connection());
    auto& c = connection();
    b.standardCatalogues();
    const Books::Accounts a = b.resultChart();
    b.prepare();
    b.f.company(2, QStringLiteral("MATRIZ DO GRUPO"));
    b.f.branch(7, 1, 1, 1, 0);  // the company's own branch
    // Sets the flag on every branch row there is at this point. The same statement runs again
    // after branch 9 is added, since a new row is not covered by this one.
    c.execute(QStringLiteral("UPDATE KORVO_FIS.FILIAL SET PADRAO = 1"));
    const qint64 head = b.f.entry(d(5, 2), 1, {{a.receita, "C", "100"}, {a.caixa, "D", "100"}});
    const qint64 branch = b.f.entry(d(6, 2), 1, {{a.csll, "D", "40"}, {a.passivo, "C", "40"}});
    // This entry empties the result accounts. If the search counted it, revenue would show C 100
    // less D 100, that is nothing, and so would the parent account.
    b.f.entry(d(31, 12), 9, {{a.receita, "D", "100"}, {a.csll, "C", "40"}, {a.passivo, "C", "60"}});
    // Moves both items of the second entry to branch 7, leaving the first entry with the head
    // office. The LACS search further down tells the two apart.
    db::Query(c, QStringLiteral("UPDATE KORVO_FIS.ITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = 7 WHERE ID_LANCAMENTO_CONTABIL = :e"))
        .bind("e", branch)
        .exec();
    Q_UNUSED(head);

    LineDetails lalur(c, Book::Lalur);
    const qint64 l14 = b.row(Book::Lalur, "14", year2022());
    const qint64 top = accountKey(c, "3");
    // A parent account shows the net of its children: C 100 of revenue less D 40 of CSLL gives C
    // 60. Children are indented by four blanks, and the LALUR search gives a key for the parent
    // too.
    EXPECT_EQ(rows(c, lalur.sqlPesquisaContas(l14), {4}),
              (QStringList{QStringLiteral("%1|%1|3|RESULTADO|60|C").arg(top),
                           QStringLiteral("%1|%1|3.1|    RECEITA|100|C").arg(a.receita),
                           QStringLiteral("%1|%1|3.2|    CSLL|40|D").arg(a.csll)}))
        << "the closing entry and the asset accounts stay out";

    // LACS: an account with sub-accounts has no key to choose; an affiliated company's
    // search leaves the head office's items out.
    LineDetails lacs(c, Book::Lacs);
    const qint64 lacs14 = b.row(Book::Lacs, "14", year2022());
    // In the LACS the parent's key is NULL, shown as "-", so it cannot be picked from the list;
    // addAccount below refuses the same key when it is passed directly.
    EXPECT_EQ(rows(c, lacs.sqlPesquisaContas(lacs14), {3}),
              (QStringList{"-|3 |RESULTADO|60|C", QStringLiteral("%1|3.1 |    RECEITA|100|C").arg(a.receita),
                           QStringLiteral("%1|3.2 |    CSLL|40|D").arg(a.csll)}));
    EXPECT_FALSE(lacs.addAccount(lacs14, top)) << "an account with sub-accounts is not linked";
    EXPECT_TRUE(lacs.accountLinks(lacs14).empty());
    b.f.branch(9, 2, 1, 1, 1);  // company 1 is an affiliate of company 2
    c.execute(QStringLiteral("UPDATE KORVO_FIS.FILIAL SET PADRAO = 1"));
    // The C 100 of revenue belongs to the head office and drops out with its account. Only branch
    // 7's D 40 is left, so the parent turns from C 60 to D 40.
    EXPECT_EQ(rows(c, lacs.sqlPesquisaContas(lacs14), {3}),
              (QStringList{"-|3 |RESULTADO|40|D", QStringLiteral("%1|3.2 |    CSLL|40|D").arg(a.csll)}));
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 2 AND NUMERO = 0")), 0);
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 1")), 2);
    ASSERT_TRUE(lacs.addAccount(lacs14, a.csll));
    EXPECT_EQ(lacs.accountLinks(lacs14).front().valor, dec("40"));
}

KORVO_INSTANTIATE_ENGINES(DetailsTest);
