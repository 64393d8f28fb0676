/*
 * Derives the value of a LALUR or LACS line from its detail rows, attaches ledger entries to its
 * account rows and applies typed edits to it. The public M300/M350 and M312/M362 pairs only choose
 * the book; one private routine per operation does the work, with table and column names taken
 * from details() and tables(). Each of those routines checks that the closing is open before it
 * writes inside inOneTransaction. A typed edit recalculates the period's totals itself, whereas a
 * value derived from the detail is only stored, so its caller must see to the totals, for example
 * through recalculateIfChanged.
 */
#include "parta.h"

#include "totals.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/accountitems.h"
#include "sped/balances.h"

namespace taxbooks {

using db::Decimal;

namespace {

// Detail tables of a LALUR or LACS line.
struct DetailTables {
    // accountsKey is the key of the accounts table and also the column by which the entries table
    // refers to it, so attachEntries needs both tables to use the same name.
    QString accounts, accountsKey;                  // M310 / M360
    QString entries, entriesKey, entriesSequence;   // M312 / M362
    // Rows here hang directly on the line, by the line table's own key name.
    QString partB;                                  // M305 / M355
};

// The initialisers are positional and must follow the field order of DetailTables. Both tables are
// built once and live for the whole program, so callers may keep the reference.
const DetailTables& details(Book book)
{
    static const DetailTables lalur{"KORVO_FIS.APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS",
                                    "KORVO_FIS.APURACAO_LALUR_LANCAMENTOS", "ID_APURACAO_LALUR_LANCAMENTOS",
                                    "KORVO_FIS.SQ_APURACAO_LALUR_LANCAMENTOS", "KORVO_FIS.APURACAO_LALUR_LANC_PARTEB"};
    static const DetailTables lacs{"KORVO_FIS.APURACAO_LACS_CONTAS", "ID_APURACAO_LACS_CONTAS",
                                   "KORVO_FIS.APURACAO_LACS_LANCAMENTOS", "ID_APURACAO_LACS_LANCAMENTOS",
                                   "KORVO_FIS.SQ_APURACAO_LACS_LANCAMENTOS", "KORVO_FIS.APURACAO_LACS_LANC_PARTEB"};
    // Must come before the choice below, which would otherwise hand the LACS tables to any book
    // that is not the LALUR.
    if (book == Book::L210) throw korvo::Error(QStringLiteral("O L210 não tem parte A."));
    return book == Book::Lalur ? lalur : lacs;
}

qint64 nextKey(db::Connection& c, const QString& sequence)
{
    db::Query q(c, c.dialect().nextSequenceValueSql(sequence));
    return q.scalar().toLongLong();
}

// No value against 0.00 is the same; no value against 10.00 is a change. Both editLine and
// recalculateIfChanged decide by this whether totals need recalculating.
bool sameValue(const std::optional<Decimal>& a, const std::optional<Decimal>& b)
{
    // An empty value counts as 0, as the totals read it: emptying a 0 changes no total.
    return a.value_or(Decimal()) == b.value_or(Decimal());
}

} // namespace

PartA::PartA(db::Connection& connection) : m_c(connection) {}

SignedMovement PartA::ValorMovimentadoPorContaContabilPeriodo(qint64 ACodEmpresa, qint64 AConta,
                                                             const QDate& ADataInicial, const QDate& ADataFinal)
{
    db::Query q(m_c, QStringList{"SELECT " + sped::scaledSumSql("CASE WHEN I.TIPO = 'C' THEN -I.VALOR ELSE I.VALOR END")}
                         + hostdb::accountItemsFromWhere());
    q.bind("empresa", ACodEmpresa).bind("conta", AConta).bind("inicio", ADataInicial).bind("fim", ADataFinal);
    const Decimal s = sped::fromScaled(q.scalar().toLongLong());
    return {s.abs(), s.isNegative() ? QStringLiteral("C") : QStringLiteral("D")};
}

// Shared body of the M312 and M362 inserts. It trusts the caller for company, account and dates:
// they are not compared with the account row, which serves only to find the closing and to own the
// new rows.
int PartA::attachEntries(Book book, qint64 empresa, qint64 conta, const QDate& inicio, const QDate& fim,
                         qint64 accountRow)
{
    const DetailTables& d = details(book);
    const BookTables& t = tables(book);
    // Walks from the account row to its line and on to the closing, because the account row itself
    // is only known by its key here.
    db::Query owner(m_c, QStringList{
                             QStringLiteral("SELECT A.ID_APURACAO_CONTABIL FROM %1 M").arg(d.accounts),
                             QStringLiteral("  JOIN %1 A ON A.%2 = M.%2").arg(t.table, t.key),
                             QStringLiteral(" WHERE M.%1 = :linha").arg(d.accountsKey),
                         });
    owner.bind("linha", accountRow);
    const QVariant closingId = owner.scalar();
    if (!closingId.isValid())
        throw korvo::Error(QStringLiteral("Conta contábil %1 da linha não encontrada.").arg(accountRow));
    requireOpen(readClosing(m_c, closingId.toLongLong()));

    // DISTINCT reduces an entry with several items on the account to one row, and NOT EXISTS drops
    // the entries this account row already has. A second run over the same period therefore
    // attaches nothing and returns 0.
    return inOneTransaction(m_c, [&] {
        // Entries first, inserts after: the keys come one by one from the sequence.
        db::Query entries(m_c, QStringList{"SELECT DISTINCT L.ID_LANCAMENTO_CONTABIL"} + hostdb::accountItemsFromWhere()
                                   + QStringList{
                                       QStringLiteral("   AND NOT EXISTS (SELECT 1 FROM %1 X WHERE X.%2 = :linha").arg(d.entries, d.accountsKey),
                                       "                   AND X.NUMERO_LANCAMENTO = L.ID_LANCAMENTO_CONTABIL)",
                                       " ORDER BY 1",
                                   });
        // The first four names are the parameters of the shared item selection; :linha belongs to
        // the NOT EXISTS added above.
        entries.bind("empresa", empresa).bind("conta", conta).bind("inicio", inicio).bind("fim", fim);
        entries.bind("linha", accountRow).open();
        std::vector<qint64> ids;
        while (entries.next()) ids.push_back(entries.integer(0));
        entries.close();
        db::Query insert(m_c, QStringLiteral("INSERT INTO %1 (%2, %3, NUMERO_LANCAMENTO) VALUES (:chave, :linha, :lancamento)")
                                  .arg(d.entries, d.entriesKey, d.accountsKey));
        for (qint64 id : ids)
            insert.bind("chave", nextKey(m_c, d.entriesSequence)).bind("linha", accountRow).bind("lancamento", id).exec();
        return int(ids.size());
    });
}

int PartA::InsereLancamentosM312(qint64 ACodEmpresa, qint64 AConta, const QDate& ADataInicial, const QDate& ADataFinal,
                                 qint64 AIdApuracaoLalurContas)
{
    return attachEntries(Book::Lalur, ACodEmpresa, AConta, ADataInicial, ADataFinal, AIdApuracaoLalurContas);
}

int PartA::InsereLancamentosM362(qint64 ACodEmpresa, qint64 AConta, const QDate& ADataInicial, const QDate& ADataFinal,
                                 qint64 AIdApuracaoLacsContas)
{
    return attachEntries(Book::Lacs, ACodEmpresa, AConta, ADataInicial, ADataFinal, AIdApuracaoLacsContas);
}

// The join to the catalogue is an inner one, so a line whose type has no catalogue row is reported
// as not found too.
BookLine PartA::line(Book book, qint64 lineId)
{
    const BookTables& t = tables(book);
    db::Query q(m_c, QStringList{
                         QStringLiteral("SELECT A.ID_APURACAO_CONTABIL, A.DATA_INICIAL, A.DATA_FINAL, T.CODIGO_LANCAMENTO,"),
                         "       T.DESCRICAO_LANCAMENTO, T.TIPO, T.TIPO_LANCAMENTO, A.VALOR, A.HISTORICO",
                         QStringLiteral("  FROM %1 A JOIN %2 T ON T.%3 = A.%3").arg(t.table, t.catalogue, t.typeKey),
                         QStringLiteral(" WHERE A.%1 = :linha").arg(t.key),
                     });
    q.bind("linha", lineId).open();
    if (!q.next()) throw korvo::Error(QStringLiteral("Linha %1 do %2 não encontrada.").arg(lineId).arg(t.name));
    BookLine l;
    l.id = lineId;
    l.closingId = q.integer(0);
    l.period = {q.date(1), q.date(2)};
    l.codigo = q.text(3).trimmed();
    l.descricao = q.text(4).left(200);
    l.kind = q.text(5).trimmed();
    l.role = q.text(6).trimmed();
    // An empty LALUR role stays empty; valueFromDetail gives it the negative sign just as it does
    // "E".
    if (l.role.isEmpty() && book == Book::Lacs) l.role = QStringLiteral("E");
    // A NULL stays apart from a stored 0, so that a dialog can show the field as empty.
    if (!q.isNull(7)) l.valor = q.decimal(7);
    l.historico = q.text(8);
    return l;
}

// Example: a credit of 300.00 on a result account counts -300.00, a debit of 50.00 on another
// account -50.00, and a part B debit of 100.00 counts +100.00. The sum is -250.00, stored as it is
// for role "A" and as 250.00 for role "E".
Decimal PartA::valueFromDetail(Book book, qint64 lineId)
{
    const DetailTables& d = details(book);
    const BookTables& t = tables(book);
    const BookLine l = line(book, lineId);
    requireOpen(readClosing(m_c, l.closingId));

    return inOneTransaction(m_c, [&] {
        // The LEFT JOIN keeps a row whose account is not found; its group is then NULL and falls
        // to the ELSE, as for an account outside the result group. Without GROUP BY the aggregate
        // yields exactly one row, even for no links.
        db::Query accounts(m_c, QStringList{
                                    "SELECT COUNT(*), "
                                        + sped::scaledSumSql("COALESCE(M.VALOR, 0)"
                                                             " * CASE WHEN M.TIPO = 'C' THEN -1 ELSE 1 END"
                                                             " * CASE WHEN CAST(C.GRUPO_CONTAS AS INTEGER) = 4 THEN 1 ELSE -1 END"),
                                    QStringLiteral("  FROM %1 M").arg(d.accounts),
                                    "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = M.CODIGO_CONTA_CONTABIL",
                                    QStringLiteral(" WHERE M.%1 = :linha").arg(t.key),
                                });
        accounts.bind("linha", lineId).open();
        accounts.next();
        const qint64 accountRows = accounts.integer(0);
        const Decimal accountSum = sped::fromScaled(accounts.integer(1));
        accounts.close();
        db::Query partB(m_c, QStringList{
                                 "SELECT COUNT(*), "
                                     + sped::scaledSumSql("COALESCE(B.VALOR, 0) * CASE WHEN B.TIPO = 'C' THEN -1 ELSE 1 END"),
                                 QStringLiteral("  FROM %1 B WHERE B.%2 = :linha").arg(d.partB, t.key),
                             });
        partB.bind("linha", lineId).open();
        partB.next();
        const qint64 partBRows = partB.integer(0);
        const Decimal partBSum = sped::fromScaled(partB.integer(1));
        partB.close();
        // The row counts decide, not the sums: links that cancel out still store 0 below, while a
        // line without links is left untouched.
        if (accountRows == 0 && partBRows == 0) return Decimal();

        const bool positive = l.role == QLatin1String("A") || l.role == QLatin1String("L");
        const Decimal total = positive ? accountSum + partBSum : -(accountSum + partBSum);
        db::Query update(m_c, QStringLiteral("UPDATE %1 SET VALOR = :valor WHERE %2 = :linha").arg(t.table, t.key));
        // No row updated means the line vanished after it was read above.
        if (update.bind("valor", total).bind("linha", lineId).exec() == 0) return Decimal();
        // Read back so that the caller gets the amount as the column holds it.
        db::Query back(m_c, QStringLiteral("SELECT VALOR FROM %1 WHERE %2 = :linha").arg(t.table, t.key));
        back.bind("linha", lineId);
        return Decimal::fromVariant(back.scalar());
    });
}

Decimal PartA::AtualizaValorM300(qint64 AidApuracaoLalur) { return valueFromDetail(Book::Lalur, AidApuracaoLalur); }

Decimal PartA::AtualizaValorM350(qint64 AidApuracaoLacs) { return valueFromDetail(Book::Lacs, AidApuracaoLacs); }

bool PartA::editLine(Book book, qint64 lineId, const std::optional<Decimal>& valor, const QString& historico)
{
    const BookTables& t = tables(book);
    const BookLine before = line(book, lineId);
    const Closing closing = readClosing(m_c, before.closingId);
    requireOpen(closing);
    // kind is the catalogue's TIPO; its "E" is unrelated to the "E" that role may hold.
    if (before.kind != QLatin1String("E"))
        throw korvo::Error(QStringLiteral("A linha %1 do %2 é calculada e não pode ser alterada.").arg(before.codigo, t.name));

    return inOneTransaction(m_c, [&] {
        db::Query update(m_c, QStringLiteral("UPDATE %1 SET VALOR = :valor, HISTORICO = :historico WHERE %2 = :linha")
                                  .arg(t.table, t.key));
        // An emptied value is stored as NULL rather than 0, and an empty history as NULL too.
        if (valor) update.bind("valor", *valor);
        else update.bindNull("valor");
        if (historico.isEmpty()) update.bindNull("historico");
        else update.bind("historico", historico);
        update.bind("linha", lineId).exec();
        // Compares with the line as read before the UPDATE. An edit of the history alone is kept
        // but returns false, without the cost of a recalculation.
        if (sameValue(before.valor, valor)) return false;
        Totals(m_c).recalculate(book, closing.id, before.period);
        return true;
    });
}

bool PartA::AlteraLinhaM300(qint64 idApuracaoLalur, const std::optional<Decimal>& valor, const QString& historico)
{
    return editLine(Book::Lalur, idApuracaoLalur, valor, historico);
}

bool PartA::AlteraLinhaM350(qint64 idApuracaoLacs, const std::optional<Decimal>& valor, const QString& historico)
{
    return editLine(Book::Lacs, idApuracaoLacs, valor, historico);
}

// remembered has to be taken before the dialog opens; the current value is read afresh from the
// database, so it does not matter which step of the dialog wrote it.
bool PartA::recalculateIfChanged(Book book, qint64 lineId, const std::optional<Decimal>& remembered)
{
    const BookLine now = line(book, lineId);
    if (sameValue(now.valor, remembered)) return false;
    Totals(m_c).recalculate(book, now.closingId, now.period);
    return true;
}

} // namespace taxbooks
