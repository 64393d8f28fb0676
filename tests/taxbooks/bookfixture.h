#pragma once
// Tax books of closing 1 of the ECF fixture (company 1, 2022, annual), with catalogues
// built by the test: the lines each behaviour needs, of the kinds and roles the
// engine reads. Values are read and written by book, period and line code.
#include "fixture.h"
#include "taxbooks/books.h"

#include <QVariant>
#include <optional>

namespace booktest {

using taxbooks::Book;
using taxbooks::Period;

inline constexpr qint64 kClosing = 1;

QDate d(int day, int month, int year = 2022);
Period year2022();
Period quarter2022(int n);  // 1 to 4

struct CatalogueLine {
    const char* codigo;
    const char* kind;  // TIPO
    const char* role;  // TIPO_LANCAMENTO (ignored for the L210)
};

class Books {
public:
    explicit Books(db::Connection& c);
    ecftest::Fixture f;
    db::Connection& c;

    qint64 line(Book book, const CatalogueLine& l);
    // The LALUR and LACS lines the totals read (the same codes in both, with the rural
    // codes 181.5 and 266.5 beside the official ones) and the L210 lines.
    void standardCatalogues();
    // The host's period procedures for closing 1, as the closing is assessed.
    void prepare();
    void quarterly();  // closing 1 assessed quarterly
    void close();      // closing 1 closed (both stamps)

    qint64 row(Book book, const QString& codigo, const Period& p);
    void set(Book book, const QString& codigo, const Period& p, const char* valor);
    std::optional<db::Decimal> value(Book book, const QString& codigo, const Period& p);
    QString text(Book book, const QString& codigo, const Period& p);  // "-" when empty

    // Result accounts mapped to the referential codes the balance lines read
    // (3.1 -> "3.01", 3.2 -> "3.02.01.01.01.01", 3.3 -> "3.11", 3.4 -> "3.12.01.01.01.01"),
    // with an asset 1.1 and a liability 2.1 for the counterparts.
    struct Accounts { qint64 receita, csll, rural, ruralCsll, caixa, passivo; };
    Accounts resultChart();

private:
    qint64 m_next = 50000;
};

} // namespace booktest
