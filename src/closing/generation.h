#pragma once
// Generating the SPED files of a closing, as the page "Fechamento" and the command line
// both do it: what refuses a generation or an export, the generated file stored with
// the closing together with the stamps of the last generation, and the stored file
// written out again.
//
// A closing keeps, per file (ECD, ECF), the last generated file and who generated it
// on which day (ULTIMA_DATA_GERACAO_x, USUARIO_x). The stamps are set only together
// with a stored file, in the same transaction: a run that failed or was cancelled
// leaves both as they were.
//
// Transactions: guardaGeracao runs inside the caller's transaction when one is open
// (otherwise in one of its own) and never commits a caller's transaction.
//
// Errors: korvo::Error (file missing or unreadable, closing not found, a file that
// cannot be written); db::DatabaseError from the engine.
#include "closing/storedfile.h"

#include "db/connection.h"
#include "hostdb/routines.h"

#include <QDate>
#include <QString>

namespace closing {

enum class Sped { ECD, ECF };

QString nomeSped(Sped sped);  // "ECD", "ECF"
ArquivoGuardado arquivoDe(Sped sped);
QString colunaDataGeracao(Sped sped);     // ULTIMA_DATA_GERACAO_ECD
QString colunaUsuarioGeracao(Sped sped);  // USUARIO_ECD

// The stamps of a generation made now: the server's date (without time) and the
// connection's user.
struct CarimboGeracao {
    QDate data;
    QString usuario;
    static CarimboGeracao agora(db::Connection& connection);
};

// Stores the file at path as the closing's generated file and stamps the generation,
// in one transaction (the command line; the closing screen does the same through its
// dataset, whose save carries the stamps).
void guardaGeracao(db::Connection& connection, qint64 idApuracao, Sped sped, const QString& path);

// Writes the stored file to path byte for byte (no re-encoding, nothing added). The
// file appears complete or not at all (sped::OutputFile). False, and nothing written,
// when the closing has no file stored.
bool exportaArquivo(db::Connection& connection, qint64 idApuracao, Sped sped, const QString& path);

// Messages.
// A generation of an open closing.
QString mensagemGeracaoAberta(Sped sped);
// An export of an open closing.
QString mensagemExportacaoAberta(Sped sped);
// No path given: the ECD generation's refusal, and the one of the ECF and of both exports.
QString mensagemSemCaminhoEcd();
QString mensagemSemCaminho();
// A substitute ECD without a stored verification term.
QString mensagemSemTermo();
// The ECF's purpose not chosen.
QString mensagemSemFinalidadeEcf();
// Nothing stored to export.
QString mensagemSemArquivo(Sped sped);
QString mensagemExportado();
// A layout version this system has no generator for.
QString mensagemSemGerador(Sped sped, const QString& versao);

// The ECF layout of a closing's period: BuscaVersaoECF of its start date and special
// situation. A period without an ECF layout (before the ECF existed, or a year whose
// layout is not published yet) gets no version and the refusal, which names the year
// and the years and layouts this system writes; the screen and the command line refuse
// with it before any file exists.
struct LeiauteEcf {
    QString versao;  // "0012"; empty when refused
    QString recusa;
};
LeiauteEcf leiauteEcf(hostdb::Routines& routines, const QDate& dataInicial, int situacaoEspecial);

} // namespace closing
