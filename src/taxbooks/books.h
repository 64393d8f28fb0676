#pragma once
// The tax books of a closing: LALUR (IRPJ), LACS (CSLL) and L210 (composition of
// costs), one row per catalogue line and period, and what every reader of them shares:
// their tables, the closing they belong to, their periods and the numeric code of a
// line.
//
// Periods. An annual closing (ECF_FORMA_APURACAO "A") has one period per book, from
// the closing's DATA_INICIAL to its DATA_FINAL. A quarterly closing has the four
// calendar quarters of its start year (01/01-31/03, 01/04-30/06, 01/07-30/09,
// 01/10-31/12), also when it starts inside a quarter: a closing from 15/03 keeps the
// rows of its first quarter on 01/01-31/03. The host's period procedures store those
// dates; the recalculations find a period's rows by exactly those dates.
//
// Matching rule, for every reader that looks for the rows of a period of its own (the
// ECF's L030 and M030 lines): a book row belongs to a period P when the row ends on
// P's last day and starts either on P's first day or on the first day of the calendar
// quarter holding P's first day (rowsStartFor). So the ECF period L030 T01 of a closing
// from 15/03 (15/03-31/03) carries the quarter rows of 01/01-31/03, while an annual
// period still matches only the rows of its own dates.
//
// Numeric code of a line: CODIGO_LANCAMENTO read as a number with either decimal
// separator ("181.01" is 181.01); a code that is no number has none and falls in no
// range.
//
// Errors: korvo::Error with a Portuguese message for an unknown closing;
// db::DatabaseError from the statements.
#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QString>
#include <optional>
#include <type_traits>
#include <vector>

namespace taxbooks {

enum class Book { Lalur, Lacs, L210 };

// Table and column names of one book.
struct BookTables {
    QString name;       // "LALUR", "LACS", "L210"
    QString table;      // KORVO_FIS.APURACAO_LALUR ...
    QString key;        // ID_APURACAO_LALUR ...
    QString typeKey;    // ID_TIPO_LANCAMENTO_LALUR ...
    QString catalogue;  // KORVO_FIS.TIPO_LANCAMENTO_LALUR ...
    bool hasRole;       // the catalogue has TIPO_LANCAMENTO (not the L210)
};

const BookTables& tables(Book book);

struct Period {
    QDate start;
    QDate end;
    friend bool operator==(const Period&, const Period&) = default;
};

// First day of the calendar quarter holding the date.
QDate quarterStart(QDate date);
// The start dates a book row of period p may carry (see the matching rule above).
QDate rowsStartFor(const Period& p);
// The calendar quarter (0 to 3) of a closing starting on start.
Period calendarQuarter(QDate start, int index);

// The closing a book belongs to, as stored.
struct Closing {
    qint64 id = 0;
    qint64 empresa = 0;
    QDate start;
    QDate end;
    bool quarterly = false;  // ECF_FORMA_APURACAO other than "A"
    bool closed = false;     // USUARIO_FECHAMENTO and DATA_FECHAMENTO both set
    Period whole() const { return {start, end}; }
};

Closing readClosing(db::Connection& c, qint64 closingId);

// The periods a closing's books hold: the whole period of an annual closing, or the four
// calendar quarters of the start year of a quarterly one.
std::vector<Period> bookPeriods(bool quarterly, const Period& whole);

// The closing's dates changed (same assessment): the rows of its three books move from
// the periods of the old dates to those of the new ones, their details with them (they
// hang on the rows' keys). A period whose new dates hold rows already is left as it is.
// Returns the rows moved. Runs in the caller's transaction.
qint64 movePeriods(db::Connection& c, qint64 closingId, bool quarterly, const Period& before, const Period& after);

// The periods present in a book's rows of the closing, in ascending start date.
std::vector<Period> storedPeriods(db::Connection& c, Book book, qint64 closingId);

// One stored row of a book, as listed for the accountant.
struct BookRow {
    Book book;
    Period period;
    QString codigo;   // CODIGO_LANCAMENTO, trimmed
    QString kind;     // TIPO of the catalogue line
    std::optional<db::Decimal> valor;
    qint64 id = 0;
};

// Every row of the three books of the closing in a stable order: LALUR, LACS, L210;
// then by period, numeric code (codes that are no number last), code and key.
std::vector<BookRow> readBookRows(db::Connection& c, qint64 closingId);

// The rows of one book period as its grid lists them, in ascending numeric code.
struct GridLine {
    qint64 id = 0;
    QString codigo;
    QString descricao;  // the first 200 characters
    QString kind;       // TIPO
    QString role;       // TIPO_LANCAMENTO (empty for the L210)
    std::optional<db::Decimal> valor;
};
std::vector<GridLine> periodLines(db::Connection& c, Book book, qint64 closingId, const Period& period);

// Numeric code of a catalogue code, none when it is no number.
std::optional<db::Decimal> numericCode(const QString& codigo);

// Runs work in the caller's transaction when one is open, otherwise in one of its own
// that is committed only when work returns normally.
template <class Work>
auto inOneTransaction(db::Connection& c, Work&& work)
{
    if (c.inTransaction()) return work();
    db::Transaction t(c);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        t.commit();
    } else {
        auto result = work();
        t.commit();
        return result;
    }
}

} // namespace taxbooks
