// The procedures of the tax books (LALUR, LACS, L210): creating the rows of the
// periods of a closing, deleting them, and copying one period to another.
#include "accountitems.h"
#include "routines.h"
#include "routinesupport.h"

#include "db/error.h"
#include "db/query.h"

#include <map>
#include <set>

namespace hostdb {

using db::Decimal;
using db::Query;
using detail::centsSum;
using detail::fromCents;
using detail::nextKey;

namespace {

// Names of one book's tables. The detail tables exist for the LALUR and the LACS only.
struct Book {
    QString table, key, typeKey, catalogue, sequence;
    bool history = true;
    bool details = true;
    QString accounts, accountsKey, accountsSequence;       // M310 / M360
    QString entries, entriesKey, entriesSequence;          // M312 / M362
    QString partB, partBKey, partBAccount, partBSequence;  // M305 / M355
    QString tributo;                                       // book of its part B accounts
};

const Book& lalur()
{
    static const Book b{
        "KORVO_FIS.APURACAO_LALUR", "ID_APURACAO_LALUR", "ID_TIPO_LANCAMENTO_LALUR",
        "KORVO_FIS.TIPO_LANCAMENTO_LALUR", "KORVO_FIS.SQ_APURACAO_LALUR", true, true,
        "KORVO_FIS.APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS", "KORVO_FIS.SQ_APURACAO_LALUR_CONTAS",
        "KORVO_FIS.APURACAO_LALUR_LANCAMENTOS", "ID_APURACAO_LALUR_LANCAMENTOS",
        "KORVO_FIS.SQ_APURACAO_LALUR_LANCAMENTOS",
        "KORVO_FIS.APURACAO_LALUR_LANC_PARTEB", "ID_APURACAO_LALUR_LANC_PARTEB", "ID_APURACAO_LALUR_C_PARTEB",
        "KORVO_FIS.SQ_APURACAO_LALUR_LANC_PARTEB", "I"};
    return b;
}

const Book& lacs()
{
    static const Book b{
        "KORVO_FIS.APURACAO_LACS", "ID_APURACAO_LACS", "ID_TIPO_LANCAMENTO_LACS",
        "KORVO_FIS.TIPO_LANCAMENTO_LACS", "KORVO_FIS.SQ_APURACAO_LACS", true, true,
        "KORVO_FIS.APURACAO_LACS_CONTAS", "ID_APURACAO_LACS_CONTAS", "KORVO_FIS.SQ_APURACAO_LACS_CONTAS",
        "KORVO_FIS.APURACAO_LACS_LANCAMENTOS", "ID_APURACAO_LACS_LANCAMENTOS",
        "KORVO_FIS.SQ_APURACAO_LACS_LANCAMENTOS",
        "KORVO_FIS.APURACAO_LACS_LANC_PARTEB", "ID_APURACAO_LACS_LANC_PARTEB", "ID_APURACAO_LACS_CONTAS_PARTEB",
        "KORVO_FIS.SQ_APURACAO_LACS_LANC_PARTEB", "C"};
    return b;
}

const Book& l210()
{
    static const Book b{
        "KORVO_FIS.APURACAO_L210", "ID_APURACAO_L210", "ID_TIPO_LANCAMENTO_L210",
        "KORVO_FIS.TIPO_LANCAMENTO_L210", "KORVO_FIS.SQ_APURACAO_L210", false, false,
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    return b;
}

struct Period {
    QDate start;
    QDate end;
    bool operator==(const Period&) const = default;
};

struct Closing {
    qint64 id = 0;
    qint64 empresa = 0;
    QDate start;
    QDate end;
    bool quarterly = false;
};

Closing readClosing(db::Connection& c, qint64 id)
{
    Query q(c, QStringList{
                   "SELECT CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO",
                   "  FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id",
               });
    q.bind("id", id).open();
    if (!q.next())
        throw korvo::Error(QStringLiteral("Apuração %1 não encontrada.").arg(id),
                           QStringLiteral("KORVO_FIS.APURACAO_CONTABIL sem ID_APURACAO_CONTABIL = %1").arg(id));
    return {id, q.integer(0), q.date(1), q.date(2), q.text(3).trimmed() == QLatin1String("T")};
}

// The whole period of a closing that starts on start: up to the closing's DATA_FINAL
// when that lies in the start's year, otherwise up to 31 December of that year.
Period wholePeriod(const Closing& closing, const QDate& start)
{
    const QDate yearEnd(start.year(), 12, 31);
    const QDate end = closing.end.isValid() && closing.end >= start && closing.end <= yearEnd ? closing.end : yearEnd;
    return {start, end};
}

Period quarter(int year, int n)
{
    const QDate start(year, 3 * (n - 1) + 1, 1);
    return {start, start.addMonths(3).addDays(-1)};
}

std::vector<Period> periodsOf(const Closing& closing, int tipo, const QDate& dataApuracao)
{
    const QDate start = dataApuracao.isValid() ? dataApuracao : closing.start;
    if (!start.isValid())
        throw korvo::Error(QStringLiteral("Apuração %1 sem data inicial.").arg(closing.id));
    if (tipo == 0) return {wholePeriod(closing, start)};
    if (tipo == 1) return {quarter(start.year(), 1), quarter(start.year(), 2), quarter(start.year(), 3),
                           quarter(start.year(), 4)};
    throw korvo::Error(QStringLiteral("Forma de apuração inválida: %1.").arg(tipo));
}

// "A" is the whole period of an annual closing, "T1" to "T4" the calendar quarters of
// a quarterly one. A code of the other assessment is refused: an annual period and the
// first quarter start on the same day, and a copy must not land in the wrong one.
Period periodByCode(const Closing& closing, const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (!closing.start.isValid())
        throw korvo::Error(QStringLiteral("Apuração %1 sem data inicial.").arg(closing.id));
    if (c == QLatin1String("A") && !closing.quarterly) return wholePeriod(closing, closing.start);
    if (c.size() == 2 && c[0] == u'T' && c[1] >= u'1' && c[1] <= u'4' && closing.quarterly)
        return quarter(closing.start.year(), c[1].digitValue());
    throw korvo::Error(QStringLiteral("Período de apuração inválido para a apuração %1: \"%2\".").arg(closing.id).arg(code));
}

// Creates the missing rows of one period: one per catalogue line. Label lines start
// empty, every other line at 0. Returns the rows of the period by line type.
std::map<qint64, qint64> ensurePeriodRows(db::Connection& c, const Book& b, qint64 idApuracao, const Period& p)
{
    std::map<qint64, qint64> rows;
    Query existing(c, QStringList{
                          QStringLiteral("SELECT %1, %2 FROM %3").arg(b.typeKey, b.key, b.table),
                          " WHERE ID_APURACAO_CONTABIL = :id AND DATA_INICIAL = :inicio",
                      });
    existing.bind("id", idApuracao).bind("inicio", p.start).open();
    while (existing.next()) rows[existing.integer(0)] = existing.integer(1);
    existing.close();

    Query catalogue(c, QStringList{QStringLiteral("SELECT %1, TIPO FROM %2 ORDER BY %1").arg(b.typeKey, b.catalogue)});
    catalogue.open();
    std::vector<std::pair<qint64, bool>> missing;
    while (catalogue.next())
        if (!rows.count(catalogue.integer(0)))
            missing.emplace_back(catalogue.integer(0), catalogue.text(1).trimmed() == QLatin1String("R"));
    catalogue.close();

    Query insert(c, QStringList{
                        QStringLiteral("INSERT INTO %1 (%2, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, %3, VALOR)")
                            .arg(b.table, b.key, b.typeKey),
                        "VALUES (:chave, :id, :inicio, :fim, :tipo, :valor)",
                    });
    for (const auto& [type, label] : missing) {
        const qint64 key = nextKey(c, b.sequence);
        insert.bind("chave", key).bind("id", idApuracao).bind("inicio", p.start).bind("fim", p.end);
        insert.bind("tipo", type);
        if (label) insert.bindNull("valor");
        else insert.bind("valor", Decimal());
        insert.exec();
        rows[type] = key;
    }
    return rows;
}

void insertPeriods(db::Connection& c, const Book& b, qint64 idApuracao, int tipo, const QDate& dataApuracao)
{
    const Closing closing = readClosing(c, idApuracao);
    const std::vector<Period> periods = periodsOf(closing, tipo, dataApuracao);
    detail::inTransaction(c, [&] {
        for (const Period& p : periods) ensurePeriodRows(c, b, idApuracao, p);
    });
}

// Statements that delete the detail rows of the book rows selected by rowsSql (a
// sub-select of the book's keys).
QStringList deleteDetailsSql(const Book& b, const QString& rowsSql)
{
    if (!b.details) return {};
    return {
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %3 WHERE %4 IN (%5))")
            .arg(b.entries, b.accountsKey, b.accounts, b.key, rowsSql),
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(b.accounts, b.key, rowsSql),
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(b.partB, b.key, rowsSql),
    };
}

void deletePeriods(db::Connection& c, const Book& b, qint64 idApuracao)
{
    // Every row of the book for the closing goes, with its detail rows; the closing's
    // part B accounts stay (they belong to the closing, not to a period).
    const QString rows = QStringLiteral("SELECT %1 FROM %2 WHERE ID_APURACAO_CONTABIL = :id").arg(b.key, b.table);
    detail::inTransaction(c, [&] {
        for (const QString& sql : deleteDetailsSql(b, rows)) Query(c, sql).bind("id", idApuracao).exec();
        Query(c, QStringLiteral("DELETE FROM %1 WHERE ID_APURACAO_CONTABIL = :id").arg(b.table))
            .bind("id", idApuracao)
            .exec();
    });
}

// Signed movement of an account in a period (debit positive).
Decimal accountMovement(db::Connection& c, qint64 empresa, qint64 conta, const Period& p)
{
    Query q(c, QStringList{"SELECT " + centsSum("CASE WHEN I.TIPO = 'C' THEN -I.VALOR ELSE I.VALOR END")}
                   + accountItemsFromWhere());
    q.bind("empresa", empresa).bind("inicio", p.start).bind("fim", p.end).bind("conta", conta);
    return fromCents(q.scalar());
}

std::vector<qint64> accountEntries(db::Connection& c, qint64 empresa, qint64 conta, const Period& p)
{
    Query q(c, QStringList{"SELECT DISTINCT L.ID_LANCAMENTO_CONTABIL"} + accountItemsFromWhere());
    q.bind("empresa", empresa).bind("inicio", p.start).bind("fim", p.end).bind("conta", conta).open();
    std::vector<qint64> out;
    while (q.next()) out.push_back(q.integer(0));
    return out;
}

// The destination company's account for a source account: the account itself within
// one company, otherwise the active account with the same classification.
std::optional<qint64> mapAccount(db::Connection& c, qint64 conta, qint64 empresaOrigem, qint64 empresaDestino)
{
    if (empresaOrigem == empresaDestino) return conta;
    Query q(c, QStringList{
                   "SELECT D.CODIGO_CONTA_CONTABIL",
                   "  FROM KORVO_FIS.CONTA_CONTABIL O",
                   "  JOIN KORVO_FIS.CONTA_CONTABIL D ON D.CLASSIFICACAO = O.CLASSIFICACAO",
                   " WHERE O.CODIGO_CONTA_CONTABIL = :conta AND D.CODIGO_EMPRESA = :empresa AND D.ATIVA = 1",
               });
    q.bind("conta", conta).bind("empresa", empresaDestino);
    const QVariant v = q.scalar();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

// The destination closing's part B account for a source one: the same account within
// one closing; otherwise the destination's account of the same code and book, created
// there as a copy of the source account when it has none.
qint64 mapPartBAccount(db::Connection& c, qint64 conta, qint64 idOrigem, qint64 idDestino)
{
    if (idOrigem == idDestino) return conta;
    Query found(c, QStringList{
                       "SELECT D.ID_LALUR_CONTAS_PARTEB",
                       "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB O",
                       "  JOIN KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB D",
                       "    ON D.CODIGO_CONTA = O.CODIGO_CONTA AND D.TIPO_TRIBUTO = O.TIPO_TRIBUTO",
                       " WHERE O.ID_LALUR_CONTAS_PARTEB = :conta AND D.ID_APURACAO_CONTABIL = :destino",
                   });
    found.bind("conta", conta).bind("destino", idDestino);
    if (const QVariant v = found.scalar(); v.isValid() && !v.isNull()) return v.toLongLong();

    const qint64 key = nextKey(c, QStringLiteral("KORVO_FIS.SQ_APURACAO_LALUR_CONTAS"));
    Query copy(c, QStringList{
                      "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB",
                      "  (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, DATA_CRIACAO,",
                      "   ID_APURACAO_LALUR_TABELA_RFB, DATA_LIMITE, SALDO_INICIAL, TIPO, CNPJ, TIPO_TRIBUTO)",
                      "SELECT :chave, :destino, CODIGO_CONTA, DESCRICAO, DATA_CRIACAO,",
                      "       ID_APURACAO_LALUR_TABELA_RFB, DATA_LIMITE, SALDO_INICIAL, TIPO, CNPJ, TIPO_TRIBUTO",
                      "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_LALUR_CONTAS_PARTEB = :conta",
                  });
    copy.bind("chave", key).bind("destino", idDestino).bind("conta", conta).exec();
    return key;
}

struct SourceLine {
    qint64 row = 0;
    qint64 type = 0;
    QVariant valor;
    QVariant historico;
};

void copyPeriod(db::Connection& c, const Book& b, qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                const QString& periodoDestino)
{
    const Closing origem = readClosing(c, idOrigem);
    const Closing destino = readClosing(c, idDestino);
    const Period from = periodByCode(origem, periodoOrigem);
    const Period to = periodByCode(destino, periodoDestino);
    if (idOrigem == idDestino && from == to)
        throw korvo::Error(QStringLiteral("Os períodos de apuração não podem ser iguais! Por favor, verifique."));

    detail::inTransaction(c, [&] {
        const std::map<qint64, qint64> targets = ensurePeriodRows(c, b, idDestino, to);

        std::vector<SourceLine> lines;
        Query source(c, QStringList{
                            QStringLiteral("SELECT %1, %2, VALOR%3 FROM %4")
                                .arg(b.key, b.typeKey, b.history ? QStringLiteral(", HISTORICO") : QString(), b.table),
                            " WHERE ID_APURACAO_CONTABIL = :id AND DATA_INICIAL = :inicio",
                        });
        source.bind("id", idOrigem).bind("inicio", from.start).open();
        while (source.next())
            lines.push_back({source.integer(0), source.integer(1), source.value(2),
                             b.history ? source.value(3) : QVariant()});
        source.close();

        if (!b.details) {
            Query update(c, QStringLiteral("UPDATE %1 SET VALOR = :valor WHERE %2 = :linha").arg(b.table, b.key));
            for (const SourceLine& l : lines) {
                const auto target = targets.find(l.type);
                if (target == targets.end()) continue;
                update.bind("valor", l.valor).bind("linha", target->second).exec();
            }
            return;
        }

        // The destination lines' own detail rows are replaced by the source's.
        QStringList targetKeys;
        for (const SourceLine& l : lines)
            if (const auto t = targets.find(l.type); t != targets.end()) targetKeys << QString::number(t->second);
        if (!targetKeys.isEmpty())
            for (const QString& sql : deleteDetailsSql(b, targetKeys.join(u',')))  // keys are our own numbers
                Query(c, sql).exec();

        Query sourceAccounts(c, QStringList{
                                    QStringLiteral("SELECT CODIGO_CONTA_CONTABIL FROM %1 WHERE %2 = :linha ORDER BY %3")
                                        .arg(b.accounts, b.key, b.accountsKey),
                                });
        Query sourcePartB(c, QStringList{
                                 QStringLiteral("SELECT %1, VALOR, TIPO FROM %2 WHERE %3 = :linha ORDER BY %4")
                                     .arg(b.partBAccount, b.partB, b.key, b.partBKey),
                             });
        Query insertAccount(c, QStringList{
                                   QStringLiteral("INSERT INTO %1 (%2, %3, CODIGO_CONTA_CONTABIL, VALOR, TIPO)")
                                       .arg(b.accounts, b.accountsKey, b.key),
                                   "VALUES (:chave, :linha, :conta, :valor, :tipo)",
                               });
        Query insertEntry(c, QStringList{
                                 QStringLiteral("INSERT INTO %1 (%2, %3, NUMERO_LANCAMENTO)")
                                     .arg(b.entries, b.entriesKey, b.accountsKey),
                                 "VALUES (:chave, :conta, :lancamento)",
                             });
        Query insertPartB(c, QStringList{
                                 QStringLiteral("INSERT INTO %1 (%2, %3, %4, VALOR, TIPO)")
                                     .arg(b.partB, b.partBKey, b.key, b.partBAccount),
                                 "VALUES (:chave, :linha, :conta, :valor, :tipo)",
                             });
        Query lineRole(c, QStringList{
                              QStringLiteral("SELECT T.TIPO_LANCAMENTO FROM %1 T WHERE T.%2 = :tipo")
                                  .arg(b.catalogue, b.typeKey),
                          });
        Query accountGroup(c, QStringList{"SELECT GRUPO_CONTAS FROM KORVO_FIS.CONTA_CONTABIL WHERE CODIGO_CONTA_CONTABIL = :conta"});
        Query updateLine(c, QStringLiteral("UPDATE %1 SET VALOR = :valor, HISTORICO = :historico WHERE %2 = :linha")
                                .arg(b.table, b.key));

        for (const SourceLine& l : lines) {
            const auto target = targets.find(l.type);
            if (target == targets.end()) continue;
            const qint64 line = target->second;

            // Accounts: the same accounts, with their movement and entries of the
            // destination period (the source's amounts belong to the source period).
            bool hasDetails = false;
            Decimal accountsTotal;
            std::vector<qint64> accounts;
            sourceAccounts.bind("linha", l.row).open();
            while (sourceAccounts.next()) accounts.push_back(sourceAccounts.integer(0));
            sourceAccounts.close();
            std::set<qint64> done;
            for (qint64 sourceAccount : accounts) {
                hasDetails = true;
                const std::optional<qint64> account = mapAccount(c, sourceAccount, origem.empresa, destino.empresa);
                if (!account || !done.insert(*account).second) continue;
                const Decimal movement = accountMovement(c, destino.empresa, *account, to);
                const qint64 key = nextKey(c, b.accountsSequence);
                insertAccount.bind("chave", key).bind("linha", line).bind("conta", *account);
                insertAccount.bind("valor", movement.abs()).bind("tipo", movement.isNegative() ? "C" : "D").exec();
                for (qint64 entry : accountEntries(c, destino.empresa, *account, to)) {
                    insertEntry.bind("chave", nextKey(c, b.entriesSequence)).bind("conta", key);
                    insertEntry.bind("lancamento", entry).exec();
                }
                accountGroup.bind("conta", *account);
                const bool result = accountGroup.scalar().toLongLong() == 4;
                accountsTotal += result ? movement : -movement;
            }

            // Part B launches: the same amounts on the destination's part B accounts.
            Decimal partBTotal;
            std::vector<std::tuple<qint64, QVariant, QString>> launches;
            sourcePartB.bind("linha", l.row).open();
            while (sourcePartB.next())
                launches.emplace_back(sourcePartB.integer(0), sourcePartB.value(1), sourcePartB.text(2));
            sourcePartB.close();
            for (const auto& [sourceAccount, valor, tipo] : launches) {
                hasDetails = true;
                const qint64 account = mapPartBAccount(c, sourceAccount, idOrigem, idDestino);
                insertPartB.bind("chave", nextKey(c, b.partBSequence)).bind("linha", line).bind("conta", account);
                insertPartB.bind("valor", valor).bind("tipo", tipo).exec();
                const Decimal amount = Decimal::fromVariant(valor);
                partBTotal += tipo.trimmed() == QLatin1String("C") ? -amount : amount;
            }

            // A line with detail takes the value of its detail, as the line dialog
            // computes it: additions and profit lines keep the sign, others invert it;
            // result accounts (group 4) count as they are, other accounts inverted.
            if (hasDetails) {
                lineRole.bind("tipo", l.type);
                const QString role = lineRole.scalar().toString().trimmed();
                const bool positive = role == QLatin1String("A") || role == QLatin1String("L");
                const Decimal total = accountsTotal + partBTotal;
                updateLine.bind("valor", positive ? total : -total);
            } else {
                updateLine.bind("valor", l.valor);
            }
            updateLine.bind("historico", l.historico).bind("linha", line).exec();
        }
    });
}

} // namespace

void LocalRoutines::InserePeriodosLalur(qint64 idApuracao, int tipo, const QDate& dataApuracao)
{
    insertPeriods(m_c, lalur(), idApuracao, tipo, dataApuracao);
}

void LocalRoutines::InserePeriodosLacs(qint64 idApuracao, int tipo, const QDate& dataApuracao)
{
    insertPeriods(m_c, lacs(), idApuracao, tipo, dataApuracao);
}

void LocalRoutines::INSERE_PERIODOS_L210(qint64 idApuracao, int tipo, const QDate& dataApuracao)
{
    insertPeriods(m_c, l210(), idApuracao, tipo, dataApuracao);
}

// The date of the closing is not needed: a closing's rows are its own whatever their
// period.
void LocalRoutines::apagaperiodoslalur(qint64 idApuracao, const QDate&) { deletePeriods(m_c, lalur(), idApuracao); }
void LocalRoutines::apagaperiodoslacs(qint64 idApuracao, const QDate&) { deletePeriods(m_c, lacs(), idApuracao); }
void LocalRoutines::APAGA_PERIODOS_L210(qint64 idApuracao, const QDate&) { deletePeriods(m_c, l210(), idApuracao); }

void LocalRoutines::COPIAPERIODOLALUR(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                      const QString& periodoDestino)
{
    copyPeriod(m_c, lalur(), idOrigem, periodoOrigem, idDestino, periodoDestino);
}

void LocalRoutines::COPIAPERIODOLACS(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                     const QString& periodoDestino)
{
    copyPeriod(m_c, lacs(), idOrigem, periodoOrigem, idDestino, periodoDestino);
}

void LocalRoutines::Copia_Periodos_L210(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                        const QString& periodoDestino)
{
    copyPeriod(m_c, l210(), idOrigem, periodoOrigem, idDestino, periodoDestino);
}

} // namespace hostdb
