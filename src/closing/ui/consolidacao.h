#pragma once
// The page "Consolidação" of the closing detail screen and its two dialogs: the switch
// ESCRITURACAO_CONSOLIDADA, the companies consolidated into the closing
// (TF_ApuracaoContabilEmpresaConsolidada) and the consolidated chart, whose account
// dialog (TF_ApuracaoContabilPlanoContasConsolidado) keeps an account's mapping to the
// other companies' accounts and its eliminated values. The rules and every write are
// ConsolidationRules'; one user action is one transaction.
//
// Rights: the buttons that write are enabled only while the closing is open and the
// user may change it; a dialog opened on a closed closing shows its rows read-only.
//
// Errors: a refused value or save shows its message with the error icon and leaves the
// dialog on the row; database errors go to the error dialog.
#include "closing/consolidationrules.h"
#include "framework/detailgrid5.h"
#include "framework/form5.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;

namespace framework {
class TDBCheckBox;
}

namespace closing {

class TF_ApuracaoContabilDetalhe;

// "Detalhes da Empresa Consolidada": one consolidated company of the closing.
class TF_ApuracaoContabilEmpresaConsolidada : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_ApuracaoContabilEmpresaConsolidada(QWidget* parent, ConsolidationRules& rules);

    QLineEdit* edCodigo;
    QToolButton* btnPesquisaEmpresa;  // "Pesquisar Cliente", F3
    QLineEdit* edRazaoSocial;
    QLineEdit* edCnpj;
    QLineEdit* edDataInicial;
    QLineEdit* edDataFinal;
    QLineEdit* edParticipacao;
    QLineEdit* edConsolidacao;
    QToolButton* B_Grava;

    // A new company of the closing (the defaults), or a stored one; shown modally.
    // True when the row was saved.
    bool NovoRegistro(const ApuracaoConsolidada& apuracao);
    bool AlteraRegistro(const ApuracaoConsolidada& apuracao, const EmpresaConsolidada& empresa, bool somenteLeitura);
    const EmpresaConsolidada& empresa() const { return m_empresa; }

    void FormShow() override;
    bool FormKeyPress(QKeyEvent* event) override;
    bool FormClose() override;
    virtual void btnPesquisaEmpresaClick();
    virtual void edCodigoExit();
    virtual void B_GravaClick();

private:
    bool mostra();
    void carrega();
    bool leCampos();

    ConsolidationRules& m_rules;
    ApuracaoConsolidada m_apuracao;
    EmpresaConsolidada m_empresa;
    bool m_inserindo = false;
    bool m_somenteLeitura = false;
    bool m_gravou = false;
    QString m_codigoVerificado;
};

// "Detalhes - Plano de Contas Consolidado": the mapping and eliminated values of one
// account of the closing's company.
class TF_ApuracaoContabilPlanoContasConsolidado : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_ApuracaoContabilPlanoContasConsolidado(QWidget* parent, ConsolidationRules& rules);

    QLabel* lblCodigo;
    QLabel* lblClassificacao;
    QLabel* lblDescricao;
    // "Mapeamento de Contas".
    QTableWidget* grdMapeamento;
    QToolButton* btnInsereMapeamento;
    QToolButton* btnAlteraMapeamento;
    QToolButton* btnExcluiMapeamento;
    QWidget* pnlMapeamento;  // the row being edited
    QLineEdit* edMapEmpresa;
    QToolButton* btnPesqMapEmpresa;
    QLineEdit* edMapConta;
    QToolButton* btnPesqMapConta;
    QToolButton* btnGravaMapeamento;
    // "Valores Eliminados".
    QTableWidget* grdValores;
    QToolButton* btnInsereValor;
    QToolButton* btnAlteraValor;
    QToolButton* btnExcluiValor;
    QWidget* pnlValor;
    QLineEdit* edElimEmpresa;
    QToolButton* btnPesqElimEmpresa;
    QLineEdit* edElimContra;
    QToolButton* btnPesqElimContra;
    QLineEdit* edElimValor;
    QComboBox* cbElimTipo;
    QToolButton* btnGravaValor;

    // Shown modally for the account; somenteLeitura on a closed closing.
    void mostra(const ApuracaoConsolidada& apuracao, const LinhaPlanoConsolidado& conta, bool somenteLeitura);

    bool FormKeyPress(QKeyEvent* event) override;
    bool FormClose() override;
    virtual void btnInsereMapeamentoClick();
    virtual void btnAlteraMapeamentoClick();
    virtual void btnExcluiMapeamentoClick();
    virtual bool gravaMapeamento();
    virtual void btnInsereValorClick();
    virtual void btnAlteraValorClick();
    virtual void btnExcluiValorClick();
    virtual bool gravaValor();

    bool editandoMapeamento() const { return m_mapEditando; }
    bool editandoValor() const { return m_valorEditando; }

