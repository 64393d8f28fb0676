#pragma once
// The part B dialogs of the page "IRPJ e CSLL":
// - TF_Lalur_IdentificacaoConta_Detalhes, "Detalhes Identificação da Conta na parte B do
//   e-Lalur e do e-Lacs": one part B account of the closing (register M010), for both
//   books;
// - TF_Detalhes_ParteB ("Detalhes Parte B - LALUR") and TF_Detalhes_ParteB_Lacs
//   ("Detalhes Parte B - LACS"): one amount of an adjustment line in a part B account
//   (M305 / M355), with the account's opening balance, its other amounts in the line's
//   period and what is left available.
//
// The rules are the engine's (taxbooks/partb.h, taxbooks/linedetails.h); a save is one
// transaction. Refusals of the account's save show a warning and put the focus on the
// field; the link's checks go to the error dialog and leave the dialog open on the typed
// data. A search that the user cancels changes nothing; its database errors go to the
// error dialog.
#include "taxbooks/books.h"
#include "taxbooks/linedetails.h"
#include "taxbooks/partb.h"

#include "framework/form5.h"

#include <QLineEdit>
#include <QToolButton>
#include <optional>

class QComboBox;
class QLabel;

namespace db {
class Connection;
}

namespace taxbooks::ui {

class TF_Lalur_IdentificacaoConta_Detalhes : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_Lalur_IdentificacaoConta_Detalhes(QWidget* parent, db::Connection& connection);

    QToolButton* B_Grava;
    QLineEdit* edCodigoConta;     // "Código Conta no e-Lalur"
    QLineEdit* edDescricao;
    QLineEdit* edDataCriacao;     // dd/mm/aaaa
    QLineEdit* edCodigoRfb;       // "Código Padrão da parte B"
    QToolButton* B_PesquisaRfb;
    QLabel* lblDescricaoRfb;
    QLineEdit* edDataLimite;
    QComboBox* cbTipoTributo;     // always disabled
    QLineEdit* edSaldoInicial;
    QComboBox* cbTipo;            // "C", "D"
    QLabel* lblTipo;              // the explanation of the type
    QLineEdit* edCnpj;

    // A new account of the closing in the book ("I" or "C"), or a stored one; shown
    // modally. True when the account was saved.
    bool NovoRegistro(const Closing& closing, const QString& tipoTributo);
    bool AlteraRegistro(const Closing& closing, const PartBAccount& account);
    const PartBAccount& conta() const { return m_conta; }

    void FormShow() override;
    virtual void DataCriacaoExit();
    virtual void CodigoRfbExit();
    virtual void B_PesquisaRfbClick();
    virtual void B_GravaClick();
    void ConfiguraLabelTipo();
    // Checks the typed official code; false (after the message) when it is not in force.
    bool ValidaCodigoParteB();

private:
    bool mostra();
    void leCampos();
    void regraSaldoInicial();

    db::Connection& m_c;
    Closing m_closing;
    PartBAccount m_conta;
    bool m_gravou = false;
    QString m_codigoVerificado;
};

class TF_Detalhes_ParteB : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    TF_Detalhes_ParteB(QWidget* parent, db::Connection& connection, Book book = Book::Lalur);

    QToolButton* B_Grava;
    QLineEdit* edCodigoConta;  // "Código Padrão da Parte B"
    QToolButton* B_Pesquisa;
    QLabel* lblDescricao;
    QLineEdit* edSaldoInicial;
    QLineEdit* edTipoSaldoInicial;
    QLineEdit* edLancamentos;  // "Lançamentos Já Realizados"
    QLineEdit* edTipoLancamentos;
    QLineEdit* edSaldoDisponivel;
    QLabel* lblTipoDisponivel;
    QLineEdit* edValor;        // "Valor do Lançamento na Parte B"
    QComboBox* cbTipo;         // "C", "D"

    // A new link of the line, or a stored one; shown modally. True when it was saved.
    bool NovoRegistro(qint64 lineId);
    bool AlteraRegistro(const PartBLink& link);
    const PartBLink& lancamento() const { return m_link; }

    void FormShow() override;
    virtual void CodigoContaExit();
    virtual void B_PesquisaClick();
    virtual void B_GravaClick();
    void AtualizaSaldos();

private:
    bool mostra();

    db::Connection& m_c;
    LineDetails m_details;
    PartBLink m_link;
    bool m_novo = false;
    bool m_gravou = false;
    QString m_codigoVerificado;
    QString m_rotuloConta;  // the caption of the account's code
};

class TF_Detalhes_ParteB_Lacs : public TF_Detalhes_ParteB {
    Q_OBJECT
public:
    TF_Detalhes_ParteB_Lacs(QWidget* parent, db::Connection& connection);
};

} // namespace taxbooks::ui
