#include "books.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/routines.h"

#include <algorithm>

namespace taxbooks {

const BookTables& tables(Book book)
{
    static const BookTables lalur{"LALUR", "KORVO_FIS.APURACAO_LALUR", "ID_APURACAO_LALUR", "ID_TIPO_LANCAMENTO_LALUR",
                                  "KORVO_FIS.TIPO_LANCAMENTO_LALUR", true};
    static const BookTables lacs{"LACS", "KORVO_FIS.APURACAO_LACS", "ID_APURACAO_LACS", "ID_TIPO_LANCAMENTO_LACS",
                                 "KORVO_FIS.TIPO_LANCAMENTO_LACS", true};
    static const BookTables l210{"L210", "KORVO_FIS.APURACAO_L210", "ID_APURACAO_L210", "ID_TIPO_LANCAMENTO_L210",
                                 "KORVO_FIS.TIPO_LANCAMENTO_L210", false};
    switch (book) {
    case Book::Lalur: return lalur;
    case Book::Lacs: return lacs;
    case Book::L210: break;
    }
    return l210;
}

QDate quarterStart(QDate date) { return QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1); }

QDate rowsStartFor(const Period& p) { return quarterStart(p.start); }

Period calendarQuarter(QDate start, int index)
{
    const QDate first(start.year(), index * 3 + 1, 1);
    return {first, first.addMonths(3).addDays(-1)};
}

Closing readClosing(db::Connection& c, qint64 closingId)
{
    db::Query q(c, QStringList{
                       "SELECT CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL, ECF_FORMA_APURACAO, USUARIO_FECHAMENTO,",
                       "       DATA_FECHAMENTO",
                       "  FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id",
                   });
    q.bind("id", closingId).open();
    if (!q.next())
        throw korvo::Error(QStringLiteral("Apuração contábil %1 não encontrada.").arg(closingId),
                           QStringLiteral("KORVO_FIS.APURACAO_CONTABIL sem ID_APURACAO_CONTABIL = %1").arg(closingId));
    Closing r;
    r.id = closingId;
    r.empresa = q.integer(0);
    r.start = q.date(1);
    r.end = q.date(2);
    r.quarterly = q.text(3).trimmed() != QLatin1String("A");
    r.closed = !q.text(4).trimmed().isEmpty() && !q.isNull(5);
    return r;
}

std::vector<Period> bookPeriods(bool quarterly, const Period& whole)
{
    if (!quarterly) return {whole};
    std::vector<Period> out;
    for (int i = 0; i < 4; ++i) out.push_back(calendarQuarter(whole.start, i));
    return out;
}

qint64 movePeriods(db::Connection& c, qint64 closingId, bool quarterly, const Period& before, const Period& after)
{
    const std::vector<Period> de = bookPeriods(quarterly, before), para = bookPeriods(quarterly, after);
    qint64 moved = 0;
    for (Book book : {Book::Lalur, Book::Lacs, Book::L210}) {
        const QString table = tables(book).table;
        db::Query q(c, QStringList{
                           QStringLiteral("UPDATE %1 SET DATA_INICIAL = :ni, DATA_FINAL = :nf").arg(table),
                           " WHERE ID_APURACAO_CONTABIL = :id AND DATA_INICIAL = :oi AND DATA_FINAL = :of",
                           QStringLiteral("   AND NOT EXISTS (SELECT 1 FROM %1 X WHERE X.ID_APURACAO_CONTABIL = :id").arg(table),
                           "                    AND X.DATA_INICIAL = :ni AND X.DATA_FINAL = :nf)",
                       });
        for (size_t i = 0; i < de.size() && i < para.size(); ++i) {
            if (de[i] == para[i] || !de[i].start.isValid() || !para[i].start.isValid()) continue;
            q.bind("id", closingId).bind("oi", de[i].start).bind("of", de[i].end);
            q.bind("ni", para[i].start).bind("nf", para[i].end);
            moved += q.exec();
        }
    }
    return moved;
}

