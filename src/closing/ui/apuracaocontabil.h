#pragma once
// TF_ApuracaoContabil: the register of a company's accounting closings. The user picks
// one of the companies the session may see (head offices and affiliated branches; other
// branches are never listed) and the grid lists that company's closings; new, alter and
// delete go through the one detail screen TF_ApuracaoContabilDetalhe, which edits the
// list's current row in MainTable.
//
// The closing's rules (closing::ClosingRules) run in MainTable's hooks, whichever screen
// posts the row: after insert the defaults and the copy from the company's latest
// closing, before post the save's checks (a refusal shows its message with the caption
// "Apuração Contábil" and the focus on its editor, then aborts silently), before delete
// the guard of a closed closing and the delete of the closing's dependent rows, inside
// the delete's transaction.
//
// The filter and the printed listing are hidden; "&Localizar" (Ctrl+L) acts as the
// locate button; the bottom button "Exportar" writes the grid to a spreadsheet.
#include "closing/closingrules.h"

#include "framework/dbchoice.h"
#include "framework/entrygrid5.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <memory>

namespace hostdb {
class Routines;
}

namespace closing {

class TF_ApuracaoContabilDetalhe;

// One company of the selector.
struct EmpresaLista {
    qint64 codigo = 0;
    QString texto;  // "(01) RAZAO SOCIAL"
    QString cgc;    // formatted CNPJ or CPF
};

class TCF_ApuracaoContabil : public framework::TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TCF_ApuracaoContabil(QWidget* parent = nullptr);

    QLabel* LabelEmpresa;
    QComboBox* DBLookupComboBox1;  // the company; its key in the item data
    framework::TDBGrid* DBGrid1;
    QToolButton* B_Exportar;
    QAction* Localizar1;
    framework::TsiLang* siLang_F_ApuracaoContabil;
};

class TF_ApuracaoContabil : public TCF_ApuracaoContabil {
    Q_OBJECT
public:
    explicit TF_ApuracaoContabil(QWidget* parent = nullptr);
    ~TF_ApuracaoContabil() override;

    // State read by the detail screen.
    QString MASK_CPF;
    QString MASK_CNPJ;
    qint64 v_ultima_apuracao = 0;
    TF_ApuracaoContabilDetalhe* F_ApuracaoContabilDetalhe = nullptr;

    ClosingRules& regras() { return *m_rules; }
    hostdb::Routines& rotinas() { return *m_routines; }

    // The company chosen in the selector (0 when none) and its row.
    qint64 empresaSelecionada() const;
    EmpresaLista empresaAtual() const;
    void selecionaEmpresa(qint64 codigo);
    const QList<EmpresaLista>& empresas() const { return m_empresas; }

    void FormCreate() override;
    void FormShow() override;
    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_LocalizaClick() override;
    virtual void DBGrid1DblClick();
    virtual void DBLookupComboBox1Change();
    virtual void B_ExportarClick();
    void MainTableAfterInsert() override;
    void MainTableBeforePost() override;
    void MainTableBeforeDelete() override;
    void Ativa_Desativa_Botoes() override;

private:
    void carregaEmpresas();
    qint64 empresaPadrao();
    void mostraRecusa(const Recusa& r);

    hostdb::Routines* m_routines = nullptr;  // the host's routines on the list's connection
    std::unique_ptr<ClosingRules> m_rules;
    QList<EmpresaLista> m_empresas;
};

} // namespace closing
