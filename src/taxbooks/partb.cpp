/*
 * Prepares, checks, stores, reads and deletes part B accounts, and looks up the RFB codes they
 * refer to. A new account is a record in memory with its key already drawn; savePartBAccount later
 * tries an UPDATE by that key and inserts when no row matched. Saving and deleting both demand an
 * open closing and turn a Refusal from the matching check into a korvo::Error. Called on their
 * own, the checks return the message together with the column it concerns. Fields are held as
 * variants, so a missing value stays distinct from 0 or an empty text.
 */
#include "partb.h"

#include "books.h"
#include "totals.h"

#include "db/error.h"
#include "db/query.h"

namespace taxbooks {

namespace {

// A numeric 0 converts to "0" and is not blank, so an opening balance of 0 passes the required
// check; text made only of spaces does not.
bool blank(const QVariant& v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }

// The order matters twice: readPartBAccount reads by position, and the INSERT lists its VALUES in
// the same sequence.
const char* const kColumns =
    "ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, DATA_CRIACAO,"
    " ID_APURACAO_LALUR_TABELA_RFB, DATA_LIMITE, SALDO_INICIAL, TIPO, CNPJ, TIPO_TRIBUTO";

// Serves both the UPDATE and the INSERT of savePartBAccount, so the two statements must use the
// same eleven parameter names.
void bindAccount(db::Query& q, const PartBAccount& a)
{
    q.bind("id", a.id).bind("apuracao", a.closingId);
    // Stored without surrounding spaces, which matches the trimmed comparison in
    // checkPartBAccount.
    q.bind("codigo", blank(a.codigoConta) ? QVariant() : QVariant(a.codigoConta.toString().trimmed()));
    q.bind("descricao", a.descricao).bind("criacao", a.dataCriacao).bind("tabela", a.tabelaRfb);
    q.bind("limite", a.dataLimite).bind("saldo", a.saldoInicial).bind("tipo", a.tipo).bind("cnpj", a.cnpj);
    q.bind("tributo", a.tipoTributo);
}

} // namespace

// Writes no account row; it only draws the key, so the record can be checked and saved later under
// a fixed identity. An empty tipoTributo leaves the field null instead of storing an empty text.
PartBAccount newPartBAccount(db::Connection& c, qint64 closingId, const QString& tipoTributo, const QDate& today)
{
    db::Query key(c, c.dialect().nextSequenceValueSql(QStringLiteral("KORVO_FIS.SQ_APURACAO_LALUR_CONTAS")));
    PartBAccount a;
    a.id = key.scalar().toLongLong();
    a.closingId = closingId;
    a.saldoInicial = qlonglong(0);
    a.tipo = QStringLiteral("C");
    a.dataCriacao = today;
    a.dataLimite = today;
    if (!tipoTributo.isEmpty()) a.tipoTributo = tipoTributo;
    return a;
}

// Returns the first problem found, or nothing when the account may be stored. The code is tested
// for uniqueness only once all required fields are filled, so it is known to be non-blank by then.
std::optional<Refusal> checkPartBAccount(db::Connection& c, const PartBAccount& a)
{
    // The entries hold references into the account, and their order decides which missing field is
    // reported first.
    const struct {
        const QVariant& value;
        const char* message;
        const char* field;
    } required[] = {
        {a.codigoConta, "Por favor, informe o Código Conta!", "CODIGO_CONTA"},
        {a.descricao, "Por favor, informe a Descrição!", "DESCRICAO"},
        {a.dataCriacao, "Por favor, informe a Data de Criação!", "DATA_CRIACAO"},
        {a.tabelaRfb, "Por favor, informe o Código Padrão da Parte B!", "ID_APURACAO_LALUR_TABELA_RFB"},
        {a.saldoInicial, "Por favor, informe o Saldo Inicial!", "SALDO_INICIAL"},
        {a.tipo, "Por favor, informe o Tipo!", "TIPO"},
    };
    for (const auto& r : required)
        if (blank(r.value)) return Refusal{QString::fromUtf8(r.message), QString::fromLatin1(r.field)};

    const QString code = a.codigoConta.toString().trimmed();
    // A missing tax type is compared as a single space, so two accounts without one collide on the
    // same code, while equal codes under different tax types may coexist. The last condition
    // leaves out the account itself, so saving it again is no duplicate. It needs a.id set:
    // against NULL the comparison is never true and no duplicate would show.
    db::Query same(c, QStringList{
                          "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB",
                          " WHERE ID_APURACAO_CONTABIL = :apuracao AND TRIM(CODIGO_CONTA) = :codigo",
                          "   AND COALESCE(TIPO_TRIBUTO, ' ') = COALESCE(CAST(:tributo AS VARCHAR(1)), ' ')",
                          "   AND ID_LALUR_CONTAS_PARTEB <> :id",
                      });
    same.bind("apuracao", a.closingId).bind("codigo", code).bind("tributo", a.tipoTributo).bind("id", a.id);
    if (same.scalar().toLongLong() > 0)
        return Refusal{QStringLiteral("Já existe uma conta da parte B com o código %1 neste livro da apuração!").arg(code),
                       QStringLiteral("CODIGO_CONTA")};
    return std::nullopt;
}

// The same account table serves both books, so links from LALUR and from LACS lines each have to
// be ruled out. The LALUR is searched first and the search ends at the first book with a link.
std::optional<Refusal> checkPartBDelete(db::Connection& c, qint64 id)
{
    for (Book book : {Book::Lalur, Book::Lacs}) {
        const BookTables& t = tables(book);
        const QString links = book == Book::Lalur ? QStringLiteral("KORVO_FIS.APURACAO_LALUR_LANC_PARTEB")
                                                  : QStringLiteral("KORVO_FIS.APURACAO_LACS_LANC_PARTEB");
        // The column that points to the part B account has a different name in each link table.
        const QString account = book == Book::Lalur ? QStringLiteral("ID_APURACAO_LALUR_C_PARTEB")
                                                    : QStringLiteral("ID_APURACAO_LACS_CONTAS_PARTEB");
        db::Query q(c, QStringList{
                           "SELECT T.CODIGO_LANCAMENTO, A.DATA_INICIAL, A.DATA_FINAL, P.CODIGO_CONTA",
                           QStringLiteral("  FROM %1 B").arg(links),
                           QStringLiteral("  JOIN %1 A ON A.%2 = B.%2").arg(t.table, t.key),
                           QStringLiteral("  JOIN %1 T ON T.%2 = A.%2").arg(t.catalogue, t.typeKey),
                           "  JOIN KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P ON P.ID_LALUR_CONTAS_PARTEB = B." + account,
                           " WHERE B." + account + " = :id",
                           QStringLiteral(" ORDER BY A.DATA_INICIAL, B.%1").arg(t.key),
                       });
        q.bind("id", id).open();
        // One link is enough to refuse; the ordering makes it the one with the earliest period
        // within that book.
        if (q.next())
            return Refusal{QStringLiteral("A conta da parte B %1 não pode ser excluída: a linha %2 do %3 de %4 a %5 "
                                          "está vinculada a ela.")
                               .arg(q.text(3).trimmed(), q.text(0).trimmed(), t.name,
                                    q.date(1).toString(QStringLiteral("dd/MM/yyyy")),
                                    q.date(2).toString(QStringLiteral("dd/MM/yyyy"))),
                           QStringLiteral("CODIGO_CONTA")};
    }
    return std::nullopt;
}

std::optional<PartBAccount> readPartBAccount(db::Connection& c, qint64 id)
{
    db::Query q(c, QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_LALUR_CONTAS_PARTEB = :id")
                       .arg(QLatin1String(kColumns)));
    q.bind("id", id).open();
    if (!q.next()) return std::nullopt;
    PartBAccount a;
    // Follows the order of kColumns. A new column needs a change there, here, in the loop bound,
    // in bindAccount and in both statements of savePartBAccount.
    QVariant* fields[] = {&a.id, &a.closingId, &a.codigoConta, &a.descricao, &a.dataCriacao, &a.tabelaRfb,
                          &a.dataLimite, &a.saldoInicial, &a.tipo, &a.cnpj, &a.tipoTributo};
    for (int i = 0; i < 11; ++i) *fields[i] = q.value(i);
    // Dates are read again through q.date so that the variant holds a plain QDate, and a NULL
    // stays a null variant.
    a.dataCriacao = q.isNull(4) ? QVariant() : QVariant(q.date(4));
    a.dataLimite = q.isNull(6) ? QVariant() : QVariant(q.date(6));
    return a;
}

// Stores an account whether it is new or existing; the caller need not say which.
void savePartBAccount(db::Connection& c, const PartBAccount& account)
{
    const Closing closing = readClosing(c, account.closingId.toLongLong());
    requireOpen(closing);
    // Works on a copy, so a balance reset below is stored but does not show in the caller's
    // record.
    PartBAccount a = account;
    // Has to precede the check: an account created within the closing's period may come with a
    // blank balance, which becomes 0 here and then passes as filled. A typed balance is replaced
    // by 0 as well.
    if (openingBalanceIsZero(closing.start, closing.end, a.dataCriacao)) a.saldoInicial = qlonglong(0);
    if (const auto refusal = checkPartBAccount(c, a)) throw korvo::Error(refusal->message);
    inOneTransaction(c, [&] {
        db::Query update(c, QStringList{
                                "UPDATE KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB",
                                "   SET ID_APURACAO_CONTABIL = :apuracao, CODIGO_CONTA = :codigo, DESCRICAO = :descricao,",
                                "       DATA_CRIACAO = :criacao, ID_APURACAO_LALUR_TABELA_RFB = :tabela, DATA_LIMITE = :limite,",
                                "       SALDO_INICIAL = :saldo, TIPO = :tipo, CNPJ = :cnpj, TIPO_TRIBUTO = :tributo",
                                " WHERE ID_LALUR_CONTAS_PARTEB = :id",
                            });
        bindAccount(update, a);
        // Leaves only the lambda; the INSERT below is for a key that has no row yet.
        if (update.exec() > 0) return;
        db::Query insert(c, QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (%1) VALUES (:id, :apuracao,"
                                           " :codigo, :descricao, :criacao, :tabela, :limite, :saldo, :tipo, :cnpj, :tributo)")
                                .arg(QLatin1String(kColumns)));
        bindAccount(insert, a);
        insert.exec();
    });
}

// A missing start or end date leaves that side open, and both limits count as in force. When
// several rows of the code are valid on the date, the one with the lowest key is taken.
std::optional<RfbCode> rfbCodeInForce(db::Connection& c, const QString& codigo, const QDate& on)
{
    db::Query q(c, QStringList{
                       "SELECT ID_APURACAO_LALUR_TABELA_RFB, CODIGO_TABELA_RFB, DESCRICAO, TRIBUTO",
                       "  FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB",
                       " WHERE CODIGO_TABELA_RFB = :codigo",
                       "   AND (DATA_INICIO_VIGENCIA IS NULL OR DATA_INICIO_VIGENCIA <= :data)",
                       "   AND (DATA_FIM_VIGENCIA IS NULL OR DATA_FIM_VIGENCIA >= :data)",
                       " ORDER BY ID_APURACAO_LALUR_TABELA_RFB",
                   });
    q.bind("codigo", codigo.trimmed()).bind("data", on).open();
    if (!q.next()) return std::nullopt;
    return RfbCode{q.integer(0), q.text(1).trimmed(), q.text(2), q.text(3).trimmed()};
}

// Looks up by key without regard to validity dates, so an account keeps showing its code after
// that code has expired.
std::optional<RfbCode> rfbCode(db::Connection& c, qint64 id)
{
    db::Query q(c, QStringLiteral("SELECT ID_APURACAO_LALUR_TABELA_RFB, CODIGO_TABELA_RFB, DESCRICAO, TRIBUTO"
                                  " FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB WHERE ID_APURACAO_LALUR_TABELA_RFB = :id"));
    q.bind("id", id).open();
    if (!q.next()) return std::nullopt;
    return RfbCode{q.integer(0), q.text(1).trimmed(), q.text(2), q.text(3).trimmed()};
}

// Uses the same validity limits as rfbCodeInForce, so a code offered by the search can be resolved
// there for the same date; change both together. Any tax other than "I" or "C", NULL included, is
// shown as "Ambos".
QString sqlPesquisaCodigosRfb(const QDate& on)
{
    // The date is the closing's own, never typed: it enters the text as an ISO literal,
    // which both engines compare with their date columns.
    return QStringLiteral(
               "SELECT R.CODIGO_TABELA_RFB \"Código\", SUBSTR(R.DESCRICAO, 1, 100) \"Descricão\", "
               "CASE R.TRIBUTO WHEN 'I' THEN 'IRPJ' WHEN 'C' THEN 'CSLL' ELSE 'Ambos' END \"Tributo\" "
               "FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB R "
               "WHERE (R.DATA_INICIO_VIGENCIA IS NULL OR R.DATA_INICIO_VIGENCIA <= '%1') "
               "AND (R.DATA_FIM_VIGENCIA IS NULL OR R.DATA_FIM_VIGENCIA >= '%1')")
        .arg(on.toString(Qt::ISODate));
}

// Both ends count: for a period from 2024-01-01 to 2024-12-31, a creation date of 2024-12-31 gives
// true and 2023-12-31 gives false. A missing or unreadable date gives false, so the balance is
// left as entered.
bool openingBalanceIsZero(const QDate& inicio, const QDate& fim, const QVariant& dataCriacao)
{
    if (dataCriacao.isNull() || !dataCriacao.isValid()) return false;
    const QDate d = dataCriacao.toDate();
    return d.isValid() && d >= inicio && d <= fim;
}

// Any other type, an empty one included, gets a null string.
QString tipoExplanation(const QString& tipo)
{
    if (tipo == QLatin1String("C")) return QStringLiteral("Para valores que aumentam o lucro real em períodos subsequentes");
    if (tipo == QLatin1String("D"))
        return QStringLiteral("Para prejuízos ou valores que reduzam o lucro real em períodos subsequentes.");
    return {};
}

// An account that no longer exists is passed over silently, so a repeated delete raises no error.
// The closing is tested before the links, so in a closed closing that error is the one reported.
void deletePartBAccount(db::Connection& c, qint64 id)
{
    const std::optional<PartBAccount> a = readPartBAccount(c, id);
    if (!a) return;
    requireOpen(readClosing(c, a->closingId.toLongLong()));
    if (const auto refusal = checkPartBDelete(c, id)) throw korvo::Error(refusal->message);
    inOneTransaction(c, [&] {
        db::Query q(c, QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_LALUR_CONTAS_PARTEB = :id"));
        q.bind("id", id).exec();
    });
}

} // namespace taxbooks
