#pragma once
// Copying the parametrization of one period of a closing's book (the LALUR or LACS
// part A lines with their accounts, entries and part B amounts; the L210 values) to a
// period of the same or of another open closing of the same company, as the copy
// dialogs do it.
//
// Destination. Typed or chosen by its id: an id that is no number, an unknown closing,
// or a closing of another company or of a company the user may not see is "not found";
// a closed one is refused. Its periods are "Ano" for an annual closing and the four
// quarters for a quarterly one; the L210 of the source closing itself leaves the source
// quarter out. Period codes: "A" the year, "T1" to "T4" the quarters.
//
// The copy: the host's copy routine (which replaces the destination period's rows by
// the source's) and the totals of the destination period run in one transaction: their
// own, or a savepoint inside the caller's, so a failure leaves the destination as it was
// and the caller's work neither committed nor undone.
//
// Errors: korvo::Error with the message the user sees; db::DatabaseError from the
// statements and the routines.
#include "books.h"

#include "db/connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace hostdb {
class Routines;
}

namespace taxbooks {

struct CopyDestination {
    qint64 id = 0;
    qint64 empresa = 0;
    QDate start;
    QDate end;
    QString forma;  // ECF_FORMA_APURACAO
};

class ParametrizationCopy {
public:
    // book: the LALUR (M300 dialog), the LACS (M350) or the L210.
    ParametrizationCopy(db::Connection& connection, hostdb::Routines& routines, Book book);

    // The totals of the destination period (empresa, start, end, closing); by default
    // the engine's AtualizaTotalizadores of the book.
    std::function<void(qint64, const QDate&, const QDate&, qint64)> totals;

    Book book() const { return m_book; }

    // The period texts of the source closing ("Ano", or "1o Trimestre" to "4o Trimestre").
    static QStringList periodosOrigem(const Closing& source);
    static QString codigoPeriodo(const QString& texto);  // "Ano" -> "A", "2o Trimestre" -> "T2"

    // The destination by the typed id, checked for a copy from the source closing.
    CopyDestination CarregaDestino(const Closing& source, const QString& texto);
    // The destination's period texts.
    QStringList periodosDestino(const Closing& source, const CopyDestination& destino, const QString& periodoOrigem) const;
    // The search of the destinations: open closings of the source's company.
    static QString sqlPesquisaDestino(const Closing& source);

    // Refuses the same period of the same closing.
    static void ValidaPeriodos(const Closing& source, const QString& periodoOrigem, const CopyDestination& destino,
                               const QString& periodoDestino);
    // Whether the destination period (its rows starting on the period's first day)
    // already holds a value other than 0.
    bool ExisteValorDestino(const CopyDestination& destino, const QString& periodoDestino);

    // The copy and the destination period's totals, all or nothing.
    void copia(const Closing& source, const QString& periodoOrigem, const CopyDestination& destino,
               const QString& periodoDestino);

    // The dates of a period code of the destination; korvo::Error for a period the
    // destination does not have.
    static Period periodo(const CopyDestination& destino, const QString& codigo);

private:
    db::Connection& m_c;
    hostdb::Routines& m_routines;
    Book m_book;
};

} // namespace taxbooks
