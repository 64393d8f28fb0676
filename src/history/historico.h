#pragma once
// The register of standard history texts: the short descriptions accounting entries
// carry, each with a numeric code and optionally linked to the text used when such an
// entry is reversed. History texts are global: they belong to no company.
//
// TF_Historico lists KORVO_FIS.HISTORICO (with the reversal text joined) and inherits
// the filter, the title-click ordering and the printed listing of TF_EntryGrid5;
// TF_HistoricoDetalhe edits the list's current row (its editors are bound to the list's
// DS_MainTable) and saves it through the list's statements in one transaction.
//
// Rules kept here rather than in the editors:
// - a new row takes its key from KORVO_FIS.SQ_HISTORICO and the code one above the
//   highest in the table, type "A", single-sided entries not allowed, the ECD flag off;
//   a missing sequence fails with the sequence's message and no row is started;
// - the display columns ("Descrição Tipo", "Descrição Partida") follow the saved values,
//   so the list shows what a reload would show;
// - a text cannot be its own reversal: the save is refused with IDS_16 and the code,
//   nothing is written and the row stays in edit state.
//
// Errors of the steps go to the error dialog through the framework; refusals after a
// message are silent aborts.
#include "framework/dbcontrols.h"
#include "framework/detailgrid5.h"
#include "framework/entrygrid5.h"

#include <QLabel>
#include <QToolButton>

namespace history {

class TF_Historico;

// The detail screen's layout: caption, size and controls.
class TCF_HistoricoDetalhe : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    TCF_HistoricoDetalhe(QWidget* parent, framework::TDataSource* dataSource);

    QLabel* LabelCodigo;
    framework::TDBEdit* DBEdit20;
    QLabel* LabelDescricao;
    framework::TDBEdit* DBEdit1;
    QLabel* LabelEstorno;
    framework::TDBEdit* DBEdit2;
    QToolButton* SpeedButton8;
    framework::TDBText* DBText7;
    framework::TDBCheckBox* ckbEnviaNumeroLancECD;
    framework::TsiLang* siLang_F_HistoricoDetalhe;
};

class TF_HistoricoDetalhe : public TCF_HistoricoDetalhe {
    Q_OBJECT
public:
    TF_HistoricoDetalhe(QWidget* parent, framework::TDataSource* dataSource);

    void FormShow() override;
    // Search for the reversal text (the text itself is not offered).
    virtual void SpeedButton8Click();
    // The reversal code typed or chosen: its description and its key, or both null.
    virtual void DBEdit2Exit(QObject* sender);
};

// The list screen's layout: caption, grid.
class TCF_Historico : public framework::TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TCF_Historico(QWidget* parent = nullptr);

    framework::TDBGrid* DBGrid1;
    framework::TsiLang* siLang_F_Historico;
};

class TF_Historico : public TCF_Historico {
    Q_OBJECT
public:
    explicit TF_Historico(QWidget* parent = nullptr);
    ~TF_Historico() override;

    TF_HistoricoDetalhe* F_HistoricoDetalhe = nullptr;

    void FormCreate() override;
    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_PrintClick() override;
    virtual void DBGrid1DblClick();
    void MainTableAfterInsert() override;
    void MainTableBeforePost() override;
    void MainTableAfterPost() override;
};

// The main statement of the list (fixed part, then empty lines for the filter and the
// ordering) and the update statements.
QStringList sqlPrincipal();
QStringList sqlInsere();
QStringList sqlAltera();
QStringList sqlExclui();
// The statement the reversal search runs for a text with the given code.
QString sqlPesquisaEstorno(qint64 codigo);

// Display texts of a row's type and single-sided flag, as the main statement gives them.
QString descricaoTipo(const QString& tipo);
QString descricaoPartida(const QVariant& permitePartidaSimples);

} // namespace history
