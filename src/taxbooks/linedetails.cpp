/*
 * Keeps the details behind one part A line of the LALUR or LACS (linked accounts, their accounting
 * entries, part B amounts) and brings the line's value up to date when they change. The book given
 * to the constructor selects a set of table and column names, and the same SQL templates then
 * serve both books. A change finds the line, checks through openClosingOf that its closing is
 * open, then alters the link rows and calls AtualizaValorTotal inside one transaction. That call
 * stores the new line value and recalculates the period's totals if the value moved. The search
 * methods only return SQL text, which the caller runs.
 */
#include "linedetails.h"

#include "totals.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/accountitems.h"
#include "sped/balances.h"

namespace taxbooks {

using db::Decimal;

// Names that are pasted into SQL text, so they must stay fixed identifiers and never carry user
// input. The initializers in names() are positional: a field added or moved here has to be added
// or moved in both of them.
struct LineDetails::Names {
    // accountsKey is the key of the accounts table and also the column by which the entries table
    // points to its account link, which is why the joins use the same name on both sides.
    QString accounts, accountsKey, accountsSequence;       // M310 / M360
    QString entries, entriesKey, entriesSequence;          // M312 / M362
    // partBKey identifies the link row itself; partBAccount is the column of that row that holds
    // the part B account's ID_LALUR_CONTAS_PARTEB.
    QString partB, partBKey, partBAccount, partBSequence;  // M305 / M355
    QString tributo;                                       // book of its part B accounts
};

namespace {

// Signed amount of an accounting item: credits negative, debits positive. A query that uses it
// must give ITEM_LANCAMENTO_CONTABIL the alias I.
const QString kSigned = QStringLiteral("CASE WHEN I.TIPO = 'C' THEN -I.VALOR ELSE I.VALOR END");

// The key is drawn before the insert, so that the caller can use it in the rows that depend on the
// new one. A key drawn in a transaction that fails is not given back, so gaps in the numbering are
// normal.
qint64 nextKey(db::Connection& c, const QString& sequence)
{
    db::Query q(c, c.dialect().nextSequenceValueSql(sequence));
    return q.scalar().toLongLong();
}

// Zero counts as a debit here. Callers that want no nature for zero test for it first, as
// AtualizaSaldos does.
QString tipoOf(const Decimal& signedValue) { return signedValue.isNegative() ? QStringLiteral("C") : QStringLiteral("D"); }

// Four blanks per level below the first, for the description column of a search.
QString indentSql(const QString& classificacao)
{
    // The number of dots is the level: "3.1.01" loses 2 characters when its dots are removed, so
    // it gets 4 * 2 = 8 blanks, and "3" gets none.
    return QStringLiteral("SUBSTR('                                                            ', 1, "
                          "4 * (LENGTH(%1) - LENGTH(REPLACE(%1, '.', ''))))")
        .arg(classificacao);
}

// The account P and the accounts under it: the same classification, or one that goes
// on after P's and a dot ("3.1" holds "3.1.01", not "3.10").
QString underSql(const QString& child, const QString& parent)
{
    // Comparing one character more than the parent's length brings the dot into the test: for the
    // parent "3.1" the first 4 characters of "3.1.01" are "3.1." and match, while those of "3.10"
    // are "3.10" and do not.
    return QStringLiteral("(%1 = %2 OR SUBSTR(%1, 1, LENGTH(%2) + 1) = %2 || '.')").arg(child, parent);
}

// Movement of the company's active accounts (classification from "3" on) in the
// period, one row per account (CLASSIFICACAO, SALDO in cents, debit positive), items
// chosen by the branch condition; groups that sum to 0 are left out.
QString movementGroupsSql(qint64 empresa, const Period& p, const QString& branchCondition)
{
    // The same expression is selected and tested in HAVING, because the alias SALDO cannot be
    // relied on there. Each arg call fills the lowest marker left, so the chain must keep the
    // order sum, company, then dates and condition.
    const QString sum = sped::scaledSumSql(kSigned);
    return QStringLiteral("SELECT A.CLASSIFICACAO, %1 SALDO"
                          " FROM KORVO_FIS.LANCAMENTO_CONTABIL L"
                          " JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL"
                          " JOIN KORVO_FIS.CONTA_CONTABIL A ON A.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL"
                          " WHERE L.CODIGO_EMPRESA = %2 AND A.CODIGO_EMPRESA = %2 AND A.ATIVA = 1"
                          " AND SUBSTR(A.CLASSIFICACAO, 1, 1) >= '3'"
                          " AND L.DATA >= '%3' AND L.DATA <= '%4' AND L.ORIGEM <> 9 AND %5"
                          " GROUP BY A.CLASSIFICACAO HAVING %1 <> 0")
        .arg(sum)
        .arg(empresa)
        .arg(p.start.toString(Qt::ISODate), p.end.toString(Qt::ISODate), branchCondition);
}

// The accounts (classification from "3" on) with the movement of their groups: ID, SALDO.
QString accountMovementsSql(qint64 empresa, const QString& groups)
{
    // A group's movement is counted for its own account and for each active account above it: 500
    // on "3.1.01" also reaches "3.1" and "3". The inner join drops accounts with no movement at
    // all, but a parent whose children cancel out (500 and -500) stays with a SALDO of 0, which
    // the callers have to deal with.
    return QStringLiteral("SELECT P.CODIGO_CONTA_CONTABIL ID, SUM(G.SALDO) SALDO"
                          " FROM KORVO_FIS.CONTA_CONTABIL P JOIN (%1) G ON %2"
                          " WHERE P.CODIGO_EMPRESA = %3 AND P.ATIVA = 1 AND SUBSTR(P.CLASSIFICACAO, 1, 1) >= '3'"
                          " GROUP BY P.CODIGO_CONTA_CONTABIL")
        .arg(groups, underSql(QStringLiteral("G.CLASSIFICACAO"), QStringLiteral("P.CLASSIFICACAO")))
        .arg(empresa);
}

} // namespace

// Refusing the L210 here is what lets the rest of the class treat a book that is not the LALUR as
// the LACS.
LineDetails::LineDetails(db::Connection& connection, Book book) : m_c(connection), m_book(book)
{
    if (book == Book::L210) throw korvo::Error(QStringLiteral("O L210 não tem parte A."));
}

const LineDetails::Names& LineDetails::names() const
{
    // Both books keep their part B accounts in the same table and are told apart there only by the
    // last value, "I" or "C". That "C" is a TIPO_TRIBUTO and has nothing to do with the "C" for
    // credit in the TIPO columns.
    static const Names lalur{"KORVO_FIS.APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS",
                             "KORVO_FIS.SQ_APURACAO_LALUR_CONTAS", "KORVO_FIS.APURACAO_LALUR_LANCAMENTOS",
                             "ID_APURACAO_LALUR_LANCAMENTOS", "KORVO_FIS.SQ_APURACAO_LALUR_LANCAMENTOS",
                             "KORVO_FIS.APURACAO_LALUR_LANC_PARTEB", "ID_APURACAO_LALUR_LANC_PARTEB",
                             "ID_APURACAO_LALUR_C_PARTEB", "KORVO_FIS.SQ_APURACAO_LALUR_LANC_PARTEB", "I"};
    static const Names lacs{"KORVO_FIS.APURACAO_LACS_CONTAS", "ID_APURACAO_LACS_CONTAS",
                            "KORVO_FIS.SQ_APURACAO_LACS_CONTAS", "KORVO_FIS.APURACAO_LACS_LANCAMENTOS",
                            "ID_APURACAO_LACS_LANCAMENTOS", "KORVO_FIS.SQ_APURACAO_LACS_LANCAMENTOS",
                            "KORVO_FIS.APURACAO_LACS_LANC_PARTEB", "ID_APURACAO_LACS_LANC_PARTEB",
                            "ID_APURACAO_LACS_CONTAS_PARTEB", "KORVO_FIS.SQ_APURACAO_LACS_LANC_PARTEB", "C"};
    return m_book == Book::Lalur ? lalur : lacs;
}

BookLine LineDetails::line(qint64 lineId) { return PartA(m_c).line(m_book, lineId); }

qint64 LineDetails::company(qint64 lineId) { return readClosing(m_c, line(lineId).closingId).empresa; }

// Gate for the methods that change a line's links or values; they call it before opening their
// transaction. Some use the closing returned, others call it for the check alone.
Closing LineDetails::openClosingOf(qint64 lineId)
{
    const Closing closing = readClosing(m_c, line(lineId).closingId);
    requireOpen(closing);
    return closing;
}

std::vector<AccountLink> LineDetails::accountLinks(qint64 lineId)
{
    const Names& n = names();
    // The company filter is on the account, so a link to an account of another company is not
    // listed even though its row exists. The link key as second sort column keeps the order stable
    // when classifications repeat.
    db::Query q(m_c, QStringList{
                         QStringLiteral("SELECT M.%1, M.CODIGO_CONTA_CONTABIL, C.CONTA, C.CLASSIFICACAO, C.DESCRICAO,").arg(n.accountsKey),
                         "       M.VALOR, M.TIPO",
                         QStringLiteral("  FROM %1 M").arg(n.accounts),
                         "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = M.CODIGO_CONTA_CONTABIL",
                         QStringLiteral(" WHERE M.%1 = :linha AND C.CODIGO_EMPRESA = :empresa").arg(tables(m_book).key),
                         QStringLiteral(" ORDER BY C.CLASSIFICACAO, M.%1").arg(n.accountsKey),
                     });
    q.bind("linha", lineId).bind("empresa", company(lineId)).open();
    std::vector<AccountLink> out;
    while (q.next())
        out.push_back({q.integer(0), q.integer(1), q.text(2).trimmed(), q.text(3).trimmed(), q.text(4), q.decimal(5),
                       q.text(6).trimmed()});
    return out;
}

// Amounts are not stored with the entry link; they are summed from the accounting items on the
// linked account. Several items of one entry on that account are netted: 100 debit and 30 credit
// give one row of 70 D.
std::vector<EntryLink> LineDetails::entryLinks(qint64 accountLinkId)
{
    const Names& n = names();
    // The left joins keep a link in the list even when its accounting entry, or that entry's item
    // on the account, is no longer there. With inner joins such a link would vanish from view and
    // could not be picked for deletion.
    db::Query q(m_c, QStringList{
                         QStringLiteral("SELECT E.%1, E.NUMERO_LANCAMENTO, L.DOCUMENTO, L.COMPLEMENTO, %2")
                             .arg(n.entriesKey, sped::scaledSumSql(kSigned)),
                         QStringLiteral("  FROM %1 E").arg(n.entries),
                         QStringLiteral("  JOIN %1 M ON M.%2 = E.%2").arg(n.accounts, n.accountsKey),
                         "  LEFT JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = E.NUMERO_LANCAMENTO",
                         "  LEFT JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
                         "        AND I.CODIGO_CONTA_CONTABIL = M.CODIGO_CONTA_CONTABIL",
                         QStringLiteral(" WHERE E.%1 = :conta").arg(n.accountsKey),
                         QStringLiteral(" GROUP BY E.%1, E.NUMERO_LANCAMENTO, L.DOCUMENTO, L.COMPLEMENTO").arg(n.entriesKey),
                         " ORDER BY E.NUMERO_LANCAMENTO",
                     });
    q.bind("conta", accountLinkId).open();
    std::vector<EntryLink> out;
    while (q.next()) {
        const Decimal s = sped::fromScaled(q.integer(4));
        out.push_back({q.integer(0), q.integer(1), q.text(2), q.text(3), s.abs(), tipoOf(s)});
    }
    return out;
}

// Adds up the listed entries without going to the database: 30 D and 100 C give 70 C. An empty
// list or a sum of zero gives 0 with "C", unlike tipoOf, which calls zero a debit.
SignedTotal LineDetails::entryTotal(const std::vector<EntryLink>& entries)
{
    Decimal s;
    for (const EntryLink& e : entries) s += e.tipo == QLatin1String("C") ? -e.valor : e.valor;
    return {s.abs(), s.isNegative() || s.isZero() ? QStringLiteral("C") : QStringLiteral("D")};
}

// The left join keeps links whose part B account is absent. A null account or amount stays unset
// in the result instead of becoming 0, so the caller can tell "not filled in" from a real zero.
std::vector<PartBLink> LineDetails::partBLinks(qint64 lineId)
{
    const Names& n = names();
    db::Query q(m_c, QStringList{
                         QStringLiteral("SELECT X.%1, X.%2, P.CODIGO_CONTA, P.DESCRICAO, X.VALOR, X.TIPO").arg(n.partBKey, n.partBAccount),
                         QStringLiteral("  FROM %1 X").arg(n.partB),
                         QStringLiteral("  LEFT JOIN KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P ON P.ID_LALUR_CONTAS_PARTEB = X.%1").arg(n.partBAccount),
                         QStringLiteral(" WHERE X.%1 = :linha ORDER BY P.CODIGO_CONTA, X.%2").arg(tables(m_book).key, n.partBKey),
                     });
    q.bind("linha", lineId).open();
    std::vector<PartBLink> out;
    while (q.next()) {
        PartBLink l;
        l.id = q.integer(0);
        l.lineId = lineId;
        if (!q.isNull(1)) l.accountId = q.integer(1);
        l.codigoConta = q.text(2).trimmed();
        l.descricao = q.text(3);
        if (!q.isNull(4)) l.valor = q.decimal(4);
        l.tipo = q.text(5).trimmed();
        out.push_back(std::move(l));
    }
    return out;
}

// A line takes a typed value only while it has neither account nor part B links. With links,
// updateLineValue replaces VALOR with the calculated amount at the next change, and a typed one
// would be lost.
bool LineDetails::valueEditable(qint64 lineId)
{
    const Names& n = names();
    const QString key = tables(m_book).key;
    db::Query q(m_c, QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE %3 = :linha) + (SELECT COUNT(*) FROM %2 WHERE %3 = :linha)")
                         .arg(n.accounts, n.partB, key));
    q.bind("linha", lineId);
    return q.scalar().toLongLong() == 0;
}

