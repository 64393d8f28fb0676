#pragma once
// The host database's stored routines, as one interface.
//
// The plug-in asks the host database small questions (balances, levels, layout
// versions, error texts, rights) and has it run a few procedures (the periods of the
// tax books, copies between periods, consolidation data). `Routines` is that set of
// routines, named as the host names them; `LocalRoutines` is our own implementation,
// written in C++ over the connection with portable SQL, so that the system runs on a
// database that has no stored code at all. A real host's routines can stand behind
// the same interface instead.
//
// Branch argument of the balance routines: the branch's ID_FILIAL + 1, or 1 for the
// head office (balance rows with an empty ID_FILIAL); an empty argument takes every
// row of the account.
//
// Amounts are exact (db::Decimal). Balances are debit positive: TOTAL_DEBITO minus
// TOTAL_CREDITO of KORVO_FIS.SALDO_CONTA, two places, no rounding beyond the columns'.
//
// Transactions: the procedures (period, delete, copy, consolidation) run inside the
// caller's transaction when one is open, and otherwise in one transaction of their
// own; they never commit a caller's transaction.
//
// Errors: database failures throw db::DatabaseError with the engine's message;
// arguments a procedure cannot work with (unknown closing, unknown period code) throw
// korvo::Error with a Portuguese message.
#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace hostdb {

// ID_FILIAL + 1 of a branch, 1 for the head office; std::nullopt for every branch.
using BranchArg = std::optional<qint64>;

// Scratch-list keys written by SALDO_CONTA_DRE.
inline constexpr int ChaveDreFinal = 20;     // amount of each result account at a closing
inline constexpr int ChaveDreInicial = 21;   // the same account's amount at the closing before

// One accounting inconsistency found by the host while an operation failed.
struct Inconsistencia {
    qint64 codigoEmpresa = 0;
    QDate data;
    QString chave;
    QString especie;
    QString documento;
    QString descricaoErro;
};

class Routines {
public:
    virtual ~Routines() = default;

    // --- KORVO_FIS.PKG_CONTA_CONTABIL ---------------------------------------------
    // Balance of the account itself (not its sub-accounts) before the date.
    virtual db::Decimal SALDO_ANTERIOR(qint64 conta, const QDate& data, BranchArg filial) = 0;
    // Balance of the account itself at the end of the date.
    virtual db::Decimal SALDO_ATUAL(qint64 conta, const QDate& data, BranchArg filial) = 0;
    // 1 when some account names this one as its parent (SEQUENCIAL_PAI), else 0.
    virtual int POSSUI_FILHOS(qint64 conta) = 0;
    // Level of a classification: its number of dot-separated parts, 1 at the top.
    virtual int NIVEL(const QString& classificacao) = 0;
    // ID_PLANO_CONTAS_REFERENCIAL the account maps to at the date, or none.
    virtual std::optional<qint64> PLANO_CONTABIL_REFERENCIAL(qint64 conta, const QDate& data) = 0;
    // Writes, under scratch keys 20 and 21, the amounts of the company's result accounts
    // at each year-end closing dated from dataInicial to dataFinal (see LocalRoutines).
    virtual void SALDO_CONTA_DRE(const QDate& dataInicial, const QDate& dataFinal, qint64 codigoEmpresa) = 0;

    // --- KORVO_FIS.PKG_RAZAO_CONTABIL ---------------------------------------------
    // Ledger balance before the date of the company's accounts whose number (CONTA)
    // lies from contaInicial to contaFinal, in the branch given.
    virtual db::Decimal SALDO_ANTERIOR_RAZAO(qint64 contaInicial, qint64 contaFinal, const QDate& data,
                                             BranchArg filial, qint64 codigoEmpresa) = 0;

    // --- KORVO_FIS.PKG_LANCAMENTO_CONTABIL ----------------------------------------
    // Counterpart text of an entry item: the classification of the one account on the
    // other side of the entry, "DIVERSOS" when there are several, empty when none.
    virtual QString CONTRA_PARTIDA(qint64 idLancamento, qint64 idItem) = 0;

    // --- KORVO_FIS.PKG_APURACAO_CONTABIL ------------------------------------------
    // ECD layout version for a book starting on the date: "1.00" ... "9.00".
    virtual QString BuscaVersaoECD(const QDate& dataInicial) = 0;
    // ECF layout version for a book starting on the date: "0001" ... "0012"; empty for a
    // period that has no ECF layout (before 2014, or after the last published layout).
    virtual QString BuscaVersaoECF(const QDate& dataInicial, int situacaoEspecial) = 0;

