#include "bookfixture.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "taxbooks/totals.h"

namespace booktest {

QDate d(int day, int month, int year) { return QDate(year, month, day); }
Period year2022() { return {d(1, 1), d(31, 12)}; }
Period quarter2022(int n) { return taxbooks::calendarQuarter(d(1, 1), n - 1); }

Books::Books(db::Connection& connection) : f(connection), c(connection) {}

qint64 Books::line(Book book, const CatalogueLine& l)
{
    const taxbooks::BookTables& t = taxbooks::tables(book);
    const qint64 id = ++m_next;
    db::Query q(c, QStringLiteral("INSERT INTO %1 (%2, CODIGO_LANCAMENTO, DESCRICAO_LANCAMENTO, TIPO%3)"
                                  " VALUES (:id, :codigo, :descricao, :tipo%4)")
                       .arg(t.catalogue, t.typeKey, t.hasRole ? QStringLiteral(", TIPO_LANCAMENTO") : QString(),
                            t.hasRole ? QStringLiteral(", :papel") : QString()));
    q.bind("id", id).bind("codigo", QString::fromLatin1(l.codigo));
    q.bind("descricao", QStringLiteral("Linha %1").arg(QLatin1String(l.codigo))).bind("tipo", QString::fromLatin1(l.kind));
    if (t.hasRole) q.bind("papel", l.role ? QVariant(QString::fromLatin1(l.role)) : QVariant());
    q.exec();
    return id;
}

void Books::standardCatalogues()
{
    const CatalogueLine lines[] = {
        {"1", "R", "R"},      {"2", "CA", "L"},     {"9", "CA", "A"},     {"14", "E", "A"},
        {"92", "E", "A"},     {"93", "CNA", "R"},   {"103", "E", "E"},    {"167", "E", "E"},
        {"168", "CNA", "R"},  {"169", "CNA", "L"},  {"170", "CNA", "P"},  {"171", "CNA", "L"},
        {"173", "E", "P"},    {"174", "E", "P"},    {"175", "CNA", "L"},  {"178", "CA", "L"},
        {"181.01", "E", "A"}, {"181.5", "E", "A"},  {"184", "CA", "A"},   {"266", "E", "A"},
        {"266.5", "E", "A"},  {"267", "CNA", "R"},  {"341", "E", "E"},    {"342", "CNA", "R"},
        {"343", "CNA", "L"},  {"344", "CNA", "P"},  {"345", "CNA", "L"},  {"347", "E", "P"},
        {"348", "E", "P"},    {"349", "CNA", "L"},
    };
    for (const CatalogueLine& l : lines) {
        line(Book::Lalur, l);
        line(Book::Lacs, l);
    }
    const CatalogueLine l210[] = {
        {"1", "R", nullptr},   {"2", "E", nullptr},   {"29", "E", nullptr},  {"30", "E", nullptr},
        {"31", "CNA", nullptr}, {"33", "E", nullptr},  {"36", "E", nullptr},  {"37", "CNA", nullptr},
        {"39", "E", nullptr},  {"65", "E", nullptr},  {"66", "CNA", nullptr}, {"67", "E", nullptr},
        {"68", "E", nullptr},  {"69", "CNA", nullptr}, {"71", "E", nullptr},  {"93", "E", nullptr},
        {"94", "E", nullptr},  {"97", "E", nullptr},  {"98", "CNA", nullptr}, {"99", "CNA", nullptr},
    };
    for (const CatalogueLine& l : l210) line(Book::L210, l);
}

void Books::prepare()
{
    hostdb::LocalRoutines routines(c);
    taxbooks::prepareBooks(c, routines, kClosing);
}

void Books::quarterly()
{
    f.closing("ECF_FORMA_APURACAO", QStringLiteral("T"));
    f.closing("ECF_MES_BAL_RED", QVariant());
}

void Books::close()
{
    f.closing("DATA_FECHAMENTO", d(31, 3, 2023));
    f.closing("USUARIO_FECHAMENTO", QStringLiteral("CONTADOR"));
}

qint64 Books::row(Book book, const QString& codigo, const Period& p)
{
    const taxbooks::BookTables& t = taxbooks::tables(book);
    db::Query q(c, QStringList{
                       QStringLiteral("SELECT A.%1 FROM %2 A JOIN %3 T ON T.%4 = A.%4").arg(t.key, t.table, t.catalogue, t.typeKey),
                       " WHERE A.ID_APURACAO_CONTABIL = 1 AND A.DATA_INICIAL = :ini AND A.DATA_FINAL = :fim",
                       "   AND T.CODIGO_LANCAMENTO = :codigo",
                   });
    q.bind("ini", p.start).bind("fim", p.end).bind("codigo", codigo);
    const QVariant v = q.scalar();
    if (!v.isValid()) throw korvo::Error(QStringLiteral("no row %1 %2").arg(t.name, codigo));
    return v.toLongLong();
}

void Books::set(Book book, const QString& codigo, const Period& p, const char* valor)
{
    const taxbooks::BookTables& t = taxbooks::tables(book);
    db::Query q(c, QStringLiteral("UPDATE %1 SET VALOR = :valor WHERE %2 = :id").arg(t.table, t.key));
    q.bind("valor", valor ? QVariant(QString::fromLatin1(valor)) : QVariant()).bind("id", row(book, codigo, p)).exec();
}

std::optional<db::Decimal> Books::value(Book book, const QString& codigo, const Period& p)
{
    const taxbooks::BookTables& t = taxbooks::tables(book);
    db::Query q(c, QStringLiteral("SELECT VALOR FROM %1 WHERE %2 = :id").arg(t.table, t.key));
    q.bind("id", row(book, codigo, p));
    const QVariant v = q.scalar();
    if (v.isNull()) return std::nullopt;
    return db::Decimal::fromVariant(v);
}

QString Books::text(Book book, const QString& codigo, const Period& p)
{
    const auto v = value(book, codigo, p);
    return v ? v->toString() : QStringLiteral("-");
}

Books::Accounts Books::resultChart()
{
    Accounts a{};
    const qint64 r301 = f.referential("3.01", "RESULTADO OPERACIONAL");
    const qint64 r302 = f.referential("3.02.01.01.01.01", "CSLL");
    const qint64 r311 = f.referential("3.11", "RESULTADO DA ATIVIDADE RURAL");
    const qint64 r312 = f.referential("3.12.01.01.01.01", "CSLL - ATIVIDADE RURAL");
    a.caixa = f.account("1.1", "CAIXA", 1);
    a.passivo = f.account("2.1", "CSLL A PAGAR", 2);
    f.account("3", "RESULTADO", 4);
    a.receita = f.account("3.1", "RECEITA", 4);
    a.csll = f.account("3.2", "CSLL", 4);
    a.rural = f.account("3.3", "RECEITA RURAL", 4);
    a.ruralCsll = f.account("3.4", "CSLL RURAL", 4);
    f.map(a.receita, r301);
    f.map(a.csll, r302);
    f.map(a.rural, r311);
    f.map(a.ruralCsll, r312);
    return a;
}

} // namespace booktest