// The delete comes first because rows left by an earlier call, perhaps for another company, would
// add their branches to the new lists. For a company that is no affiliated branch and has the
// branches 11 and 12, list 1 becomes 11, 12 and list 2 becomes 0, 11, 12.
void LineDetails::writeBranchLists(qint64 empresa)
{
    // Scratch lists of this session: 1 the branches whose items count, 2 the codes
    // shown (the branches, and 0 for the head office unless the company is itself an
    // affiliated branch of another).
    db::Query(m_c, QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE IN (1, 2)")).exec();
    // Neither ATIVO nor PADRAO is tested here, so even an inactive affiliated row keeps the 0 out
    // of list 2.
    db::Query affiliated(m_c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.FILIAL"
                                             " WHERE CODIGO_EMPRESA_FILIAL = :empresa AND COLIGADA = 1"));
    affiliated.bind("empresa", empresa);
    const bool headOffice = affiliated.scalar().toLongLong() == 0;
    // An affiliated branch is found by the company it stands for (CODIGO_EMPRESA_FILIAL), an
    // ordinary one by the company that owns it (CODIGO_EMPRESA). The ids are read to the end and
    // the cursor closed before the inserts start.
    db::Query branches(m_c, QStringList{
                                "SELECT ID_FILIAL FROM KORVO_FIS.FILIAL WHERE PADRAO = 1 AND ATIVO = 1",
                                "   AND ((COLIGADA = 1 AND CODIGO_EMPRESA_FILIAL = :empresa)",
                                "     OR (COLIGADA = 0 AND CODIGO_EMPRESA = :empresa))",
                                " ORDER BY CODIGO_FILIAL, ID_FILIAL",
                            });
    branches.bind("empresa", empresa).open();
    std::vector<qint64> ids;
    while (branches.next()) ids.push_back(branches.integer(0));
    branches.close();
    db::Query insert(m_c, QStringLiteral("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:chave, :numero)"));
    if (headOffice) insert.bind("chave", 2).bind("numero", qlonglong(0)).exec();
    for (qint64 id : ids) {
        insert.bind("chave", 1).bind("numero", id).exec();
        insert.bind("chave", 2).bind("numero", id).exec();
    }
}

