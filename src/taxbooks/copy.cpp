#include "copy.h"

#include "totals.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/routines.h"

namespace taxbooks {

namespace {

const QString kNaoEncontrada = QStringLiteral("Apuração não encontrada! Por favor, verifique.");
const QString kAno = QStringLiteral("Ano");

QString trimestre(int i) { return QStringLiteral("%1o Trimestre").arg(i + 1); }

QStringList trimestres() { return {trimestre(0), trimestre(1), trimestre(2), trimestre(3)}; }

// Work that is all or nothing whether or not the caller has a transaction open: a
// transaction of its own, or a savepoint inside the caller's that is released on
// success and rolled back to on failure (the caller's transaction then goes on, neither
// committed nor undone).
template <class Work>
void allOrNothing(db::Connection& c, Work&& work)
{
    if (!c.inTransaction()) {
        db::Transaction t(c);
        work();
        t.commit();
        return;
    }
    c.execute(QStringLiteral("SAVEPOINT KORVO_COPIA"));
    try {
        work();
    } catch (...) {
        try {
            c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT KORVO_COPIA"));
            c.execute(QStringLiteral("RELEASE SAVEPOINT KORVO_COPIA"));
        } catch (...) {
        }
        throw;
    }
    c.execute(QStringLiteral("RELEASE SAVEPOINT KORVO_COPIA"));
}

} // namespace

ParametrizationCopy::ParametrizationCopy(db::Connection& connection, hostdb::Routines& routines, Book book)
    : m_c(connection), m_routines(routines), m_book(book)
{
    totals = [&connection, book](qint64 empresa, const QDate& inicio, const QDate& fim, qint64 apuracao) {
        Totals t(connection);
        switch (book) {
        case Book::Lalur: t.AtualizaTotalizadoresLaLur(empresa, inicio, fim, apuracao); break;
        case Book::Lacs: t.AtualizaTotalizadoresLacs(empresa, inicio, fim, apuracao); break;
        case Book::L210: t.AtualizaTotalizadoresL210(empresa, inicio, fim, apuracao); break;
        }
    };
}

QStringList ParametrizationCopy::periodosOrigem(const Closing& source)
{
    return source.quarterly ? trimestres() : QStringList{kAno};
}

QString ParametrizationCopy::codigoPeriodo(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) return QStringLiteral("T");
    return t[0] == u'A' ? QStringLiteral("A") : QStringLiteral("T") + t[0];
}

CopyDestination ParametrizationCopy::CarregaDestino(const Closing& source, const QString& texto)
{
    bool ok = false;
    const qint64 id = texto.trimmed().toLongLong(&ok);
    if (!ok) throw korvo::Error(kNaoEncontrada);
    db::Query q(m_c, QStringList{
                         "SELECT ECF_FORMA_APURACAO, DATA_INICIAL, DATA_FINAL, DATA_FECHAMENTO, CODIGO_EMPRESA",
                         "  FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id",
                     });
    q.bind("id", id).open();
    // A closing of a company the user may not see is not offered, and a typed id does not
    // reach it either. Another company's closing the user sees is refused with the reason:
    // the lines link part B accounts and accounting accounts of the source's company.
    if (!q.next() || m_routines.PERMISSAO_EMPRESA(q.integer(4)) != 1) throw korvo::Error(kNaoEncontrada);
    if (q.integer(4) != source.empresa)
        throw korvo::Error(QStringLiteral("A Apuração de Destino %1 é de outra empresa (%2): a parametrização só é copiada "
                                          "entre apurações da mesma empresa, pois liga as contas da empresa da origem! "
                                          "Por favor, verifique.")
                               .arg(id)
                               .arg(q.integer(4)));
    if (!q.isNull(3)) throw korvo::Error(QStringLiteral("Apuração de Destino esta Fechada! Por favor, verifique."));
    return {id, q.integer(4), q.date(1), q.date(2), q.text(0).trimmed()};
}

QStringList ParametrizationCopy::periodosDestino(const Closing& source, const CopyDestination& destino,
                                                 const QString& periodoOrigem) const
{
    if (destino.forma == QLatin1String("A")) return {kAno};
    if (destino.forma != QLatin1String("T")) return {};
    QStringList out = trimestres();
    if (m_book == Book::L210 && destino.id == source.id) out.removeAll(periodoOrigem);
    return out;
}

QString ParametrizationCopy::sqlPesquisaDestino(const Closing& source)
{
    return QStringLiteral("SELECT A.ID_APURACAO_CONTABIL \"Apuração\", A.DATA_INICIAL \"Data Inicial\","
                          " A.DATA_FINAL \"Data Final\", A.CODIGO_EMPRESA \"Código Empresa\""
                          " FROM KORVO_FIS.APURACAO_CONTABIL A"
                          " JOIN KORVO.EMPRESAS_PERMITIDAS P ON P.CODIGO_EMPRESA = A.CODIGO_EMPRESA"
                          " WHERE A.DATA_FECHAMENTO IS NULL AND A.CODIGO_EMPRESA = %1")
        .arg(source.empresa);
}

void ParametrizationCopy::ValidaPeriodos(const Closing& source, const QString& periodoOrigem,
                                         const CopyDestination& destino, const QString& periodoDestino)
{
    if (source.id == destino.id && periodoOrigem.trimmed() == periodoDestino.trimmed())
        throw korvo::Error(QStringLiteral("Os períodos de apuração não podem ser iguais! Por favor, verifique."));
}

Period ParametrizationCopy::periodo(const CopyDestination& destino, const QString& codigo)
{
    if (codigo == QLatin1String("A") && destino.forma == QLatin1String("A")) return {destino.start, destino.end};
    if (codigo.size() == 2 && codigo[0] == u'T' && codigo[1] >= u'1' && codigo[1] <= u'4'
        && destino.forma == QLatin1String("T"))
        return calendarQuarter(destino.start, codigo[1].digitValue() - 1);
    throw korvo::Error(QStringLiteral("A apuração de destino não tem o período informado! Por favor, verifique."));
}

bool ParametrizationCopy::ExisteValorDestino(const CopyDestination& destino, const QString& periodoDestino)
{
    const Period p = periodo(destino, periodoDestino);
    db::Query q(m_c, QStringList{
                         QStringLiteral("SELECT COUNT(*) FROM %1").arg(tables(m_book).table),
                         " WHERE ID_APURACAO_CONTABIL = :id AND DATA_INICIAL = :inicio AND COALESCE(VALOR, 0) <> 0",
                     });
    q.bind("id", destino.id).bind("inicio", p.start);
    return q.scalar().toLongLong() > 0;
}

void ParametrizationCopy::copia(const Closing& source, const QString& periodoOrigem, const CopyDestination& destino,
                               const QString& periodoDestino)
{
    const QString origem = source.quarterly ? periodoOrigem : QStringLiteral("A");
    const Period p = periodo(destino, periodoDestino);
    allOrNothing(m_c, [&] {
        // A destination whose book was never opened gets every period of its assessment
        // first, not only the one copied into (the page prepares only what is missing).
        prepareBook(m_c, m_routines, readClosing(m_c, destino.id), m_book);
        switch (m_book) {
        case Book::Lalur: m_routines.COPIAPERIODOLALUR(source.id, origem, destino.id, periodoDestino); break;
        case Book::Lacs: m_routines.COPIAPERIODOLACS(source.id, origem, destino.id, periodoDestino); break;
        case Book::L210: m_routines.Copia_Periodos_L210(source.id, origem, destino.id, periodoDestino); break;
        }
        totals(destino.empresa, p.start, p.end, destino.id);
    });
}

} // namespace taxbooks
