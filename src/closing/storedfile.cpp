/*
 * Moves a file's bytes between the disk or a device and one column of a closing's row, in chunks
 * of at most kTamanhoBloco. The enum value picks the column and the connection's engine picks the
 * way. On SQLite the column is first given its full size and then filled through a blob handle; on
 * PostgreSQL a temporary large object collects the chunks before one update copies them. Reading
 * asks for the length first and loops over that many bytes. Failures leave as exceptions, so a
 * write running in its own transaction is then not committed.
 */
#include "storedfile.h"

#include "db/error.h"
#include "db/query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <algorithm>
#include <sqlite3.h>

namespace closing {

namespace {

const QString kTabela = QStringLiteral("KORVO_FIS.APURACAO_CONTABIL");

// Joins a transaction that is already open and leaves its commit to the caller; otherwise opens
// one and commits after work returns. An exception from work skips the commit.
template <class Work>
void emTransacao(db::Connection& c, Work&& work)
{
    if (c.inTransaction()) {
        work();
        return;
    }
    db::Transaction t(c);
    work();
    t.commit();
}

// Qt hands out the driver's handle in a QVariant, so the type name is compared before the cast:
// another driver holds another type there, and reading it as sqlite3* would give a meaningless
// pointer.
sqlite3* sqliteHandle(db::Connection& c)
{
    const QVariant v = c.database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw korvo::Error(QStringLiteral("A conexão não dá acesso aos arquivos guardados."));
    sqlite3* h = *static_cast<sqlite3* const*>(v.constData());
    if (!h) throw korvo::Error(QStringLiteral("A conexão não está aberta."));
    return h;
}

// sqlite3_errmsg describes the latest call on the handle, so this has to run before anything else
// uses the connection.
[[noreturn]] void falhaSqlite(sqlite3* h, const QString& contexto)
{
    throw db::DatabaseError(QString::fromUtf8(sqlite3_errmsg(h)), contexto);
}

QString semLinha(qint64 id, const QString& path)
{
    return QStringLiteral("A apuração %1 não foi encontrada para guardar o arquivo %2.").arg(id).arg(path);
}

// Incremental blob access of the closing's row (its key is the table's rowid).
class BlobSqlite {
public:
    // Opens the row's column for incremental access. Such a handle cannot change the length of a
    // blob, so for writing the column must already hold one of the final size.
    BlobSqlite(db::Connection& c, qint64 id, const QString& coluna, bool escrita) : m_c(c), m_h(sqliteHandle(c))
    {
        const QByteArray col = coluna.toLatin1();
        if (sqlite3_blob_open(m_h, "KORVO_FIS", "APURACAO_CONTABIL", col.constData(), id, escrita ? 1 : 0, &m_b)
            != SQLITE_OK)
            falhaSqlite(m_h, coluna);
    }
    ~BlobSqlite() { sqlite3_blob_close(m_b); }
    BlobSqlite(const BlobSqlite&) = delete;
    BlobSqlite& operator=(const BlobSqlite&) = delete;
    // The write goes straight to SQLite and not through a db::Query, so the connection's
    // beforeStatement hook is called by hand.
    void escreve(const QByteArray& bloco, qint64 pos)
    {
        m_c.beforeStatement(QStringLiteral("escrita do arquivo guardado"));
        // SQLite takes int offsets. They suffice because it caps a blob at 2,147,483,647 bytes,
        // and a larger file already fails at the zeroblob update.
        if (sqlite3_blob_write(m_b, bloco.constData(), int(bloco.size()), int(pos)) != SQLITE_OK)
            falhaSqlite(m_h, QStringLiteral("escrita do arquivo guardado"));
    }
    void le(char* destino, int n, qint64 pos)
    {
        if (sqlite3_blob_read(m_b, destino, n, int(pos)) != SQLITE_OK)
            falhaSqlite(m_h, QStringLiteral("leitura do arquivo guardado"));
    }

private:
    db::Connection& m_c;
    sqlite3* m_h;
    sqlite3_blob* m_b = nullptr;
};

} // namespace

// A column name cannot be bound as a parameter, so the callers put this result into the SQL text.
// The empty result is reached only by a value outside the enum.
QString colunaDo(ArquivoGuardado a)
{
    switch (a) {
    case ArquivoGuardado::ECD: return QStringLiteral("ECD_ARQUIVO_GERADO");
    case ArquivoGuardado::ECF: return QStringLiteral("ECF_ARQUIVO_GERADO");
    case ArquivoGuardado::TermoRTF: return QStringLiteral("ECD_ARQUIVO_RTF");
    }
    return {};
}

// The path is checked and the file opened before the first statement, so a missing or unreadable
// file leaves the row as it was. An empty file is stored as an empty value, not NULL:
// tamanhoArquivo then gives 0 and not nullopt.
void gravaArquivo(db::Connection& c, qint64 id, ArquivoGuardado arquivo, const QString& path)
{
    const QString coluna = colunaDo(arquivo);
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw korvo::Error(QStringLiteral("O arquivo %1 não foi encontrado.").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw korvo::Error(QStringLiteral("O arquivo %1 não pode ser lido.").arg(path), f.errorString());
    const qint64 tamanho = f.size();
    // An empty read before the end of the file is an error; at the end it stops the loop. A file
    // of 2,500,000 bytes gives chunks of 1,048,576, 1,048,576 and 402,848.
    const auto proximoBloco = [&] {
        const QByteArray bloco = f.read(kTamanhoBloco);
        if (bloco.isEmpty() && !f.atEnd())
            throw korvo::Error(QStringLiteral("O arquivo %1 não pode ser lido.").arg(path), f.errorString());
        return bloco;
    };

    emTransacao(c, [&] {
        if (c.engine() == db::Engine::SQLite) {
            db::Query reserva(c, QStringLiteral("UPDATE %1 SET %2 = zeroblob(:n) WHERE ID_APURACAO_CONTABIL = :id")
                                     .arg(kTabela, coluna));
            reserva.bind(QStringLiteral("n"), tamanho).bind(QStringLiteral("id"), id);
            if (reserva.exec() != 1) throw korvo::Error(semLinha(id, path));
            BlobSqlite blob(c, id, coluna, true);
            for (qint64 pos = 0; pos < tamanho;) {
                const QByteArray bloco = proximoBloco();
                if (bloco.isEmpty()) break;
                blob.escreve(bloco, pos);
                pos += bloco.size();
            }
            return;
        }
        // PostgreSQL: the chunks go into a large object on the server, which one update
        // copies into the column; the object is dropped in the same transaction.
        const qint64 oid = db::Query(c, QStringLiteral("SELECT lo_create(0)")).scalar().toLongLong();
        db::Query poe(c, QStringLiteral("SELECT lo_put(CAST(:o AS OID), CAST(:pos AS BIGINT), :bloco)"));
        for (qint64 pos = 0; pos < tamanho;) {
            const QByteArray bloco = proximoBloco();
            if (bloco.isEmpty()) break;
            poe.bind(QStringLiteral("o"), oid).bind(QStringLiteral("pos"), pos).bind(QStringLiteral("bloco"), bloco);
            poe.open();
            poe.close();
            pos += bloco.size();
        }
        db::Query copia(c, QStringLiteral("UPDATE %1 SET %2 = COALESCE(lo_get(CAST(:o AS OID)), CAST('' AS BYTEA)) "
                                          "WHERE ID_APURACAO_CONTABIL = :id")
                               .arg(kTabela, coluna));
        copia.bind(QStringLiteral("o"), oid).bind(QStringLiteral("id"), id);
        // The row count is judged after the unlink, so a missing row leaves no large object behind
        // even when the caller goes on with its transaction.
        const int linhas = copia.exec();
        db::Query solta(c, QStringLiteral("SELECT lo_unlink(CAST(:o AS OID))"));
        solta.bind(QStringLiteral("o"), oid).open();
        solta.close();
        if (linhas != 1) throw korvo::Error(semLinha(id, path));
    });
}

// A column that is already NULL still counts as an updated row, so only a missing closing throws.
void apagaArquivo(db::Connection& c, qint64 id, ArquivoGuardado arquivo)
{
    db::Query q(c, QStringLiteral("UPDATE %1 SET %2 = NULL WHERE ID_APURACAO_CONTABIL = :id").arg(kTabela, colunaDo(arquivo)));
    q.bind(QStringLiteral("id"), id);
    if (q.exec() != 1) throw korvo::Error(QStringLiteral("A apuração %1 não foi encontrada.").arg(id));
}

// The byte count comes from length on SQLite and octet_length on PostgreSQL. A missing row and a
// NULL column both end as nullopt.
std::optional<qint64> tamanhoArquivo(db::Connection& c, qint64 id, ArquivoGuardado arquivo)
{
    db::Query q(c, QStringLiteral("SELECT %1(%2) FROM %3 WHERE ID_APURACAO_CONTABIL = :id")
                       .arg(c.engine() == db::Engine::SQLite ? QStringLiteral("length") : QStringLiteral("octet_length"),
                            colunaDo(arquivo), kTabela));
    q.bind(QStringLiteral("id"), id);
    const QVariant t = q.scalar();
    if (!t.isValid() || t.isNull()) return std::nullopt;
    return t.toLongLong();
}

// The size is read first: nullopt returns false with out untouched, and 0 returns true with
// nothing written. When a chunk fails midway, the bytes already written stay in out.
bool leArquivo(db::Connection& c, qint64 id, ArquivoGuardado arquivo, QIODevice& out, const QString& nomeSaida)
{
    const QString coluna = colunaDo(arquivo);
    const std::optional<qint64> t = tamanhoArquivo(c, id, arquivo);
    if (!t) return false;
    const qint64 tamanho = *t;
    const auto grava = [&](const char* dados, qint64 n) {
        if (out.write(dados, n) != n)
            throw korvo::Error(nomeSaida.isEmpty() ? QStringLiteral("O arquivo não pôde ser gravado: %1").arg(out.errorString())
                                                   : QStringLiteral("O arquivo \"%1\" não pôde ser gravado: %2")
                                                         .arg(QDir::toNativeSeparators(nomeSaida), out.errorString()));
    };
    if (c.engine() == db::Engine::SQLite) {
        BlobSqlite blob(c, id, coluna, false);
        QByteArray bloco(int(std::min(tamanho, kTamanhoBloco)), Qt::Uninitialized);
        // The step is the whole buffer while n shrinks at the end: for 2,500,000 bytes the last
        // pass starts at 2,097,152 and reads 402,848.
        for (qint64 pos = 0; pos < tamanho; pos += bloco.size()) {
            const int n = int(std::min<qint64>(kTamanhoBloco, tamanho - pos));
            blob.le(bloco.data(), n, pos);
            grava(bloco.constData(), n);
        }
        return true;
    }
    db::Query parte(c, QStringLiteral("SELECT substring(%1 FROM CAST(:de AS INTEGER) FOR CAST(:n AS INTEGER)) FROM %2 "
                                      "WHERE ID_APURACAO_CONTABIL = :id")
                           .arg(coluna, kTabela));
    // SQL substring counts from 1, hence pos + 1: the chunks start at 1, 1,048,577, 2,097,153 and
    // so on.
    for (qint64 pos = 0; pos < tamanho; pos += kTamanhoBloco) {
        parte.bind(QStringLiteral("de"), pos + 1).bind(QStringLiteral("n"), kTamanhoBloco).bind(QStringLiteral("id"), id);
        const QByteArray bloco = parte.scalar().toByteArray();
        grava(bloco.constData(), bloco.size());
    }
    return true;
}

} // namespace closing