std::vector<Period> storedPeriods(db::Connection& c, Book book, qint64 closingId)
{
    const BookTables& t = tables(book);
    db::Query q(c, QStringList{
                       QStringLiteral("SELECT DISTINCT DATA_INICIAL, DATA_FINAL FROM %1").arg(t.table),
                       " WHERE ID_APURACAO_CONTABIL = :id",
                       " ORDER BY DATA_INICIAL, DATA_FINAL",
                   });
    q.bind("id", closingId).open();
    std::vector<Period> out;
    while (q.next()) out.push_back({q.date(0), q.date(1)});
    return out;
}

std::vector<BookRow> readBookRows(db::Connection& c, qint64 closingId)
{
    std::vector<BookRow> out;
    for (Book book : {Book::Lalur, Book::Lacs, Book::L210}) {
        const BookTables& t = tables(book);
        db::Query q(c, QStringList{
                           QStringLiteral("SELECT A.%1, A.DATA_INICIAL, A.DATA_FINAL, T.CODIGO_LANCAMENTO, T.TIPO, A.VALOR")
                               .arg(t.key),
                           QStringLiteral("  FROM %1 A JOIN %2 T ON T.%3 = A.%3").arg(t.table, t.catalogue, t.typeKey),
                           " WHERE A.ID_APURACAO_CONTABIL = :id",
                       });
        q.bind("id", closingId).open();
        const std::size_t first = out.size();
        while (q.next()) {
            BookRow r{book, {q.date(1), q.date(2)}, q.text(3).trimmed(), q.text(4).trimmed(), std::nullopt, q.integer(0)};
            if (!q.isNull(5)) r.valor = q.decimal(5);
            out.push_back(std::move(r));
        }
        std::stable_sort(out.begin() + std::ptrdiff_t(first), out.end(), [](const BookRow& a, const BookRow& b) {
            if (a.period.start != b.period.start) return a.period.start < b.period.start;
            if (a.period.end != b.period.end) return a.period.end < b.period.end;
            const auto na = numericCode(a.codigo), nb = numericCode(b.codigo);
            if (na.has_value() != nb.has_value()) return na.has_value();
            if (na && *na != *nb) return *na < *nb;
            if (a.codigo != b.codigo) return a.codigo < b.codigo;
            return a.id < b.id;
        });
    }
    return out;
}

std::vector<GridLine> periodLines(db::Connection& c, Book book, qint64 closingId, const Period& period)
{
    const BookTables& t = tables(book);
    db::Query q(c, QStringList{
                       QStringLiteral("SELECT A.%1, T.CODIGO_LANCAMENTO, T.DESCRICAO_LANCAMENTO, T.TIPO, %2, A.VALOR")
                           .arg(t.key, t.hasRole ? QStringLiteral("T.TIPO_LANCAMENTO") : QStringLiteral("NULL")),
                       QStringLiteral("  FROM %1 A JOIN %2 T ON T.%3 = A.%3").arg(t.table, t.catalogue, t.typeKey),
                       " WHERE A.ID_APURACAO_CONTABIL = :id AND A.DATA_INICIAL = :inicio AND A.DATA_FINAL = :fim",
                   });
    q.bind("id", closingId).bind("inicio", period.start).bind("fim", period.end).open();
    std::vector<GridLine> out;
    while (q.next()) {
        GridLine l{q.integer(0), q.text(1).trimmed(), q.text(2).left(200), q.text(3).trimmed(), q.text(4).trimmed(),
                   std::nullopt};
        if (!q.isNull(5)) l.valor = q.decimal(5);
        out.push_back(std::move(l));
    }
    std::stable_sort(out.begin(), out.end(), [](const GridLine& a, const GridLine& b) {
        const auto na = numericCode(a.codigo), nb = numericCode(b.codigo);
        if (na.has_value() != nb.has_value()) return na.has_value();
        if (na && *na != *nb) return *na < *nb;
        return a.codigo != b.codigo ? a.codigo < b.codigo : a.id < b.id;
    });
    return out;
}

std::optional<db::Decimal> numericCode(const QString& codigo)
{
    return hostdb::safeToNumber(QString(codigo).replace(u'.', u','));
}

} // namespace taxbooks
