#pragma once
// Part A of the LALUR (M300) and of the LACS (M350): the value of an account in a
// period, the entries attached to a line's account row (M312/M362), the value of a
// line from its detail, and the edit of a line with the recalculation of its period.
//
// Signed movement of an account: the items selected as hostdb::accountItemsFromWhere
// says, debit positive, credit negative; Valor is its absolute value, Sigla "C" when
// it is negative, else "D" (no item: 0 and "D").
//
// Value of a line from its detail: sign +1 for the roles "A" (addition) and "L"
// (profit), otherwise -1 (an empty LACS role reads "E"); each account row counts its
// VALOR, negated for a credit ("C"), negated again unless the account is a result
// account (GRUPO_CONTAS 4, compared as a number whatever the column holds); each part
// B row counts its VALOR, negated for a credit; the line's VALOR is the sign times the
// sum. A line without any detail row keeps its VALOR, and the operation returns 0.
//
// Transactions: each operation runs in the caller's transaction when one is open,
// otherwise in one of its own; a line edit writes the line and recalculates its period
// in that one transaction.
//
// Rounding: none; amounts are exact decimals (two places as stored).
// Errors: korvo::Error for an unknown line or account row, a closed closing, or a
// line that is not editable; db::DatabaseError from the statements.
#include "books.h"

#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace taxbooks {

struct SignedMovement {
    db::Decimal Valor;
    QString Sigla;  // "C" or "D"
};

// One LALUR or LACS line as its dialog shows it.
struct BookLine {
    qint64 id = 0;
    qint64 closingId = 0;
    Period period;
    QString codigo;
    QString descricao;  // the first 200 characters
    QString kind;       // TIPO of the catalogue: "R", "E", "CA", "CNA"
    QString role;       // TIPO_LANCAMENTO; "E" for an empty LACS role
    std::optional<db::Decimal> valor;
    QString historico;
};

class PartA {
public:
    explicit PartA(db::Connection& connection);

    SignedMovement ValorMovimentadoPorContaContabilPeriodo(qint64 ACodEmpresa, qint64 AConta,
                                                          const QDate& ADataInicial, const QDate& ADataFinal);
    // Attaches every entry of the account's items in the period to the account row,
    // once, leaving the entries it already has; returns the number attached.
    int InsereLancamentosM312(qint64 ACodEmpresa, qint64 AConta, const QDate& ADataInicial, const QDate& ADataFinal,
                              qint64 AIdApuracaoLalurContas);
    int InsereLancamentosM362(qint64 ACodEmpresa, qint64 AConta, const QDate& ADataInicial, const QDate& ADataFinal,
                              qint64 AIdApuracaoLacsContas);
    db::Decimal AtualizaValorM300(qint64 AidApuracaoLalur);
    db::Decimal AtualizaValorM350(qint64 AidApuracaoLacs);

    BookLine line(Book book, qint64 lineId);

    // The edit of a line (the edit-line action of an M300 or M350 grid): VALOR and
    // HISTORICO are written and, when VALOR changed, the line's period is recalculated,
    // all in one transaction. Only an editable line ("E") of an open closing is
    // changed. Returns true when the period was recalculated.
    bool AlteraLinhaM300(qint64 idApuracaoLalur, const std::optional<db::Decimal>& valor, const QString& historico);
    bool AlteraLinhaM350(qint64 idApuracaoLacs, const std::optional<db::Decimal>& valor, const QString& historico);

    // After a line dialog ended, saved or not: recalculates the line's period when the
    // VALOR stored now differs from the one remembered before the dialog, so a dialog
    // that failed after writing the line never leaves the totals stale.
    bool recalculateIfChanged(Book book, qint64 lineId, const std::optional<db::Decimal>& remembered);

private:
    int attachEntries(Book book, qint64 empresa, qint64 conta, const QDate& inicio, const QDate& fim, qint64 accountRow);
    db::Decimal valueFromDetail(Book book, qint64 lineId);
    bool editLine(Book book, qint64 lineId, const std::optional<db::Decimal>& valor, const QString& historico);

    db::Connection& m_c;
};

} // namespace taxbooks