    // Book rows of every period of a closing (p_tipo 0 annual, 1 quarterly), one per
    // line of the book's catalogue; periods that already have rows are left alone.
    virtual void InserePeriodosLalur(qint64 idApuracao, int tipo, const QDate& dataApuracao) = 0;
    virtual void InserePeriodosLacs(qint64 idApuracao, int tipo, const QDate& dataApuracao) = 0;
    virtual void INSERE_PERIODOS_L210(qint64 idApuracao, int tipo, const QDate& dataApuracao) = 0;
    // Removes a book's rows of the closing, with their detail rows.
    virtual void apagaperiodoslalur(qint64 idApuracao, const QDate& dataApuracao) = 0;
    virtual void apagaperiodoslacs(qint64 idApuracao, const QDate& dataApuracao) = 0;
    virtual void APAGA_PERIODOS_L210(qint64 idApuracao, const QDate& dataApuracao) = 0;
    // Copies one period ("A" the whole closing, "T1" to "T4" the quarters) of a closing's
    // book to a period of the same or of another closing.
    virtual void COPIAPERIODOLALUR(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                   const QString& periodoDestino) = 0;
    virtual void COPIAPERIODOLACS(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                  const QString& periodoDestino) = 0;
    virtual void Copia_Periodos_L210(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                                     const QString& periodoDestino) = 0;
    // Prepares the consolidation rows of a closing (its own company, account mapping).
    virtual void geraempresaconsolidada(qint64 idApuracao, qint64 codigoEmpresa, const QDate& dataInicial,
                                        const QDate& dataFinal) = 0;
    // Carries the consolidation data of a previous closing over to a new closing.
    virtual void geranovoregistro(qint64 idApuracaoAnterior, qint64 idNovaApuracao, const QDate& dataInicial,
                                  const QDate& dataFinal) = 0;

    // --- KORVO.PKG_ERRO -----------------------------------------------------------
    // The text to show a user for a raw error message of the database.
    virtual QString MENSAGEM_ERRO(const QString& mensagem) = 0;

    // --- KORVO_FIS.PKG_INCONSISTENCIA_CONTABIL ------------------------------------
    // Writes the inconsistencies collected in this session into
    // KORVO_FIS.INCONSISTENCIA_CONTABILIZACAO.
    virtual void grava_inconsistencia() = 0;
    // Forgets the inconsistencies collected in this session.
    virtual void zera_inconsistencia() = 0;

    // --- KORVO.PKG_KORVO and the session ------------------------------------------
    virtual void SET_NLS_PARAMETERS() = 0;
    virtual void SET_EMPRESA(qint64 codigoEmpresa) = 0;
    virtual qint64 GET_EMPRESA() = 0;
    // 1 when the current user lacks that right in the current program, else 0.
    virtual int get_NO_INSERT() = 0;
    virtual int get_NO_UPDATE() = 0;
    virtual int get_NO_DELETE() = 0;
    // 1 when the current user may see the company, else 0.
    virtual int PERMISSAO_EMPRESA(qint64 codigoEmpresa) = 0;

    // The same session routines under the plug-in's own names.
    void setEmpresa(qint64 codigoEmpresa) { SET_EMPRESA(codigoEmpresa); }
    qint64 getEmpresa() { return GET_EMPRESA(); }
    bool getNoInsert() { return get_NO_INSERT() == 1; }
    bool getNoUpdate() { return get_NO_UPDATE() == 1; }
    bool getNoDelete() { return get_NO_DELETE() == 1; }

    // --- Text functions (KORVO, KORVO_FIS) ----------------------------------------
    virtual QString SO_NUMERO(const QString& texto) = 0;
    virtual QString FORMATA_CNPJ(const QString& texto) = 0;
    virtual QString FORMATA_CPF(const QString& texto) = 0;
    virtual std::optional<db::Decimal> SAFE_TO_NUMBER(const QString& texto) = 0;
};

// The same text functions without a database, for code that formats values it read.
QString soNumero(const QString& texto);
QString formataCnpj(const QString& texto);
QString formataCpf(const QString& texto);
std::optional<db::Decimal> safeToNumber(const QString& texto);
int nivel(const QString& classificacao);
// Layout versions by start date (see routines.cpp for the calendar).
QString versaoEcd(const QDate& dataInicial);
QString versaoEcf(const QDate& dataInicial, int situacaoEspecial);
// The calendar years that have an ECF layout, first and last.
struct EcfYears { int first; int last; };
EcfYears anosEcf();

