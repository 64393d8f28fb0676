#pragma once
// The page "Lançamentos Extemporâneos" of the closing detail screen: the entries of
// earlier periods that the closing declares extemporaneous, each with its reason
// (TF_MotivoLancamentoExtemporaneo), found by a search between two dates before the
// closing's start. Insert and delete are written at once, each in one transaction, and
// only while the closing is open for a user who may change it.
#include "closing/consolidationrules.h"
#include "framework/form5.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <memory>

namespace closing {

class TF_ApuracaoContabilDetalhe;

// "Motivo Lançamento Extemporaneo": the reason of one declaration.
class TF_MotivoLancamentoExtemporaneo : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_MotivoLancamentoExtemporaneo(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QToolButton* B_Confirmar;  // "&Confirmar": closes with OK
    QToolButton* B_Cancelar;   // "&Cancelar": closes with Cancel
};

class ExtemporaneousPage : public QWidget {
    Q_OBJECT
public:
    explicit ExtemporaneousPage(TF_ApuracaoContabilDetalhe* tela);
    ~ExtemporaneousPage() override;

    QLineEdit* edDataInicial;  // "Data Inicial" of the search
    QLineEdit* edDataFinal;    // "Data Final" of the search
    QTableWidget* grdLancamentos;
    QTableWidget* grdItens;
    QToolButton* btnInsere;
    QToolButton* btnExclui;

    const std::vector<LancamentoExtemporaneo>& lancamentos() const { return m_lancamentos; }

    void FormShow();
    void AtivaDesativaCampos(bool aberta);
    virtual void edDataInicialExit();
    virtual void edDataFinalExit();
    virtual void btnInsereClick();
    virtual void btnExcluiClick();

private:
    ApuracaoConsolidada apuracao() const;
    void abre();
    void abreItens();

    TF_ApuracaoContabilDetalhe* m_tela;
    std::unique_ptr<ConsolidationRules> m_rules;
    std::vector<LancamentoExtemporaneo> m_lancamentos;
    bool m_aberta = false;
    QString m_inicioVerificado;
    QString m_fimVerificado;
};

} // namespace closing