// Returns the search text without running it. For the LACS the call also rewrites the scratch
// lists that the text reads, so the text must run on the same connection, and before a call for
// another company replaces the lists.
QString LineDetails::sqlPesquisaContas(qint64 lineId)
{
    const BookLine l = line(lineId);
    const qint64 empresa = readClosing(m_c, l.closingId).empresa;
    // SALDO is in cents and signed: -12345 is shown as 123.45, and the sign goes to a separate C/D
    // column.
    const QString saldo = QStringLiteral("ROUND(ABS(S.SALDO) / 100.0, 2)");
    if (m_book == Book::Lalur) {
        // Items without a branch count for the LALUR in any case; the LACS condition further down
        // accepts them only when list 2 holds the 0 of the head office.
        const QString branches =
            QStringLiteral("(I.ID_FILIAL IS NULL OR I.ID_FILIAL IN (SELECT F.ID_FILIAL FROM KORVO_FIS.FILIAL F"
                           " WHERE F.PADRAO = 1 AND F.ATIVO = 1 AND ((F.CODIGO_EMPRESA = %1 AND F.COLIGADA = 0)"
                           " OR (F.CODIGO_EMPRESA_FILIAL = %1 AND F.COLIGADA = 1))))")
                .arg(empresa);
        // Accounts whose movements cancel out remain in this list with a balance of 0 and an empty
        // D/C.
        return QStringLiteral("SELECT C.CODIGO_CONTA_CONTABIL \"ID\", C.CONTA \"Conta\", C.CLASSIFICACAO \"Classificação\","
                              " %1 || SUBSTR(C.DESCRICAO, 1, 60) \"Descrição\", %2 \"Saldo\","
                              " CASE WHEN S.SALDO < 0 THEN 'C' WHEN S.SALDO > 0 THEN 'D' ELSE '' END \"D/C\""
                              " FROM KORVO_FIS.CONTA_CONTABIL C JOIN (%3) S ON S.ID = C.CODIGO_CONTA_CONTABIL")
            .arg(indentSql(QStringLiteral("C.CLASSIFICACAO")), saldo,
                 accountMovementsSql(empresa, movementGroupsSql(empresa, l.period, branches)));
    }
    // The LACS search reads the closing's company, as the lists, the movement and the
    // entries attached do (an affiliated branch's own chart and entries), instead of
    // the group's main company: what it offers is what the line then takes.
    writeBranchLists(empresa);
    // The two lists answer different questions: list 1 decides on items that name a branch, while
    // the 0 in list 2 decides on items that name none.
    const QString branches = QStringLiteral(
        "(I.ID_FILIAL IN (SELECT K.NUMERO FROM KORVO.CLAUSULA_IN K WHERE K.CHAVE = 1)"
        " OR (I.ID_FILIAL IS NULL AND EXISTS (SELECT 1 FROM KORVO.CLAUSULA_IN K WHERE K.CHAVE = 2 AND K.NUMERO = 0)))");
    // An account that has children is listed with its balance but with a null "Conta", since
    // addAccount refuses it for the LACS. Zero balances are filtered out, so the sign needs only
    // the two cases C and D.
    return QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F"
                          " WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL) THEN NULL"
                          " ELSE CAST(C.CODIGO_CONTA_CONTABIL AS VARCHAR(20)) END \"Conta\","
                          " C.CLASSIFICACAO || ' ' \"Classificação\", %1 || SUBSTR(C.DESCRICAO, 1, 90) \"Descrição\","
                          " %2 \"Saldo\", CASE WHEN S.SALDO < 0 THEN 'C' ELSE 'D' END \"Sigla\""
                          " FROM KORVO_FIS.CONTA_CONTABIL C JOIN (%3) S ON S.ID = C.CODIGO_CONTA_CONTABIL"
                          " WHERE S.SALDO <> 0")
        .arg(indentSql(QStringLiteral("C.CLASSIFICACAO")), saldo,
             accountMovementsSql(empresa, movementGroupsSql(empresa, l.period, branches)));
}

