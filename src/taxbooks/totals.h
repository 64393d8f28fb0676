#pragma once
// The computed lines of the tax books of a closing, for one period at a time.
//
// LALUR and LACS. The balance lines come from the company's accounting entries of the
// period (one aggregate query over the result accounts, shared by both books): line 2
// is the profit before the tax, line 9 the CSLL booked (LALUR), lines 178 and 184 the
// same for the rural activity (LALUR 184 only). The total lines then follow from the
// other lines, in the order of their dependencies (93, 168, 169, 267, 342, 343, 170,
// 344, 171, 345, 175, 349), so one recalculation gives the final values: lines 170
// and 344 compare the periods' results 169 and 343 as they are after this run, never
// as a previous run left them, and running it again changes nothing.
//
// L210. Lines 31, 37, 66, 69, 98 and 99 (kind "CNA") are sums of the input lines; a
// row that already holds its computed value is not rewritten.
//
// Inputs: V(n) is the sum of VALOR over the period's rows whose numeric code is n; an
// empty VALOR counts as 0 everywhere, so a cleared input never leaves a stale total.
// A computed line the catalogue lacks is skipped. Only the rows of the period are
// read and written: recalculating one quarter leaves the other quarters alone.
//
// Transactions: each operation runs inside the caller's transaction when one is open,
// otherwise in one of its own (all its writes or none).
//
// Rounding: none; amounts are exact decimals (two places as stored).
// Errors: korvo::Error for an unknown or closed closing (the books of a closed
// closing were delivered and are not changed); db::DatabaseError from the statements.
#include "books.h"

#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>

namespace hostdb {
class Routines;
}

namespace taxbooks {

// Movements of the result accounts (debit positive) by referential code, over the
// items of the period other than closing entries (ORIGEM 9), for the codes that the
// balance lines read. A code counts only when some active account of the company
// that shares the first character of its classification with a result account closed
// in the period (ORIGEM 9) maps to it, as the income statement of the ECF reads them.
struct ReferentialMovements {
    db::Decimal operating;  // "3.01"
    db::Decimal csll;       // "3.02.01.01.01.01"
    db::Decimal rural;      // "3.11"
    db::Decimal ruralCsll;  // "3.12.01.01.01.01"
};

struct RecalculationReport {
    int periods = 0;       // book periods recalculated
    int linesWritten = 0;  // rows whose VALOR changed
};

class Totals {
public:
    explicit Totals(db::Connection& connection);

    // The LALUR balance and total lines of the closing for the period (the closing's
    // period of an annual closing, or one quarter).
    RecalculationReport AtualizaTotalizadoresLaLur(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                   const QDate& ADataFinal, qint64 AIdApuracaoContabil);
    RecalculationReport AtualizaTotalizadoresLacs(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                  const QDate& ADataFinal, qint64 AIdApuracaoContabil);
    // The L210 computed lines of the closing for the period.
    RecalculationReport AtualizaTotalizadoresL210(qint64 ACodEmpresa, const QDate& ADataInicial,
                                                  const QDate& ADataFinal, qint64 AIdApuracaoContabil);
    // The L210 computed lines of quarter 0 to 3 of the closing, or of the whole closing
    // period for any other index.
    RecalculationReport AtualizaColunasCalculadasL210(int quarterIndex, qint64 closingId);

    // One book's period; the balance lines are read for the closing's company.
    RecalculationReport recalculate(Book book, qint64 closingId, const Period& period);
    // Every period present in the three books of the closing (LALUR and LACS share
    // the balances of a period).
    RecalculationReport recalculateClosing(qint64 closingId);
    // The same for a closing read by the caller (no check of its stamps).
    RecalculationReport recalculateBooks(const Closing& closing);

    ReferentialMovements movements(qint64 empresa, const Period& period);
    // The period has the year-end closing entries (ORIGEM 9) the balance lines are read
    // from: without them lines 2, 9, 178 and 184 stay 0.
    bool hasClosingEntries(qint64 empresa, const Period& period);

    // An L210 value edited in its grid: the row's VALOR is written and the computed
    // lines of its period recalculated, in one transaction. Only an editable line
    // ("E") of an open closing is changed.
    RecalculationReport alteraValorL210(qint64 idApuracaoL210, const std::optional<db::Decimal>& valor);

private:
    RecalculationReport recalculatePeriod(Book book, const Closing& closing, qint64 empresa, const Period& period,
                                          const ReferentialMovements* known);
    db::Connection& m_c;
};

// The book rows of the closing as entering the books prepares them: the host's period
// procedures insert the rows that are missing (annual or quarterly as the closing is
// assessed) and touch no existing row. Runs in the caller's transaction when one is
// open; refuses a closed closing.
void prepareBooks(db::Connection& connection, hostdb::Routines& routines, qint64 closingId);
// The same for one book.
void prepareBook(db::Connection& connection, hostdb::Routines& routines, const Closing& closing, Book book);

// The books of a closing being closed in the caller's transaction (its row may carry the
// closing stamps already): every period of the LALUR, LACS and L210 prepared and every
// book recalculated, so that the closed closing's ECF carries all of them, whichever
// pages the user opened.
RecalculationReport prepareForClosing(db::Connection& connection, hostdb::Routines& routines, qint64 closingId);
// Recalculating the tax books of an open closing ("Recalcular" on the closing's tax-book
// page and `apuracao books --recalculate`): the same as above after refusing a closed
// closing, in one transaction (the caller's when one is open).
RecalculationReport prepareAndRecalculate(db::Connection& connection, hostdb::Routines& routines, qint64 closingId);
// What the user reads about the balance lines of a period: empty when the period has
// its closing entries, else why lines 2, 9, 178 and 184 stay 0.
QString balanceLinesNotice(db::Connection& connection, qint64 closingId, const Period& period);

// Refuses a closed closing with the message the user sees.
void requireOpen(const Closing& closing);

} // namespace taxbooks
