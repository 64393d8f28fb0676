#pragma once
// The rules of a closing's consolidation data and extemporaneous entries: which
// companies and accounts may be consolidated, mapped or eliminated, what the
// consolidated chart shows (MAPEAMENTO, SITUACAO, eliminated sums), the branch CNPJs of
// the header, and the writes of the page "Consolidação", its two dialogs and the page
// "Lançamentos Extemporâneos". The screens drive this class; the tests reach the same
// rules without a window.
//
// Companies: a company is offered and accepted (as consolidated, mapped or participating
// company) only when it is a head company (not a non-affiliated branch of another
// company) and the session's user may see it (KORVO.EMPRESAS_PERMITIDAS).
//
// Transactions: every write runs inside the caller's transaction when one is open,
// otherwise in one of its own, so one user action is all or nothing. Nothing here
// commits a caller's transaction. Every write first finds the stored closing open in its
// transaction: a closing another user closed meanwhile refuses it (korvo::Error).
//
// Errors: a refused value or save throws Recusa (closingrules.h) with the user's message
// and the column whose editor takes the focus; database failures throw db::DatabaseError.
#include "closing/closingrules.h"
#include "db/decimal.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace closing {

// Messages of the consolidation checks, as the user reads them.
namespace consolidacao {
extern const QString kEmpresaNaoMatriz;
extern const QString kPeriodoForaDaApuracao;
extern const QString kContaNaoEncontrada;
extern const QString kContaSintetica;
extern const QString kMapeamentoSemConta;
extern const QString kMapeamentoEmpresaPropria;
extern const QString kDataInicialPesquisa;
extern const QString kDataFinalMenorQueInicial;
extern const QString kDataFinalPesquisa;
extern const QString kPesquisaSemDatas;
extern const QString kConfirmaExclusaoLancamento;
} // namespace consolidacao

// The closing the consolidation belongs to.
struct ApuracaoConsolidada {
    qint64 id = 0;
    qint64 empresa = 0;
    QDate inicio;
    QDate fim;
};

struct EmpresaEncontrada {
    qint64 codigo = 0;
    QString razaoSocial;
    QString cgc;  // formatted
};

struct ContaEncontrada {
    qint64 chave = 0;  // CODIGO_CONTA_CONTABIL
    qint64 conta = 0;  // the account's number (CONTA)
    QString descricao;
    QString classificacao;
};

// A row of KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (id 0: not stored yet).
struct EmpresaConsolidada {
    qint64 id = 0;
    qint64 codigoEmpresa = 0;
    QDate inicio;
    QDate fim;
    std::optional<db::Decimal> participacao;
    std::optional<db::Decimal> percentual;
    QString razaoSocial;  // shown only
    QString cgc;          // shown only
};

// A mapping row of KORVO_FIS.ECD_CONTA_CONSOLIDADA; the automatic row (the account
// mapped onto itself for the closing's company) has id 0 and automatico set.
struct Mapeamento {
    qint64 id = 0;
    qint64 codigoEmpresa = 0;
    qint64 contaConsolidada = 0;  // key of the mapped account
    qint64 numeroConta = 0;       // its CONTA, shown
    QString razaoSocial;          // shown
    bool automatico = false;
    QString origem() const;       // "Automático" or "Manual"
};

// A row of KORVO_FIS.ECD_VALOR_ELIMINADO.
struct ValorEliminado {
    qint64 id = 0;
    qint64 empresaParticipante = 0;
    qint64 contraPartida = 0;  // key of the counterpart account
    std::optional<db::Decimal> valor;
    QString tipo;              // "D" or "C"
    QString razaoSocial;       // shown
    qint64 numeroContraPartida = 0;  // shown
    QString descricaoContraPartida;  // shown
};

// A row of the consolidated chart: one active account of the closing's company.
struct LinhaPlanoConsolidado {
    qint64 codigoEmpresa = 0;
    qint64 chave = 0;
    qint64 conta = 0;
    QString descricao;
    QString classificacao;
    QString descricaoConta;  // indented by level
    std::optional<int> mapeamento;  // empty for an account with children
    db::Decimal eliminadoC;
    db::Decimal eliminadoD;
    int qtdeEmpresasConsolidadas = 0;
    int possuiFilhos = 0;
    QString situacao;  // "I" (incomplete) or "C"
};

// A row of the extemporaneous entries of a closing.
struct LancamentoExtemporaneo {
    qint64 id = 0;
    qint64 idLancamento = 0;
    QDate data;
    qint64 origem = 0;
    QVariant sequencial;
    QVariant codigoHistorico;
    QString descricaoHistorico;
    QString documento;
    QString complemento;
    db::Decimal valor;
    QString motivo;  // first 500 characters
};

struct ItemLancamento {
    QString tipo;
    QVariant filial;
    QVariant objetoCusto;
    qint64 conta = 0;
    QString descricao;
    QString origemAnalitica;
    QVariant codigoAnalitico;
    db::Decimal valor;
};

// An entry the search offers.
struct LancamentoCandidato {
    qint64 id = 0;
    QDate data;
    QString documento;
    QString complemento;
    db::Decimal valor;
};

