#pragma once
// Page "Auditores Independentes" of the closing detail screen: the grid of the closing's
// independent auditors (written to the ECD's J935 when the company is of large size).
// The grid holds the edits until the closing's save, which checks them before the
// transaction and writes them inside it (closing::Auditors); after the save the grid
// shows the stored rows. Editable only on an open closing that the user may change.
#include "closing/auditors.h"

#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace closing {

class TF_ApuracaoContabilDetalhe;

class AuditorsPage : public QWidget {
    Q_OBJECT
public:
    explicit AuditorsPage(TF_ApuracaoContabilDetalhe* tela);

    QTableWidget* grdAuditores;  // CPF/CNPJ, Nome, Registro CVM, Início, Fim
    QToolButton* btnAdicionaAuditor;
    QToolButton* btnExcluiAuditor;

    // Reads the stored auditors of the closing on the screen (none for a new closing).
    void FormShow();
    void AtivaDesativaCampos(bool aberta);
    // The grid's rows as auditors, and whether they differ from what was read.
    std::vector<Auditor> auditores() const;
    bool alterado() const { return auditores() != m_lidos; }
    // Before the closing's save: refuses a date that is not one, then what
    // Auditors::check refuses (throws Recusa).
    void verifica() const;
    // Inside the closing's save: writes the grid's rows for the closing.
    void grava(qint64 apuracao) const;

private:
    void mostra(const std::vector<Auditor>& lista);

    TF_ApuracaoContabilDetalhe* m_tela;
    std::vector<Auditor> m_lidos;
    std::vector<qint64> m_ids;  // stored key per grid row, 0 for a new row
};

} // namespace closing
