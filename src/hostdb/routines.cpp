// LocalRoutines: balances, accounts, result amounts, ledger, counterpart, error texts,
// inconsistencies and the session. The tax-book procedures are in taxbookprocs.cpp,
// the consolidation procedures in consolidationprocs.cpp.
#include "routines.h"

#include <QSqlDriver>
#include <type_traits>
#include "referential.h"
#include "routinesupport.h"

#include "db/query.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <mutex>

namespace hostdb {

using db::Decimal;
using db::Query;
using detail::centsSum;
using detail::fromCents;

namespace {

// What a database session of the host keeps between calls: the current company, the
// program whose rights are asked, and the inconsistencies collected by a failed
// operation. The state lives on the connection's driver object, as a dynamic property:
// the host program and the plug-in library each carry their own copy of this code, but
// they share the one driver of the connection, so both see the same session.
struct Session {
    qint64 empresa = 0;
    QString programa;
    std::vector<Inconsistencia> inconsistencias;
};

std::mutex g_sessionsMutex;
constexpr const char* kSessionProperty = "korvoHostSession";

Session loadSession(const QObject* holder)
{
    Session s;
    const QVariantMap m = holder->property(kSessionProperty).toMap();
    s.empresa = m.value(QStringLiteral("empresa")).toLongLong();
    s.programa = m.value(QStringLiteral("programa")).toString();
    for (const QVariant& v : m.value(QStringLiteral("inconsistencias")).toList()) {
        const QVariantMap i = v.toMap();
        s.inconsistencias.push_back(Inconsistencia{i.value(QStringLiteral("codigoEmpresa")).toLongLong(),
                                                   i.value(QStringLiteral("data")).toDate(),
                                                   i.value(QStringLiteral("chave")).toString(),
                                                   i.value(QStringLiteral("especie")).toString(),
                                                   i.value(QStringLiteral("documento")).toString(),
                                                   i.value(QStringLiteral("descricaoErro")).toString()});
    }
    return s;
}

void storeSession(QObject* holder, const Session& s)
{
    QVariantList list;
    for (const Inconsistencia& i : s.inconsistencias)
        list << QVariantMap{{QStringLiteral("codigoEmpresa"), i.codigoEmpresa},
                            {QStringLiteral("data"), i.data},
                            {QStringLiteral("chave"), i.chave},
                            {QStringLiteral("especie"), i.especie},
                            {QStringLiteral("documento"), i.documento},
                            {QStringLiteral("descricaoErro"), i.descricaoErro}};
    holder->setProperty(kSessionProperty, QVariantMap{{QStringLiteral("empresa"), s.empresa},
                                                      {QStringLiteral("programa"), s.programa},
                                                      {QStringLiteral("inconsistencias"), list}});
}

template <class Use>
auto withSession(const db::Connection& c, Use&& use)
{
    std::lock_guard lock(g_sessionsMutex);
    QObject* holder = c.database().driver();
    Session s = loadSession(holder);
    if constexpr (std::is_void_v<decltype(use(s))>) {
        use(s);
        storeSession(holder, s);
    } else {
        auto result = use(s);
        storeSession(holder, s);
        return result;
    }
}

// Condition on KORVO_FIS.SALDO_CONTA (alias S) for a branch argument; the branch id to
// bind as :filial, if any, goes to filialId.
QString branchCondition(const BranchArg& filial, std::optional<qint64>& filialId)
{
    if (!filial) return {};
    if (*filial == 1) return QStringLiteral("   AND S.ID_FILIAL IS NULL");
    filialId = *filial - 1;
    return QStringLiteral("   AND S.ID_FILIAL = :filial");
}

Decimal accountBalance(db::Connection& c, qint64 conta, const QDate& data, const BranchArg& filial,
                       const char* dateOperator)
{
    std::optional<qint64> filialId;
    Query q(c, QStringList{
                   "SELECT " + centsSum("S.TOTAL_DEBITO - S.TOTAL_CREDITO") + " CENTAVOS",
                   "  FROM KORVO_FIS.SALDO_CONTA S",
                   " WHERE S.CODIGO_CONTA_CONTABIL = :conta",
                   QStringLiteral("   AND S.DATA %1 :data").arg(QLatin1String(dateOperator)),
                   branchCondition(filial, filialId),
               });
    q.bind("conta", conta).bind("data", data);
    if (filialId) q.bind("filial", *filialId);
    return fromCents(q.scalar());
}

struct ResultAccount {
    qint64 key = 0;
    QString classificacao;  // as stored
    QString prefix;         // trimmed, for the subtree rule
};

// Active result accounts (group 4) of a company, in classification order.
std::vector<ResultAccount> resultAccounts(db::Connection& c, qint64 empresa)
{
    Query q(c, QStringList{
                   "SELECT CODIGO_CONTA_CONTABIL, CLASSIFICACAO",
                   "  FROM KORVO_FIS.CONTA_CONTABIL",
                   " WHERE CODIGO_EMPRESA = :empresa AND GRUPO_CONTAS = 4 AND ATIVA = 1",
               });
    q.bind("empresa", empresa).open();
    std::vector<ResultAccount> out;
    while (q.next()) out.push_back({q.integer(0), q.text(1), q.text(1).trimmed()});
    // Plain character order (not the database's collation, which may skip the dots):
    // then the accounts whose classification begins with P follow P without a gap.
    std::sort(out.begin(), out.end(),
              [](const ResultAccount& a, const ResultAccount& b) { return a.prefix < b.prefix; });
    return out;
}

// Amount of each result account of the company as it stands on a closing date before
// the closing entries: every daily total before the date plus the items of the date's
// entries other than closing entries (ORIGEM 9), all branches, debit positive. Keyed
// by account.
std::map<qint64, Decimal> ownAmountsBeforeClosing(db::Connection& c, qint64 empresa, const QDate& data)
{
    std::map<qint64, Decimal> out;
    Query balances(c, QStringList{
                          "SELECT S.CODIGO_CONTA_CONTABIL, " + centsSum("S.TOTAL_DEBITO - S.TOTAL_CREDITO"),
                          "  FROM KORVO_FIS.SALDO_CONTA S",
                          "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
                          " WHERE C.CODIGO_EMPRESA = :empresa AND C.GRUPO_CONTAS = 4 AND C.ATIVA = 1",
                          "   AND S.DATA < :data",
                          " GROUP BY S.CODIGO_CONTA_CONTABIL",
                      });
    balances.bind("empresa", empresa).bind("data", data).open();
    while (balances.next()) out[balances.integer(0)] += fromCents(balances.value(1));

    Query items(c, QStringList{
                       "SELECT I.CODIGO_CONTA_CONTABIL,",
                       "       " + centsSum("CASE WHEN I.TIPO = 'C' THEN -I.VALOR ELSE I.VALOR END"),
                       "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
                       "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
                       "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
                       " WHERE L.CODIGO_EMPRESA = :empresa AND L.DATA = :data AND L.ORIGEM <> 9",
                       "   AND C.GRUPO_CONTAS = 4 AND C.ATIVA = 1",
                       " GROUP BY I.CODIGO_CONTA_CONTABIL",
                   });
    items.bind("empresa", empresa).bind("data", data).open();
    while (items.next()) out[items.integer(0)] += fromCents(items.value(1));
    return out;
}

// Subtree sums: for each account, the own amounts of the active accounts whose
// classification begins with its own. Keyed by account, in the order of accounts.
std::vector<Decimal> subtreeAmounts(const std::vector<ResultAccount>& accounts, const std::map<qint64, Decimal>& own)
{
    // Accounts are in character order, so a subtree is the run of accounts that follows
    // its root while their classifications begin with the root's.
    std::vector<Decimal> out(accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        Decimal sum;
        for (size_t j = i; j < accounts.size() && accounts[j].prefix.startsWith(accounts[i].prefix); ++j) {
            const auto it = own.find(accounts[j].key);
            if (it != own.end()) sum += it->second;
        }
        out[i] = sum;
    }
    return out;
}

} // namespace

LocalRoutines::LocalRoutines(db::Connection& connection) : m_c(connection) {}

// --- Accounts and balances -------------------------------------------------------

Decimal LocalRoutines::SALDO_ANTERIOR(qint64 conta, const QDate& data, BranchArg filial)
{
    return accountBalance(m_c, conta, data, filial, "<");
}

Decimal LocalRoutines::SALDO_ATUAL(qint64 conta, const QDate& data, BranchArg filial)
{
    return accountBalance(m_c, conta, data, filial, "<=");
}

int LocalRoutines::POSSUI_FILHOS(qint64 conta)
{
    // Any child counts, active or not: an account that has sub-accounts is a grouping
    // account, whatever the state of its children.
    Query q(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL WHERE SEQUENCIAL_PAI = :conta"});
    q.bind("conta", conta);
    return q.scalar().toLongLong() > 0 ? 1 : 0;
}

std::optional<qint64> LocalRoutines::PLANO_CONTABIL_REFERENCIAL(qint64 conta, const QDate& data)
{
    return referentialAt(readAccountMappings(m_c, conta), data);
}

void LocalRoutines::SALDO_CONTA_DRE(const QDate& dataInicial, const QDate& dataFinal, qint64 codigoEmpresa)
{
    // For each year-end closing of the company (not cancelled) dated within the period,
    // one row per active result account under each key, with CARACTER = the account's
    // classification as stored, DATA = the closing date and NUMERO = a signed amount
    // (debit positive) summed over the account's active subtree and every branch:
    // - key 20: the amount on the closing date before the closing entries, i.e. the
    //   result of the period that the closing ends;
    // - key 21: the same amount at the company's previous closing, i.e. the line of the
    //   result statement of the period immediately before (0 when there is none).
    // Rows of these keys already stored for the same closing date are replaced, so a
    // second call for the same period does not double the amounts; rows of other dates
    // are kept (the generator calls the routine once per closing and empties the keys
    // itself before the first call).
    Query closings(m_c, QStringList{
                            "SELECT DISTINCT E.DATA_BASE",
                            "  FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E",
                            "  JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C",
                            "    ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO",
                            " WHERE C.CODIGO_EMPRESA = :empresa AND E.DATA_CANCELAMENTO IS NULL",
                            "   AND E.DATA_BASE >= :inicio AND E.DATA_BASE <= :fim",
                            " ORDER BY E.DATA_BASE",
                        });
    closings.bind("empresa", codigoEmpresa).bind("inicio", dataInicial).bind("fim", dataFinal).open();
    std::vector<QDate> dates;
    while (closings.next()) dates.push_back(closings.date(0));
    if (dates.empty()) return;

    const std::vector<ResultAccount> accounts = resultAccounts(m_c, codigoEmpresa);
    std::map<QDate, std::vector<Decimal>> computed;  // a closing's amounts are also the next one's openings
    auto amountsAt = [&](const QDate& d) -> const std::vector<Decimal>& {
        auto it = computed.find(d);
        if (it == computed.end())
            it = computed.emplace(d, subtreeAmounts(accounts, ownAmountsBeforeClosing(m_c, codigoEmpresa, d))).first;
        return it->second;
    };

    Query previous(m_c, QStringList{
                            "SELECT MAX(E.DATA_BASE)",
                            "  FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E",
                            "  JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C",
                            "    ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO",
                            " WHERE C.CODIGO_EMPRESA = :empresa AND E.DATA_CANCELAMENTO IS NULL",
                            "   AND E.DATA_BASE < :data",
                        });
    Query clear(m_c, QStringList{"DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE IN (20, 21) AND DATA = :data"});
    Query insert(m_c, QStringList{
                          "INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER)",
                          "VALUES (:chave, :numero, :data, :caracter)",
                      });

    detail::inTransaction(m_c, [&] {
        for (const QDate& d : dates) {
            previous.bind("empresa", codigoEmpresa).bind("data", d);
            const QDate before = db::toDate(previous.scalar());
            const std::vector<Decimal> none(accounts.size());
            const std::vector<Decimal>& openings = before.isValid() ? amountsAt(before) : none;
            const std::vector<Decimal>& finals = amountsAt(d);
            clear.bind("data", d).exec();
            for (size_t i = 0; i < accounts.size(); ++i) {
                insert.bind("data", d).bind("caracter", accounts[i].classificacao);
                insert.bind("chave", ChaveDreFinal).bind("numero", finals[i]).exec();
                insert.bind("chave", ChaveDreInicial).bind("numero", openings[i]).exec();
            }
        }
    });
}

// --- Ledger and entries ----------------------------------------------------------

Decimal LocalRoutines::SALDO_ANTERIOR_RAZAO(qint64 contaInicial, qint64 contaFinal, const QDate& data,
                                            BranchArg filial, qint64 codigoEmpresa)
{
    // The ledger's opening balance: like SALDO_ANTERIOR, over the accounts of the
    // company numbered (CONTA) from contaInicial to contaFinal, each account by itself.
    std::optional<qint64> filialId;
    Query q(m_c, QStringList{
                     "SELECT " + centsSum("S.TOTAL_DEBITO - S.TOTAL_CREDITO") + " CENTAVOS",
                     "  FROM KORVO_FIS.SALDO_CONTA S",
                     "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
                     " WHERE C.CODIGO_EMPRESA = :empresa",
                     "   AND C.CONTA >= :contaInicial AND C.CONTA <= :contaFinal",
                     "   AND S.DATA < :data",
                     branchCondition(filial, filialId),
                 });
    q.bind("empresa", codigoEmpresa).bind("contaInicial", contaInicial).bind("contaFinal", contaFinal);
    q.bind("data", data);
    if (filialId) q.bind("filial", *filialId);
    return fromCents(q.scalar());
}

QString LocalRoutines::CONTRA_PARTIDA(qint64 idLancamento, qint64 idItem)
{
    // The accounts on the other side of the entry from the item: one account gives its
    // classification, several give "DIVERSOS", none (or an unknown item) an empty text.
    Query q(m_c, QStringList{
                     "SELECT DISTINCT C.CLASSIFICACAO",
                     "  FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL ITEM",
                     "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL O",
                     "    ON O.ID_LANCAMENTO_CONTABIL = ITEM.ID_LANCAMENTO_CONTABIL AND O.TIPO <> ITEM.TIPO",
                     "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = O.CODIGO_CONTA_CONTABIL",
                     " WHERE ITEM.ID_LANCAMENTO_CONTABIL = :lancamento AND ITEM.ID_ITEM_LANCAMENTO = :item",
                 });
    q.bind("lancamento", idLancamento).bind("item", idItem).open();
    if (!q.next()) return {};
    const QString first = q.text(0).trimmed();
    return q.next() ? QStringLiteral("DIVERSOS") : first;
}

// --- Error texts -----------------------------------------------------------------

QString LocalRoutines::MENSAGEM_ERRO(const QString& mensagem)
{
    // The engines' own texts (SQLite, PostgreSQL, and the host's ORA- codes where a
    // real host sends them) turned into what an accountant can act on. Anything not
    // recognised is shown as it came, trimmed: a raw text is better than a wrong one.
    const QString m = mensagem.trimmed();
    const auto has = [&](const char* text) { return m.contains(QLatin1String(text), Qt::CaseInsensitive); };

    // A message raised on purpose by the host's own code carries its text after the
    // code: "ORA-20001: Período fechado" shows "Período fechado".
    static const QRegularExpression application(QStringLiteral("ORA-20\\d{3}:\\s*([^\\n]*?)\\s*(?:ORA-\\d{5}|$)"),
                                                QRegularExpression::MultilineOption);
    if (const auto match = application.match(m); match.hasMatch() && !match.captured(1).isEmpty())
        return match.captured(1);

    if (has("UNIQUE constraint failed") || has("duplicate key value") || has("ORA-00001"))
        return QStringLiteral("Registro já cadastrado! Por favor, verifique.");
    if ((has("violates foreign key constraint") && has("update or delete on table")) || has("ORA-02292"))
        return QStringLiteral("Registro não pode ser excluído ou alterado: existem registros que dependem dele.");
    if (has("violates foreign key constraint") || has("ORA-02291"))
        return QStringLiteral("Registro relacionado não encontrado! Por favor, verifique.");
    if (has("FOREIGN KEY constraint failed"))
        return QStringLiteral("Operação não permitida: o registro está relacionado a outros registros ou "
                              "refere-se a um registro inexistente.");
    if (has("NOT NULL constraint failed") || has("violates not-null constraint") || has("ORA-01400")) {
        static const QRegularExpression sqliteColumn(QStringLiteral("NOT NULL constraint failed: (?:\\w+\\.)?(\\w+)"));
        static const QRegularExpression pgColumn(QStringLiteral("null value in column \"(\\w+)\""));
        auto match = sqliteColumn.match(m);
        if (!match.hasMatch()) match = pgColumn.match(m);
        return match.hasMatch()
            ? QStringLiteral("Campo obrigatório não informado: %1.").arg(match.captured(1).toUpper())
            : QStringLiteral("Campo obrigatório não informado.");
    }
    if (has("CHECK constraint failed") || has("violates check constraint") || has("ORA-02290"))
        return QStringLiteral("Valor não permitido para o campo! Por favor, verifique.");
    if (has("value too long") || has("ORA-12899"))
        return QStringLiteral("Valor maior que o tamanho permitido para o campo! Por favor, verifique.");
    if (has("database is locked") || has("could not obtain lock") || has("deadlock detected") || has("ORA-00054")
        || has("ORA-00060"))
        return QStringLiteral("Registro em uso por outro usuário. Aguarde e tente novamente.");
    if (has("server closed the connection") || has("no connection to the server") || has("connection to server")
        || has("ORA-03113") || has("ORA-03114"))
        return QStringLiteral("A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.");
    return m;
}

// --- Inconsistencies -------------------------------------------------------------

void LocalRoutines::registraInconsistencia(const Inconsistencia& inconsistencia)
{
    withSession(m_c, [&](Session& s) { s.inconsistencias.push_back(inconsistencia); });
}

void LocalRoutines::grava_inconsistencia()
{
    const std::vector<Inconsistencia> pending = withSession(m_c, [](Session& s) { return s.inconsistencias; });
    Query insert(m_c, QStringList{
                          "INSERT INTO KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO",
                          "  (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)",
                          "VALUES (:empresa, :data, :chave, :especie, :documento, :descricao)",
                      });
    detail::inTransaction(m_c, [&] {
        for (const Inconsistencia& i : pending) {
            insert.bind("empresa", i.codigoEmpresa).bind("data", i.data.isValid() ? QVariant(i.data) : QVariant());
            insert.bind("chave", i.chave).bind("especie", i.especie).bind("documento", i.documento);
            insert.bind("descricao", i.descricaoErro).exec();
        }
    });
    // Written once: a second call writes nothing until new inconsistencies come.
    withSession(m_c, [](Session& s) { s.inconsistencias.clear(); });
}

void LocalRoutines::zera_inconsistencia()
{
    withSession(m_c, [](Session& s) { s.inconsistencias.clear(); });
}

// --- Session and rights ----------------------------------------------------------

void LocalRoutines::SET_EMPRESA(qint64 codigoEmpresa)
{
    withSession(m_c, [&](Session& s) { s.empresa = codigoEmpresa; });
}

qint64 LocalRoutines::GET_EMPRESA()
{
    return withSession(m_c, [](Session& s) { return s.empresa; });
}

void LocalRoutines::setPrograma(const QString& programa)
{
    withSession(m_c, [&](Session& s) { s.programa = programa.trimmed().toUpper(); });
}

QString LocalRoutines::programa() const
{
    return withSession(m_c, [](Session& s) { return s.programa; });
}

namespace {

int withdrawnRight(db::Connection& c, const QString& programa, const char* column)
{
    // KORVO.DIREITO_PROGRAMA holds the rights withdrawn from the session's user, one
    // row per program (names compared without regard to case); a program without a row
    // keeps every right.
    Query q(c, QStringList{
                   QStringLiteral("SELECT %1 FROM KORVO.DIREITO_PROGRAMA WHERE UPPER(PROGRAMA) = :programa")
                       .arg(QLatin1String(column)),
               });
    q.bind("programa", programa);
    return q.scalar().toLongLong() == 1 ? 1 : 0;
}

} // namespace

void setWithdrawnRights(db::Connection& c, const QString& programa, const WithdrawnRights& rights)
{
    const QString p = programa.trimmed().toUpper();
    detail::inTransaction(c, [&] {
        Query del(c, QStringList{"DELETE FROM KORVO.DIREITO_PROGRAMA WHERE UPPER(PROGRAMA) = :programa"});
        del.bind("programa", p);
        del.exec();
        if (!rights.insert && !rights.update && !rights.remove) return;
        Query ins(c, QStringList{"INSERT INTO KORVO.DIREITO_PROGRAMA (PROGRAMA, NO_INSERT, NO_UPDATE, NO_DELETE)",
                                 "VALUES (:programa, :i, :u, :d)"});
        ins.bind("programa", p);
        ins.bind("i", rights.insert ? 1 : 0);
        ins.bind("u", rights.update ? 1 : 0);
        ins.bind("d", rights.remove ? 1 : 0);
        ins.exec();
    });
}

WithdrawnRights withdrawnRights(db::Connection& c, const QString& programa)
{
    const QString p = programa.trimmed().toUpper();
    return {withdrawnRight(c, p, "NO_INSERT") == 1, withdrawnRight(c, p, "NO_UPDATE") == 1,
            withdrawnRight(c, p, "NO_DELETE") == 1};
}

int LocalRoutines::get_NO_INSERT() { return withdrawnRight(m_c, programa(), "NO_INSERT"); }
int LocalRoutines::get_NO_UPDATE() { return withdrawnRight(m_c, programa(), "NO_UPDATE"); }
int LocalRoutines::get_NO_DELETE() { return withdrawnRight(m_c, programa(), "NO_DELETE"); }

int LocalRoutines::PERMISSAO_EMPRESA(qint64 codigoEmpresa)
{
    // Only the companies the host's permission module lists for the session's user;
    // an empty list grants nothing.
    Query q(m_c, QStringList{"SELECT COUNT(*) FROM KORVO.EMPRESAS_PERMITIDAS WHERE CODIGO_EMPRESA = :empresa"});
    q.bind("empresa", codigoEmpresa);
    return q.scalar().toLongLong() > 0 ? 1 : 0;
}

} // namespace hostdb