class ConsolidationRules {
public:
    ConsolidationRules(db::Connection& connection, hostdb::Routines& routines);

    db::Connection& connection() const { return m_c; }

    // --- host routines ------------------------------------------------------------
    // Prepares the closing's consolidation rows (its own company, first mappings).
    void preparaConsolidacao(const ApuracaoConsolidada& apuracao);
    // The stored closing has consolidated bookkeeping (ESCRITURACAO_CONSOLIDADA = 1).
    bool consolidada(qint64 idApuracao) const;
    // Carries the previous closing's companies and mappings over to a new closing.
    void carregaDaAnterior(qint64 idAnterior, const ApuracaoConsolidada& nova);

    // --- companies ----------------------------------------------------------------
    // A head company the user may see, with its formatted CNPJ; empty otherwise.
    std::optional<EmpresaEncontrada> empresaMatriz(qint64 codigo) const;
    // The same, throwing Recusa(kEmpresaNaoMatriz, coluna) for a refused code (0 or
    // empty included).
    EmpresaEncontrada exigeEmpresaMatriz(qint64 codigo, const QString& coluna) const;
    // The head companies the user may see (the search's rows), other than excluida.
    std::vector<EmpresaEncontrada> empresasMatriz(qint64 excluida = 0) const;

    std::vector<EmpresaConsolidada> empresasConsolidadas(qint64 idApuracao) const;
    // Checks and writes a consolidated company (insert when id is 0: the key is set).
    void gravaEmpresa(const ApuracaoConsolidada& apuracao, EmpresaConsolidada& empresa);
    // What removing the company takes with it: empty when nothing, else the question.
    QString perguntaExclusaoEmpresa(qint64 idApuracao, const EmpresaConsolidada& empresa) const;
    // Removes the company with its mappings and the eliminated values it takes part in.
    void excluiEmpresa(qint64 idApuracao, const EmpresaConsolidada& empresa);

    // --- chart ----------------------------------------------------------------------
    std::vector<LinhaPlanoConsolidado> planoConsolidado(const ApuracaoConsolidada& apuracao) const;
    // An active account without children of the company, by its number; throws Recusa
    // with kContaNaoEncontrada or kContaSintetica.
    ContaEncontrada contaAnalitica(qint64 empresa, qint64 numero, const QString& coluna) const;
    // The active accounts of the company (the search's rows), by classification.
    std::vector<ContaEncontrada> contasAtivas(qint64 empresa) const;

    // The account's mappings ordered by company, with the automatic row of the account
    // itself among them.
    std::vector<Mapeamento> mapeamentos(const ApuracaoConsolidada& apuracao, qint64 conta) const;
    void gravaMapeamento(const ApuracaoConsolidada& apuracao, qint64 conta, Mapeamento& m);
    void excluiMapeamento(const Mapeamento& m);

    std::vector<ValorEliminado> valoresEliminados(qint64 idApuracao, qint64 conta) const;
    void gravaValorEliminado(const ApuracaoConsolidada& apuracao, qint64 conta, ValorEliminado& v);
    void excluiValorEliminado(const ValorEliminado& v);

    // --- header ---------------------------------------------------------------------
    // The distinct CNPJs (CPFs) of the company's branches, formatted, ordered by CGC.
    QStringList cnpjsFiliais(qint64 empresa) const;

    // --- extemporaneous entries ---------------------------------------------------------
    std::vector<LancamentoExtemporaneo> lancamentosExtemporaneos(qint64 idApuracao) const;
    std::vector<ItemLancamento> itensLancamento(qint64 idLancamento) const;
    // Checks of the search dates (empty: accepted).
    static QString validaDataInicialPesquisa(const QDate& inicio, const QDate& inicioApuracao);
    static QString validaDataFinalPesquisa(const QDate& inicio, const QDate& fim, const QDate& inicioApuracao);
    // The company's entries between the dates that no closing declares extemporaneous.
    std::vector<LancamentoCandidato> candidatos(qint64 empresa, const QDate& de, const QDate& ate) const;
    // Declares an entry extemporaneous for the closing; returns the new row's key.
    qint64 declaraExtemporaneo(const ApuracaoConsolidada& apuracao, qint64 idLancamento, const QString& motivo);
    void excluiExtemporaneo(qint64 idLancamentoExtemporaneo);

    // --- statements of the search dialog (values are numbers and dates, never typed text)
    static QString sqlPesquisaEmpresas(qint64 excluida);
    static QString sqlPesquisaContas(qint64 empresa);
    static QString sqlPesquisaLancamentos(qint64 empresa, const QDate& de, const QDate& ate);

private:
    // Runs a write in one transaction (the caller's, when one is open) after checking, in
    // it, that the stored closing is open (exigeApuracaoAberta).
    template <class Work>
    void emTransacao(qint64 idApuracao, Work&& work);
    // The closing a row of a consolidation or extemporaneous table belongs to; 0 when the
    // row is gone.
    qint64 apuracaoDaLinha(const QString& tabela, const QString& chave, qint64 valor) const;
    static void exigePeriodo(const ApuracaoConsolidada& apuracao, const EmpresaConsolidada& e);

    db::Connection& m_c;
    hostdb::Routines& m_routines;
};

} // namespace closing
