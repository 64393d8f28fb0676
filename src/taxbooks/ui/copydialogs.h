#pragma once
// The copies of parametrization of the page "IRPJ e CSLL": TF_Copiar_Parametrizacao_M300
// ("Copiar parametrização do M300 e Registros Filhos"), TF_Copiar_Parametrizacao_M350
// ("... do M350 ...") and TF_Copiar_Parametrizacao_L210 ("Copiar parametrização do
// L210"). The source is a period of the closing being edited; the destination a period
// of an open closing of the same company, typed or chosen by its id. The checks, the
// copy and the destination's totals are the engine's (taxbooks/copy.h): one copy is one
// unit of work. The dialog stays open for further copies.
#include "taxbooks/books.h"
#include "taxbooks/copy.h"

#include "framework/form5.h"
#include "framework/prompter.h"

#include <QLineEdit>
#include <QToolButton>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;

namespace hostdb {
class Routines;
}

namespace taxbooks::ui {

class TF_Copiar_Parametrizacao_M300 : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    // source: the closing being edited; trimestre: the quarter page shown on it.
    TF_Copiar_Parametrizacao_M300(QWidget* parent, db::Connection& connection, hostdb::Routines& routines,
                                  const Closing& source, int trimestre, Book book = Book::Lalur);

    QToolButton* B_Copiar;
    QGroupBox* GBX_Origem;
    QLabel* LBLApuracao;
    QLineEdit* EDT_Apuracao;
    QLabel* LBLDataApuracao;
    QLabel* LBL_Periodo;
    QComboBox* CMB_Periodo;
    QGroupBox* GBX_Destino;
    QLabel* LBLApuracaoDestino;
    QLineEdit* EDT_ApuracaoDestino;
    QToolButton* B_ApuracaoDestino;
    QLabel* LBLDescApuracaoDestino;
    QLabel* LBLPeriodoDestino;
    QComboBox* CMB_PeriodoDestino;

    void FormShow() override;
    virtual void B_ApuracaoDestinoClick();
    virtual void EDT_ApuracaoDestinoExit();
    virtual void B_CopiarClick();
    void PreencheOrigem();
    // The destination of the typed id; with the rebuild flag its period list too.
    // Refusals are shown and end the action silently.
    CopyDestination CarregaDestino(const QString& texto, bool reconstroi);

private:
    // Shows the refusal, puts the focus on the field and ends the action silently.
    [[noreturn]] void recusa(const QString& mensagem, framework::Icon icone, QWidget* foco);

    db::Connection& m_c;
    ParametrizationCopy m_copia;
    Closing m_origem;
    int m_trimestre = 0;
    // The destination id the period list was built for, and the text last checked.
    QString m_listaDe;
    QString m_verificado;
};

class TF_Copiar_Parametrizacao_M350 : public TF_Copiar_Parametrizacao_M300 {
    Q_OBJECT
public:
    TF_Copiar_Parametrizacao_M350(QWidget* parent, db::Connection& connection, hostdb::Routines& routines,
                                  const Closing& source, int trimestre);
};

class TF_Copiar_Parametrizacao_L210 : public TF_Copiar_Parametrizacao_M300 {
    Q_OBJECT
public:
    TF_Copiar_Parametrizacao_L210(QWidget* parent, db::Connection& connection, hostdb::Routines& routines,
                                  const Closing& source, int trimestre);
};

} // namespace taxbooks::ui
