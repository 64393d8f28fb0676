#pragma once
// The part B accounts of a closing (page "M010" of the LALUR and of the LACS, register
// M010 of the ECF): defaults of a new account, the checks before it is saved, and the
// refusal to delete an account that part A lines still link to.
//
// An account belongs to one book by TIPO_TRIBUTO ("I" LALUR, "C" LACS); its code
// (CODIGO_CONTA, trimmed) is unique within the closing and book.
//
// Checks before a save, in this order, each with the message the user sees and the
// field that takes the focus: the code, the description, the creation date, the
// standard part B code, the opening balance and the type must be filled; then no
// other account of the closing and book may have the same code.
//
// Errors: savePartBAccount and deletePartBAccount throw korvo::Error with the refusal's
// message (or a closed closing's); db::DatabaseError from the statements.
#include "db/connection.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace taxbooks {

// A part B account as KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB stores it; a null
// QVariant is an empty column.
struct PartBAccount {
    QVariant id;            // ID_LALUR_CONTAS_PARTEB
    QVariant closingId;     // ID_APURACAO_CONTABIL
    QVariant codigoConta;   // CODIGO_CONTA
    QVariant descricao;     // DESCRICAO
    QVariant dataCriacao;   // DATA_CRIACAO
    QVariant tabelaRfb;     // ID_APURACAO_LALUR_TABELA_RFB
    QVariant dataLimite;    // DATA_LIMITE
    QVariant saldoInicial;  // SALDO_INICIAL
    QVariant tipo;          // TIPO ("C" or "D")
    QVariant cnpj;          // CNPJ
    QVariant tipoTributo;   // TIPO_TRIBUTO ("I" or "C")
};

struct Refusal {
    QString message;
    QString field;  // the column whose editor takes the focus
};

// A new account of the closing: its key from KORVO_FIS.SQ_APURACAO_LALUR_CONTAS, opening
// balance 0, type "C", created and limited today, in the book given ("I", "C", or
// empty when neither book page is shown).
PartBAccount newPartBAccount(db::Connection& c, qint64 closingId, const QString& tipoTributo, const QDate& today);

std::optional<Refusal> checkPartBAccount(db::Connection& c, const PartBAccount& account);
// A link of a LALUR or LACS line to the account refuses its delete; the message names
// the first such line.
std::optional<Refusal> checkPartBDelete(db::Connection& c, qint64 id);

// Inserts (when no row has its key) or updates the account after the checks.
void savePartBAccount(db::Connection& c, const PartBAccount& account);
void deletePartBAccount(db::Connection& c, qint64 id);

// The account as stored, none when there is no row with that key.
std::optional<PartBAccount> readPartBAccount(db::Connection& c, qint64 id);

} // namespace taxbooks
