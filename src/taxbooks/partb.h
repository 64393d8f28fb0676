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
// Official part B code (KORVO_FIS.APURACAO_LALUR_TABELA_RFB): a code is offered and
// accepted only while in force on the closing's last day (DATA_INICIO_VIGENCIA on or
// before it, DATA_FIM_VIGENCIA empty or on or after it), whether chosen in the search or
// typed; a code that is not in force leaves the account without a code, so the save
// check asks for one.
//
// Opening balance: an account created within the closing's period has no balance to
// bring from earlier periods; its SALDO_INICIAL is 0 whenever the dialog shows it and
// whenever it is saved.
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

struct RfbCode {
    qint64 id = 0;
    QString codigo;     // CODIGO_TABELA_RFB
    QString descricao;
    QString tributo;    // "I", "C" or "A"
};

// The official code in force on the date with that code text (trimmed; the text is a
// bound value); none when there is none.
std::optional<RfbCode> rfbCodeInForce(db::Connection& c, const QString& codigo, const QDate& on);
// The official code of a key, whatever its validity.
std::optional<RfbCode> rfbCode(db::Connection& c, qint64 id);
// The search of the official codes in force on the date, sorted by code: "Código",
// "Descricão" (first 100 characters), "Tributo" ("IRPJ", "CSLL", "Ambos").
QString sqlPesquisaCodigosRfb(const QDate& on);

// True when the creation date lies within the closing's period (both days included):
// the account's opening balance is then 0 and not editable.
bool openingBalanceIsZero(const QDate& inicio, const QDate& fim, const QVariant& dataCriacao);
// The explanation beside "Tipo" for "C" and "D"; empty for anything else.
QString tipoExplanation(const QString& tipo);

} // namespace taxbooks