// Our own implementation over a connection. Session state (current company, current
// program, inconsistencies collected) belongs to the connection: every LocalRoutines
// on the same connection sees the same state, as a database session would.
class LocalRoutines final : public Routines {
public:
    explicit LocalRoutines(db::Connection& connection);

    db::Connection& connection() const { return m_c; }

    db::Decimal SALDO_ANTERIOR(qint64 conta, const QDate& data, BranchArg filial) override;
    db::Decimal SALDO_ATUAL(qint64 conta, const QDate& data, BranchArg filial) override;
    int POSSUI_FILHOS(qint64 conta) override;
    int NIVEL(const QString& classificacao) override { return nivel(classificacao); }
    std::optional<qint64> PLANO_CONTABIL_REFERENCIAL(qint64 conta, const QDate& data) override;
    void SALDO_CONTA_DRE(const QDate& dataInicial, const QDate& dataFinal, qint64 codigoEmpresa) override;

    db::Decimal SALDO_ANTERIOR_RAZAO(qint64 contaInicial, qint64 contaFinal, const QDate& data, BranchArg filial,
                                     qint64 codigoEmpresa) override;
    QString CONTRA_PARTIDA(qint64 idLancamento, qint64 idItem) override;

    QString BuscaVersaoECD(const QDate& dataInicial) override { return versaoEcd(dataInicial); }
    QString BuscaVersaoECF(const QDate& dataInicial, int situacaoEspecial) override
    {
        return versaoEcf(dataInicial, situacaoEspecial);
    }

    void InserePeriodosLalur(qint64 idApuracao, int tipo, const QDate& dataApuracao) override;
    void InserePeriodosLacs(qint64 idApuracao, int tipo, const QDate& dataApuracao) override;
    void INSERE_PERIODOS_L210(qint64 idApuracao, int tipo, const QDate& dataApuracao) override;
    void apagaperiodoslalur(qint64 idApuracao, const QDate& dataApuracao) override;
    void apagaperiodoslacs(qint64 idApuracao, const QDate& dataApuracao) override;
    void APAGA_PERIODOS_L210(qint64 idApuracao, const QDate& dataApuracao) override;
    void COPIAPERIODOLALUR(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                           const QString& periodoDestino) override;
    void COPIAPERIODOLACS(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                          const QString& periodoDestino) override;
    void Copia_Periodos_L210(qint64 idOrigem, const QString& periodoOrigem, qint64 idDestino,
                             const QString& periodoDestino) override;
    void geraempresaconsolidada(qint64 idApuracao, qint64 codigoEmpresa, const QDate& dataInicial,
                                const QDate& dataFinal) override;
    void geranovoregistro(qint64 idApuracaoAnterior, qint64 idNovaApuracao, const QDate& dataInicial,
                          const QDate& dataFinal) override;

    QString MENSAGEM_ERRO(const QString& mensagem) override;

    void grava_inconsistencia() override;
    void zera_inconsistencia() override;
    // What the host's accounting integration does while an operation fails: collects
    // an inconsistency for the next grava_inconsistencia.
    void registraInconsistencia(const Inconsistencia& inconsistencia);

    void SET_NLS_PARAMETERS() override {}  // dates and numbers are bound, never parsed from text
    void SET_EMPRESA(qint64 codigoEmpresa) override;
    qint64 GET_EMPRESA() override;
    int get_NO_INSERT() override;
    int get_NO_UPDATE() override;
    int get_NO_DELETE() override;
    int PERMISSAO_EMPRESA(qint64 codigoEmpresa) override;
    // The program whose rights get_NO_* answer for (the host sets it before it opens a
    // screen of the plug-in).
    void setPrograma(const QString& programa);
    QString programa() const;

    QString SO_NUMERO(const QString& texto) override { return soNumero(texto); }
    QString FORMATA_CNPJ(const QString& texto) override { return formataCnpj(texto); }
    QString FORMATA_CPF(const QString& texto) override { return formataCpf(texto); }
    std::optional<db::Decimal> SAFE_TO_NUMBER(const QString& texto) override { return safeToNumber(texto); }

private:
    db::Connection& m_c;
};

// The rights the host withdraws from the database's user for one of its programs, as
// its permission module keeps them (KORVO.DIREITO_PROGRAMA). Withdrawing none gives every
// right back (the program's row goes). Written in one transaction of its own, or in the
// caller's.
struct WithdrawnRights {
    bool insert = false;
    bool update = false;
    bool remove = false;
};
void setWithdrawnRights(db::Connection& c, const QString& programa, const WithdrawnRights& rights);
WithdrawnRights withdrawnRights(db::Connection& c, const QString& programa);

} // namespace hostdb
