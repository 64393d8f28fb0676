#pragma once
// The detail dialogs of an adjustment line of the page "IRPJ e CSLL":
// TF_Lalur_DemonstracaoLucro_Detalhes ("Detalhes Demonstração do Lucro Real", an M300
// line) and TF_Lacs_DemonstracaoLucro_Detalhes ("Detalhes Demonstração da Base de
// Cálculo da CSLL", an M350 line). They show the line's code and description, edit its
// history and value, and keep the links behind the value: amounts in part B accounts
// (M305 / M355, through the part B link dialogs), accounting accounts (M310 / M360) and,
// under the current account, the entries behind its movement (M312 / M362).
//
// A line with links takes its value from them ("Valor" cannot be typed); each change of
// a link is one transaction with the line's value and the totals of its period
// (taxbooks/linedetails.h). "Gravar" writes the history (and a typed value) with the
// totals. Without the right to change, or on a closed closing, the page does not open
// the dialog.
#include "taxbooks/books.h"
#include "taxbooks/linedetails.h"

#include "framework/form5.h"

#include <QLineEdit>
#include <QToolButton>

class QGroupBox;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace taxbooks::ui {

class TF_Lalur_DemonstracaoLucro_Detalhes : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_Lalur_DemonstracaoLucro_Detalhes(QWidget* parent, db::Connection& connection, Book book = Book::Lalur);

    QToolButton* B_Grava;
    QLineEdit* edCodigo;
    QLineEdit* edDescricao;
    QPlainTextEdit* edHistorico;
    QLineEdit* edValor;
    QTabWidget* PageControl1;  // "M305 - Parte B", "M310 - Contas Contábeis"
    QWidget* tsParteB;
    QWidget* tsContas;
    QTableWidget* GridParteB;
    QToolButton* B_NovoParteB;
    QToolButton* B_AlteraParteB;
    QToolButton* B_ExcluiParteB;
    QTableWidget* GridContas;
    QToolButton* B_NovaConta;
    QToolButton* B_ExcluiConta;
    QGroupBox* GBX_Lancamentos;  // "M312 - Número de Lançamentos"
    QTableWidget* GridLancamentos;
    QToolButton* B_ExcluiLancamento;
    QLineEdit* edTotalLancamentos;
    QLineEdit* edTipoTotalLancamentos;

    // The quarter page (0 to 3) of the closing screen the line was chosen on.
    int M_Trimestre = 0;

    // Shows the line modally; true when "Gravar" wrote it.
    bool AlteraRegistro(qint64 lineId, int trimestre);

    void FormShow() override;
    // Closing with a typed value or history not yet written asks, as the closing
    // screen does, whether to write it (Yes), drop it (No) or stay (Cancel).
    bool FormClose() override;
    virtual void B_GravaClick();
    virtual void B_NovoParteBClick();
    virtual void B_AlteraParteBClick();
    virtual void B_ExcluiParteBClick();
    virtual void B_NovaContaClick();
    virtual void B_ExcluiContaClick();
    virtual void B_ExcluiLancamentoClick();
    void AtualizaTela();

protected:
    Book m_book;

private:
    // Writes the typed value (a line without links) and history.
    void grava();
    // The value or the history differs from the stored line.
    bool alterado();
    void abreContas();
    void abreParteB();
    void abreLancamentos();
    void ajustaAltura();
    bool confirmaExclusao();
    qint64 atual(QTableWidget* grid) const;

    db::Connection& m_c;
    LineDetails m_details;
    qint64 m_linha = 0;
    bool m_gravou = false;
    std::vector<PartBLink> m_parteB;
};

class TF_Lacs_DemonstracaoLucro_Detalhes : public TF_Lalur_DemonstracaoLucro_Detalhes {
    Q_OBJECT
public:
    TF_Lacs_DemonstracaoLucro_Detalhes(QWidget* parent, db::Connection& connection);
};

} // namespace taxbooks::ui