private:
    void abreMapeamento();
    void abreValores();
    void ativaBotoes();
    QVariant pesquisa(const QString& sql);

    ConsolidationRules& m_rules;
    ApuracaoConsolidada m_apuracao;
    LinhaPlanoConsolidado m_conta;
    bool m_somenteLeitura = false;
    std::vector<Mapeamento> m_mapeamentos;
    std::vector<ValorEliminado> m_valores;
    bool m_mapEditando = false;
    Mapeamento m_mapAtual;
    bool m_valorEditando = false;
    ValorEliminado m_valorAtual;
};

// The page itself, put among the inner pages of "Parâmetros".
class ConsolidationPage : public QWidget {
    Q_OBJECT
public:
    explicit ConsolidationPage(TF_ApuracaoContabilDetalhe* tela);
    ~ConsolidationPage() override;

    framework::TDBCheckBox* ckEscrituracaoConsolidada;  // "Possui Escrituração Consolidada"
    // Each grid's pop-up menu ("Adiciona1", "Modifica1", "Exclui1") presses its buttons.
    QTableWidget* grdEmpresas;                          // DS_EmpresaConsolidada
    QToolButton* btnAdicionaEmpresa;
    QToolButton* btnModificaEmpresa;
    QToolButton* btnExcluiEmpresa;
    QTableWidget* grdPlanoContas;                       // DS_PlanoContasConsolidado
    QToolButton* btnPlanoContas;
    QGroupBox* gbCnpjConsolidados;                      // the header group of branch CNPJs
    QLabel* lblCnpjMatriz;
    QPlainTextEdit* mmFiliais;
    TF_ApuracaoContabilEmpresaConsolidada* F_EmpresaConsolidada;
    TF_ApuracaoContabilPlanoContasConsolidado* F_PlanoContasConsolidado;

    ConsolidationRules& regras() { return *m_rules; }
    // Rows shown (for the chart's colouring and the tests).
    const std::vector<EmpresaConsolidada>& empresas() const { return m_empresas; }
    const std::vector<LinhaPlanoConsolidado>& plano() const { return m_plano; }

    // The screen's steps this page follows.
    void FormShow();
    void AtivaDesativaCampos(bool aberta);
    void MontaCnpjConsolidados();
    virtual void ckEscrituracaoConsolidadaClick();
    virtual void PaginaEntrou();
    // Part of the first save of a new closing, inside its transaction: a closing that
    // inherited the switch from the company's latest closing, itself consolidated, takes
    // that closing's companies and mapping, whichever page the user saved it from.
    void herdaNaGravacao();
    virtual void btnAdicionaEmpresaClick();
    virtual void btnModificaEmpresaClick();
    virtual void btnExcluiEmpresaClick();
    virtual void btnPlanoContasClick();

private:
    ApuracaoConsolidada apuracao() const;
    bool consolidada() const;
    void abre();
    void fecha();
    void regraPlano();
    void ativaBotoes(bool ligados);

    TF_ApuracaoContabilDetalhe* m_tela;
    std::unique_ptr<ConsolidationRules> m_rules;
    std::vector<EmpresaConsolidada> m_empresas;
    std::vector<LinhaPlanoConsolidado> m_plano;
    bool m_aberta = false;    // the datasets are open
    bool m_editavel = false;  // the closing is open and the user may change it
};

} // namespace closing
