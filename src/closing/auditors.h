#pragma once
// The independent auditors of a closing (KORVO_FIS.APURACAO_CONTABIL_AUDITOR): the
// rows the closing detail screen edits in its grid and the ECD writes to J935 for a
// company of large size. The screen keeps the edited list and hands it over in the
// closing's save; this class checks it and writes it inside that save's transaction.
//
// Transactions: nothing here commits; the writes run inside the caller's transaction.
//
// Errors: a refused list throws closing::Recusa (the message and the grid column to
// focus); database failures throw db::DatabaseError.
#include "db/connection.h"

#include <QDate>
#include <QString>
#include <vector>

namespace closing {

struct Auditor {
    qint64 id = 0;          // 0: not stored yet
    QString cpfCnpj;        // digits, as the user typed them (masks are removed on save)
    QString nome;
    QString registroCvm;
    QDate inicio;
    QDate fim;

    bool operator==(const Auditor&) const = default;
};

class Auditors {
public:
    explicit Auditors(db::Connection& c) : m_c(c) {}

    // The stored auditors of a closing, by name.
    std::vector<Auditor> read(qint64 closing) const;
    // Refuses a list the ECD could not carry: a row without name, a CPF or CNPJ that
    // is not valid, an individual auditor (CPF) without the CVM registration, an
    // engagement ending before it starts, the same CPF/CNPJ twice. Throws Recusa whose
    // column is one of the grid's column names (CPF_CNPJ, NOME, REGISTRO_CVM,
    // DATA_INICIO, DATA_FIM) and whose message names the row.
    static void check(const std::vector<Auditor>& list);
    // Makes the stored auditors of the closing the list: rows whose id is no longer
    // listed are deleted, listed stored rows updated, new rows inserted. Checks first.
    void save(qint64 closing, const std::vector<Auditor>& list) const;

private:
    db::Connection& m_c;
};

} // namespace closing
