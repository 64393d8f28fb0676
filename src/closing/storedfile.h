#pragma once
// Files kept in a closing's row: the last generated ECD and ECF books and the attached
// verification term. They are written from a file and read into a device in chunks, so
// a book of any size needs only a chunk of memory in this process: SQLite through its
// incremental blob access, PostgreSQL through a server-side large object that is copied
// into the column in one statement and dropped.
//
// Transactions: the write runs inside the caller's transaction when one is open
// (otherwise in one of its own) and never commits a caller's transaction.
//
// Errors: korvo::Error naming the path when the file is missing or unreadable, or when
// the closing's row is not there (no row updated); db::DatabaseError from the engine.
#include "db/connection.h"

#include <QString>
#include <optional>

class QIODevice;

namespace closing {

enum class ArquivoGuardado { ECD, ECF, TermoRTF };

// Column of the closing row holding the file.
QString colunaDo(ArquivoGuardado arquivo);

// Stores the file at path into the closing's row (replacing what was there).
void gravaArquivo(db::Connection& connection, qint64 idApuracao, ArquivoGuardado arquivo, const QString& path);
// Empties the stored file.
void apagaArquivo(db::Connection& connection, qint64 idApuracao, ArquivoGuardado arquivo);
// Size of the stored file; nullopt when the closing has none stored (or no such row).
std::optional<qint64> tamanhoArquivo(db::Connection& connection, qint64 idApuracao, ArquivoGuardado arquivo);
// Writes the stored file into out (the file `nomeSaida`, named by a write error); false
// when the closing has none stored.
bool leArquivo(db::Connection& connection, qint64 idApuracao, ArquivoGuardado arquivo, QIODevice& out,
               const QString& nomeSaida = {});

// Size of the chunks read and written.
inline constexpr qint64 kTamanhoBloco = 1 << 20;

} // namespace closing
