#pragma once
// TF_ApuracaoContabilDetalhe: the screen on which a closing is entered, kept, closed
// and reopened. It edits the current row of the list's MainTable (its editors are bound
// to the list's DS_MainTable) and saves it with the framework's Grava, in one
// transaction; work a save must carry out with the row (the tax-book deletions of a
// periodicity switch, the verification term) waits in that transaction (OnCommit).
//
// Pages: "Parâmetros" holds the inner pages "Gerais", "Consolidação", "Lançamentos
// Extemporâneos", "Questionário" and "IRPJ e CSLL" in that order, then "Fechamento".
// Each page is built by its own function; a page another part of the system provides is
// put in its place with adicionaPagina(), so the order holds whichever is added first.
// The ECD and ECF groups of "Fechamento" generate the closing's SPED files and export
// the stored ones again (fechamentogeracao.cpp): the generator is chosen by the layout
// version of the period; the stamps of a generation are saved only with its stored
// file, in one transaction.
//
// Rights: a new closing is written with the insert right, a stored one with the change
// right; without the right every action that writes is disabled (editors, Fechar/Reabrir,
// the term's buttons, the periodicity choice) and the save is refused.
//
// Errors: refusals of the closing button and failures of its save go to the error
// dialog; the closing stamps in the row are then as they were before the click.
#include "closing/closingrules.h"
#include "closing/generation.h"
#include "closing/storedfile.h"

#include "ecd/ui/closinglink.h"
#include "ecf/worker.h"
#include "framework/dbchoice.h"
#include "framework/detailgrid5.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

