#pragma once
// TF_ProcessarContabilizacaoInconsistencia: the list of accounting inconsistencies the
// host collected when an operation of its online accounting integration failed (an
// error carrying "CTB_ONLINE"), with its printed report. The error dialog's
// inconsistency flow creates it, shows it when the list has rows and frees it.
#include "framework/dbgrid.h"
#include "framework/form5.h"
#include "framework/report.h"

class QLabel;

namespace host {

class TF_ProcessarContabilizacaoInconsistencia : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);

    framework::TQuery* Q_Inconsistencia;
    framework::TDataSource* DS_Inconsistencia;
    framework::TcxGridDBTableView* cxGrid1DBTableView1;
    QLabel* Rodape_Total;  // footer of the first column: the number of rows
    QToolButton* B_Imprime;
    framework::Report* Relatorio;
    framework::ReportItem* QRLabelEmpresa;
    framework::ReportItem* QRLabelPeriodo;

    // The company and period lines of the printed report, filled at creation.
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate() override;
    virtual void B_ImprimeClick();

private:
    void criaRelatorio();
    void atualizaRodape();
};

// The error dialog's flow for an error of the online accounting integration: the host
// writes the inconsistencies, the list shows them when there are any, and in every case
// (also when showing failed) the list is emptied for the next time.
void ProcessaInconsistenciasContabeis(QWidget* owner = nullptr);

} // namespace host