// An unknown link raises an error instead of returning 0, so the methods that start from an
// account link stop before they touch anything.
qint64 LineDetails::lineOfAccountLink(qint64 accountLinkId)
{
    const Names& n = names();
    db::Query q(m_c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :id").arg(tables(m_book).key, n.accounts, n.accountsKey));
    q.bind("id", accountLinkId);
    const QVariant v = q.scalar();
    if (!v.isValid() || v.isNull())
        throw korvo::Error(QStringLiteral("Conta contábil %1 da linha não encontrada.").arg(accountLinkId));
    return v.toLongLong();
}

// Calculates and stores the line's value, and no more: it neither checks that the closing is open
// nor opens a transaction nor touches the totals. AtualizaValorTotal does those things around it.
Decimal LineDetails::updateLineValue(qint64 lineId)
{
    PartA partA(m_c);
    const Decimal v = m_book == Book::Lalur ? partA.AtualizaValorM300(lineId) : partA.AtualizaValorM350(lineId);
    const BookTables& t = tables(m_book);
    db::Query q(m_c, QStringLiteral("UPDATE %1 SET VALOR = :valor WHERE %2 = :linha").arg(t.table, t.key));
    q.bind("valor", v).bind("linha", lineId).exec();
    return v;
}

// Callers change the link rows first and then call this within their own transaction, so a failure
// here undoes their change as well.
Decimal LineDetails::AtualizaValorTotal(qint64 lineId)
{
    // Has to be read before updateLineValue overwrites VALOR, as it is the only record of the old
    // amount.
    const BookLine before = line(lineId);
    const Closing closing = openClosingOf(lineId);
    return inOneTransaction(m_c, [&] {
        const Decimal v = updateLineValue(lineId);
        // An unset value is compared as 0, so a line that goes from null to 0 does not set off a
        // recalculation of the period.
        if (before.valor.value_or(Decimal()) != v) Totals(m_c).recalculate(m_book, closing.id, before.period);
        return v;
    });
}

// Recalculates an account link from the entries still attached to it. It writes the link row only;
// the caller must follow with AtualizaValorTotal to carry the change to the line, as
// deleteEntryLink does.
SignedTotal LineDetails::AtualizaValorConta(qint64 accountLinkId)
{
    const Names& n = names();
    const qint64 lineId = lineOfAccountLink(accountLinkId);
    const Closing closing = openClosingOf(lineId);
    return inOneTransaction(m_c, [&] {
        // Restricted to the entry numbers linked, to items on the link's own account, and to
        // active accounts of the closing's company. With 500 D and 200 C attached the link becomes
        // 300 D; once the 500 is detached it becomes 200 C.
        db::Query sum(m_c, QStringList{
                               "SELECT " + sped::scaledSumSql(kSigned),
                               QStringLiteral("  FROM %1 E").arg(n.entries),
                               QStringLiteral("  JOIN %1 M ON M.%2 = E.%2").arg(n.accounts, n.accountsKey),
                               "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = E.NUMERO_LANCAMENTO",
                               "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
                               "        AND I.CODIGO_CONTA_CONTABIL = M.CODIGO_CONTA_CONTABIL",
                               "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
                               QStringLiteral(" WHERE E.%1 = :conta AND L.ORIGEM <> 9").arg(n.accountsKey),
                               "   AND C.CODIGO_EMPRESA = :empresa AND C.ATIVA = 1",
                           } + hostdb::accountItemsBranchCondition());
        sum.bind("conta", accountLinkId).bind("empresa", closing.empresa);
        const Decimal s = sped::fromScaled(sum.scalar().toLongLong());
        const SignedTotal total{s.abs(), tipoOf(s)};
        db::Query update(m_c, QStringLiteral("UPDATE %1 SET VALOR = :valor, TIPO = :tipo WHERE %2 = :conta")
                                  .arg(n.accounts, n.accountsKey));
        update.bind("valor", total.valor).bind("tipo", total.tipo).bind("conta", accountLinkId).exec();
        return total;
    });
}

// Returns false, with nothing written, when the account is already linked to the line, is
// inactive, belongs to another company or, for the LACS, has child accounts. A line whose closing
// fails the check raises an error instead.
bool LineDetails::addAccount(qint64 lineId, qint64 conta)
{
    const Names& n = names();
    const BookLine l = line(lineId);
    const Closing closing = openClosingOf(lineId);
    db::Query linked(m_c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :linha AND CODIGO_CONTA_CONTABIL = :conta")
                              .arg(n.accounts, tables(m_book).key));
    linked.bind("linha", lineId).bind("conta", conta);
    if (linked.scalar().toLongLong() > 0) return false;
    // Uses the closing's company, and for the LACS the same "no children" rule by which the search
    // blanks the account number. The two conditions must change together, or the search would
    // offer accounts that are refused here.
    db::Query account(m_c, QStringList{
                               "SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL C",
                               " WHERE C.CODIGO_CONTA_CONTABIL = :conta AND C.CODIGO_EMPRESA = :empresa AND C.ATIVA = 1",
                               m_book == Book::Lacs ? "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F"
                                                      " WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL)"
                                                    : "",
                           });
    account.bind("conta", conta).bind("empresa", closing.empresa);
    if (account.scalar().toLongLong() == 0) return false;

    inOneTransaction(m_c, [&] {
        PartA partA(m_c);
        const SignedMovement m =
            partA.ValorMovimentadoPorContaContabilPeriodo(closing.empresa, conta, l.period.start, l.period.end);
        // This key ties the steps together: the link row is inserted under it and the entries are
        // then attached to it. The line's value is refreshed last, when both are in place.
        const qint64 key = nextKey(m_c, n.accountsSequence);
        db::Query insert(m_c, QStringLiteral("INSERT INTO %1 (%2, %3, CODIGO_CONTA_CONTABIL, VALOR, TIPO)"
                                             " VALUES (:chave, :linha, :conta, :valor, :tipo)")
                                  .arg(n.accounts, n.accountsKey, tables(m_book).key));
        insert.bind("chave", key).bind("linha", lineId).bind("conta", conta).bind("valor", m.Valor).bind("tipo", m.Sigla).exec();
        if (m_book == Book::Lalur) partA.InsereLancamentosM312(closing.empresa, conta, l.period.start, l.period.end, key);
        else partA.InsereLancamentosM362(closing.empresa, conta, l.period.start, l.period.end, key);
        AtualizaValorTotal(lineId);
    });
    return true;
}

// The line is looked up before the deletes because the link row is the only place that names it.
void LineDetails::deleteAccountLink(qint64 accountLinkId)
{
    const Names& n = names();
    const qint64 lineId = lineOfAccountLink(accountLinkId);
    openClosingOf(lineId);
    inOneTransaction(m_c, [&] {
        // The entries go first: they only detail the account link.
        db::Query(m_c, QStringLiteral("DELETE FROM %1 WHERE %2 = :conta").arg(n.entries, n.accountsKey))
            .bind("conta", accountLinkId)
            .exec();
        db::Query(m_c, QStringLiteral("DELETE FROM %1 WHERE %2 = :conta").arg(n.accounts, n.accountsKey))
            .bind("conta", accountLinkId)
            .exec();
        AtualizaValorTotal(lineId);
    });
}

void LineDetails::deleteEntryLink(qint64 entryLinkId)
{
    const Names& n = names();
    // The owning account link is read before the delete, which removes the only reference to it.
    db::Query owner(m_c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :id").arg(n.accountsKey, n.entries, n.entriesKey));
    owner.bind("id", entryLinkId);
    const QVariant accountLink = owner.scalar();
    if (!accountLink.isValid() || accountLink.isNull())
        throw korvo::Error(QStringLiteral("Lançamento %1 da conta não encontrado.").arg(entryLinkId));
    const qint64 lineId = lineOfAccountLink(accountLink.toLongLong());
    openClosingOf(lineId);
    inOneTransaction(m_c, [&] {
        db::Query(m_c, QStringLiteral("DELETE FROM %1 WHERE %2 = :id").arg(n.entries, n.entriesKey)).bind("id", entryLinkId).exec();
        // First the account link gets its new amount, then the line is recalculated.
        // AtualizaValorConta does not touch the line, so both calls are needed.
        AtualizaValorConta(accountLink.toLongLong());
        AtualizaValorTotal(lineId);
    });
}

// Offers the closing's part B accounts of this book's tribute, without those the line already uses
// through another link. If link 21 holds account A and link 22 holds B, editing 21 offers A but
// not B, and a new link offers neither.
QString LineDetails::sqlPesquisaParteB(qint64 lineId, std::optional<qint64> linkId)
{
    const Names& n = names();
    const BookLine l = line(lineId);
    // NOT EXISTS also copes with links whose account is null, which partBLinks allows for; with
    // NOT IN a single such row would empty the whole list.
    return QStringLiteral("SELECT P.CODIGO_CONTA \"Código\", P.DESCRICAO \"Descrição\", P.SALDO_INICIAL \"Saldo Inicial\""
                          " FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P"
                          " WHERE P.ID_APURACAO_CONTABIL = %1 AND P.TIPO_TRIBUTO = '%2'"
                          " AND NOT EXISTS (SELECT 1 FROM %3 X WHERE X.%4 = %5 AND X.%6 = P.ID_LALUR_CONTAS_PARTEB"
                          " AND X.%7 <> %8)")
        .arg(l.closingId)
        .arg(n.tributo, n.partB, tables(m_book).key)
        .arg(lineId)
        .arg(n.partBAccount, n.partBKey)
        .arg(linkId.value_or(-1));
}

// Applies the same conditions as sqlPesquisaParteB to a typed code, ignoring case and outer
// blanks. No result can therefore mean an unknown code, an account of the other tribute, or one
// the line already uses through another link.
std::optional<PartBAccountRef> LineDetails::partBAccount(qint64 lineId, const QString& codigo,
                                                         std::optional<qint64> linkId)
{
    const Names& n = names();
    const BookLine l = line(lineId);
    db::Query q(m_c, QStringList{
                         "SELECT P.ID_LALUR_CONTAS_PARTEB, P.CODIGO_CONTA, P.DESCRICAO, P.SALDO_INICIAL, P.TIPO",
                         "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P",
                         " WHERE P.ID_APURACAO_CONTABIL = :apuracao AND P.TIPO_TRIBUTO = :tributo",
                         "   AND UPPER(TRIM(P.CODIGO_CONTA)) = :codigo",
                         QStringLiteral("   AND NOT EXISTS (SELECT 1 FROM %1 X WHERE X.%2 = :linha").arg(n.partB, tables(m_book).key),
                         QStringLiteral("                   AND X.%1 = P.ID_LALUR_CONTAS_PARTEB AND X.%2 <> :link)")
                             .arg(n.partBAccount, n.partBKey),
                     });
    q.bind("apuracao", l.closingId).bind("tributo", n.tributo).bind("codigo", codigo.trimmed().toUpper());
    q.bind("linha", lineId).bind("link", linkId.value_or(-1)).open();
    if (!q.next()) return std::nullopt;
    return PartBAccountRef{q.integer(0), q.text(1).trimmed(), q.text(2), q.decimal(3), q.text(4).trimmed()};
}

// Amounts for the entry dialog: opening balance, movement of the other links, and what remains.
// With an opening of 1000 D and other links netting 300 C, the movement is -300 and 700 D is left;
// with 1200 C it would be 200 C.
PartBBalances LineDetails::AtualizaSaldos(qint64 lineId, const QString& codigo, std::optional<qint64> linkId)
{
    const Names& n = names();
    const BookLine l = line(lineId);
    PartBBalances b;
    db::Query account(m_c, QStringList{
                               "SELECT ID_LALUR_CONTAS_PARTEB, SALDO_INICIAL, TIPO FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB",
                               " WHERE ID_APURACAO_CONTABIL = :apuracao AND TIPO_TRIBUTO = :tributo",
                               "   AND UPPER(TRIM(CODIGO_CONTA)) = :codigo",
                           });
    account.bind("apuracao", l.closingId).bind("tributo", n.tributo).bind("codigo", codigo.trimmed().toUpper()).open();
    // An empty or unknown code is not an error: the default balances go back, so this can be
    // called while the user is still typing.
    if (codigo.trimmed().isEmpty() || !account.next()) return b;
    const qint64 id = account.integer(0);
    b.saldoInicial = account.decimal(1);
    b.tipoSaldoInicial = account.text(2).trimmed();
    account.close();
    const Decimal opening = b.tipoSaldoInicial == QLatin1String("C") ? -b.saldoInicial : b.saldoInicial;

    const BookTables& t = tables(m_book);
    // Sums the links of all lines of this book in the closing with exactly the line's period
    // dates, not just those of this line. The link being edited is left out, otherwise its old
    // amount would be counted against the new one. For a new link -1 excludes nothing, as sequence
    // keys are positive.
    db::Query moves(m_c, QStringList{
                             "SELECT " + sped::scaledSumSql("CASE WHEN X.TIPO = 'C' THEN -X.VALOR ELSE X.VALOR END"),
                             QStringLiteral("  FROM %1 X JOIN %2 A ON A.%3 = X.%3").arg(n.partB, t.table, t.key),
                             QStringLiteral(" WHERE X.%1 = :conta AND X.%2 <> :link").arg(n.partBAccount, n.partBKey),
                             "   AND A.ID_APURACAO_CONTABIL = :apuracao AND A.DATA_INICIAL = :inicio AND A.DATA_FINAL = :fim",
                         });
    moves.bind("conta", id).bind("link", linkId.value_or(-1)).bind("apuracao", l.closingId);
    moves.bind("inicio", l.period.start).bind("fim", l.period.end);
    const Decimal movement = sped::fromScaled(moves.scalar().toLongLong());
    b.lancamentos = movement.abs();
    b.tipoLancamentos = movement.isZero() ? QString() : tipoOf(movement);
    // What is left is shown as an amount with its own nature, whatever the nature of
    // the movement that brought it there.
    const Decimal available = opening + movement;
    b.disponivel = available.abs();
    b.tipoDisponivel = available.isZero() ? QString() : tipoOf(available);
    return b;
}

// Inserts when link.id is unset and updates otherwise. Amount, nature, open closing and account
// code are checked in that order before anything is written. On success the link also receives the
// stored key and the account's own code and description.
void LineDetails::savePartBLink(PartBLink& link)
{
    if (!link.valor) throw korvo::Error(QStringLiteral("Obrigatório informar o valor!"));
    const QString tipo = link.tipo.trimmed().toUpper();
    if (tipo != QLatin1String("C") && tipo != QLatin1String("D"))
        throw korvo::Error(QStringLiteral("Obrigatório informar se é crédito ou débito!"));
    openClosingOf(link.lineId);
    // Passing the link's own id lets an edit keep its present account, which would otherwise count
    // as already used by the line.
    const std::optional<PartBAccountRef> account = partBAccount(link.lineId, link.codigoConta, link.id);
    if (!account) throw korvo::Error(QStringLiteral("Código de Conta Inválido"));

    const Names& n = names();
    inOneTransaction(m_c, [&] {
        qint64 key = link.id.value_or(0);
        if (link.id) {
            db::Query update(m_c, QStringLiteral("UPDATE %1 SET %2 = :conta, VALOR = :valor, TIPO = :tipo WHERE %3 = :chave")
                                      .arg(n.partB, n.partBAccount, n.partBKey));
            update.bind("conta", account->id).bind("valor", *link.valor).bind("tipo", tipo).bind("chave", key);
            // No row changed means the link was deleted in the meantime; throwing inside the
            // transaction stops the save before the line is recalculated.
            if (update.exec() == 0) throw korvo::Error(QStringLiteral("Lançamento da parte B %1 não encontrado.").arg(key));
        } else {
            key = nextKey(m_c, n.partBSequence);
            db::Query insert(m_c, QStringLiteral("INSERT INTO %1 (%2, %3, %4, VALOR, TIPO) VALUES (:chave, :linha, :conta, :valor, :tipo)")
                                      .arg(n.partB, n.partBKey, tables(m_book).key, n.partBAccount));
            insert.bind("chave", key).bind("linha", link.lineId).bind("conta", account->id);
            insert.bind("valor", *link.valor).bind("tipo", tipo).exec();
        }
        AtualizaValorTotal(link.lineId);
        // Set after the last statement, so if one of them fails a new link keeps its empty id and
        // a second attempt inserts again instead of updating a row that was undone.
        link.id = key;
    });
    link.accountId = account->id;
    link.codigoConta = account->codigo;
    link.descricao = account->descricao;
    link.tipo = tipo;
}

// Deleting a link that is already gone is silently accepted, whereas deleteEntryLink raises an
// error in that case.
void LineDetails::deletePartBLink(qint64 linkId)
{
    const Names& n = names();
    db::Query owner(m_c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :id").arg(tables(m_book).key, n.partB, n.partBKey));
    owner.bind("id", linkId);
    const QVariant lineId = owner.scalar();
    if (!lineId.isValid() || lineId.isNull()) return;
    openClosingOf(lineId.toLongLong());
    inOneTransaction(m_c, [&] {
        db::Query(m_c, QStringLiteral("DELETE FROM %1 WHERE %2 = :id").arg(n.partB, n.partBKey)).bind("id", linkId).exec();
        AtualizaValorTotal(lineId.toLongLong());
    });
}

} // namespace taxbooks