namespace closing {

class TF_ApuracaoContabil;
class ConsolidationPage;
class ExtemporaneousPage;
class AuditorsPage;

// A CPF/CNPJ editor: digits only while typing, shown with the CPF or CNPJ mask once
// left; the field holds the digits.
class TDBDocumentoEdit : public framework::TDBEdit {
    Q_OBJECT
public:
    explicit TDBDocumentoEdit(QWidget* parent = nullptr);
    QString MASK_CPF;
    QString MASK_CNPJ;
    // The mask's pattern ("999.999.999-99;0;_") filled with the digits.
    static QString mascara(const QString& mask, const QString& digitos);

protected:
    void refresh() override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The inner pages of "Parâmetros", in their order.
enum class PaginaParametros { Gerais, Consolidacao, LancamentosExtemporaneos, Questionario, IrpjCsll, Auditores };

class TF_ApuracaoContabilDetalhe : public framework::TF_DetailGrid5,
                                   public ecd::ClosingScreenLink,
                                   public ecf::ClosingScreen {
    Q_OBJECT
public:
    TF_ApuracaoContabilDetalhe(TF_ApuracaoContabil* lista, framework::TDataSource* dataSource);
    ~TF_ApuracaoContabilDetalhe() override;

    TF_ApuracaoContabil* lista() const { return m_lista; }
    // The closing's data source (the list's DS_MainTable), for the editors of the pages.
    framework::TDataSource* dataSourcePrincipal() const { return m_ds; }
    ClosingRules& regras() const;

    // Header.
    framework::TDBEdit* DBEditApuracao;
    QLabel* LabelEmpresaNome;
    framework::TDBEdit* cxDBDateEdit1;  // DATA_INICIAL
    framework::TDBEdit* cxDBDateEdit2;  // DATA_FINAL, never focused
    framework::TDBEdit* DBEditDataCriacao;
    framework::TDBEdit* DBEditUsuario;
    QTabWidget* PageControl1;   // "Parâmetros", "Fechamento"
    QTabWidget* PageControl2;   // the inner pages of "Parâmetros"
    QWidget* tsParametros;
    QWidget* tsFechamento;
    QWidget* tsGerais;
    QWidget* tsQuestionario;
    ConsolidationPage* tsConsolidacao;
    ExtemporaneousPage* tsLancamentosExtemporaneos;
    AuditorsPage* tsAuditores;

    // Page "Gerais".
    framework::TDBRadioGroup* rgFormaApuracao;  // ECF_FORMA_APURACAO
    QRadioButton* rbContadorResp;               // "Responsável Legal" of the counter
    QRadioButton* rbProcuradorResp;             // of the attorney
    framework::TDBCheckBox* ckMudancaPlano;     // INDICADOR_MUDANCA_PLANO_CONTAS

    // Page "Fechamento".
    framework::TDBEdit* DBEditDataFechamento;
    framework::TDBEdit* DBEditUsuarioFechamento;
    QToolButton* btnFechar;
    QLabel* lblVersaoEcd;
    QLabel* lblVersaoEcf;
    framework::TDBRadioGroup* rgFinalidadeEcd;  // ECD_FINALIDADE_ESCRITURACAO
    QWidget* pnlSubstituicao;
    framework::TDBEdit* edNomeArquivoRtf;
    QToolButton* btnAnexarTermo;
    QToolButton* btnRemoverTermo;
    framework::TDBRadioGroup* rgFinalidadeEcf;  // ECF_RETIFICADORA
    framework::TDBEdit* edNumReciboEcf;         // ECF_NUM_REC
    QLineEdit* edCaminhoEcd;
    QLineEdit* edCaminhoEcf;
    QToolButton* btnCaminhoEcd;
    QToolButton* btnCaminhoEcf;
    framework::TDBMemo* mmJustificativa;        // ECF_JUSTITICATIVA_DIFERENCA
    QHBoxLayout* botoesEcd;  // the ECD generation buttons
    QHBoxLayout* botoesEcf;  // the ECF generation buttons
    QToolButton* btnGerarEcd;
    QToolButton* btnExportarEcd;
    QToolButton* btnGerarEcf;
    QToolButton* btnExportarEcf;
    QWidget* F_Mensagem;     // the notice shown while a file is generated
    QLabel* lblMensagem;

    // Screen state.
    QString NewDataInicial;
    QString OldDataInicial;
    bool apFechada = false;

    // Editors by the column they edit (for the focus of a refusal and for tests).
    QWidget* editorDe(const QString& coluna) const { return m_editores.value(coluna); }

    // A page provided elsewhere, put in its place among the inner pages.
    void adicionaPagina(PaginaParametros pagina, QWidget* widget, const QString& titulo);
    QWidget* pagina(PaginaParametros pagina) const { return m_paginas.value(int(pagina)); }

    // Writing actions of any page carry this property (true): AtivaDesativaCampos
    // enables them only on an open closing that the user may change.
    static constexpr const char* kAcaoGrava = "korvoAcaoGrava";
    // The user may write the closing shown: insert a new one, change a stored one.
    bool podeAlterar() const;

    // Operations.
    bool ApuracaoFechada(qint64 idApuracao) const;
    // The page "IRPJ e CSLL" (when present) shows only for the real-profit forms.
    void AtivaAbaIrpjCsll();
    void AtivaDesativaCampos();
    void AtivaCamposSCP();
    void AtivaDataSituacaoEspecial();
    void AtivaTipoEscrituracao();
    void gerenciaCriterioReceita();
    void MostraBeneficiosPJHab(bool mostra);
    // The CSLL question for a start year (threshold: see ClosingRules::perguntaCsll).
    void montaPerguntaCsll(int ano, int limite, bool reinicia);
    // Stores the file at the ECD (ECF) path edit into the closing.
    void GravaArquivoECD();
    void GravaArquivoECD(const QString& file) override;
    void GravaArquivoECF() override;
    void mostraMensagem(bool ativa, const QString& tipoArquivo) override;
    void informacao(const QString& titulo, const QString& texto) override;
    // The outcome of checking a generated ECF: a window with the summary, the list of
    // problems and their export, closed by the user.
    void mostraValidacao(const sped::validate::Report& report) override;

    // Saves the row (Grava) with `junto` run in the save's transaction, after the row is
    // written: the closing and the rows that belong with it are stored together or not at
    // all. Throws what Grava throws.
    void gravaCom(std::function<void()> junto);

    // Steps.
    void FormCreate() override;
    void FormShow() override;
    bool FormClose() override;
    virtual void btnFecharClick();
    virtual void btnAnexarTermoClick();
    virtual void btnRemoverTermoClick();
    virtual void btnGerarEcdClick();
    virtual void btnExportarEcdClick();
    virtual void btnGerarEcfClick();
    virtual void btnExportarEcfClick();
    virtual void DataInicialExit();
    virtual void DocumentoExit(TDBDocumentoEdit* editor);
    virtual void PageControl2Changing(int index);
    // The periodicity hook: the validation of ECF_FORMA_APURACAO while the screen is open.
    virtual void ValidaOuApagaApuracao(db::Field& field);

    // The books whose rows the next save deletes (a periodicity switch accepted).
    const QList<Livro>& livrosAApagar() const { return m_livrosAApagar; }

private:
    QWidget* criaCabecalho();
    QWidget* criaPaginaGerais();
    QWidget* criaPaginaQuestionario();
    QWidget* criaPaginaFechamento();
    QWidget* criaBlocoAssinante(const QString& prefixo, const QString& colunaQualif, const QString& titulo,
                                QRadioButton** responsavel, bool termo);
    void criaMensagem();
    void criaBotoesGeracao();
    void escolheCaminho(QLineEdit* caminho, const QString& nomeProposto);
    void guardaGeracaoNaTela(Sped sped, const QString& path);
    void exporta(Sped sped, QLineEdit* caminho, QToolButton* botao);
    void gravaAntesDeGerar();
    void abreConsultas();
    void mostraVersoes();
    void regraCrc(const QString& prefixo);
    void aplicaMascaras();
    void executaNaGravacao(bool excluiu);
    framework::TDBEdit* edit(QWidget* parent, const QString& coluna, int largura = 0);
    framework::TDBLookupComboBox* lookup(QWidget* parent, const QString& coluna);
    framework::TDBRadioGroup* simNao(QWidget* parent, const QString& coluna, const QString& titulo = {});

    TF_ApuracaoContabil* m_lista;
    framework::TDataSource* m_ds;
    QMap<QString, QWidget*> m_editores;
    QMap<int, QWidget*> m_paginas;
    QMap<int, QString> m_titulos;
    QList<Livro> m_livrosAApagar;
    std::function<void()> m_naGravacao;  // extra work of the next save's transaction
    framework::TDBRadioGroup* m_rgCsll = nullptr;
    QLabel* m_lblCsll = nullptr;
    QList<QWidget*> m_beneficios;
    bool m_mudandoPagina = false;
    bool m_gerando = false;  // a generation is running (the notice lets events through)
};

} // namespace closing
