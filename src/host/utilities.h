#pragma once
// The small database questions every screen asks, the scratch lists for long IN
// clauses, and a few helpers for editors and records. Each routine that touches the
// database runs its own query on the alias "Data_Base" and frees it before it returns,
// also when it fails.
//
// Names of tables, columns and sequences come from the calling code; they are still
// checked against a strict identifier pattern before they are put into a statement,
// and every value is a bound parameter. An extra condition given to BuscaCampo is
// checked to be a single expression (no ';', no comments) and takes its values as bound
// parameters too.
//
// Errors: database failures propagate as db::DatabaseError unless a routine says
// otherwise; korvo::Error carries the routine's own messages.
#include "db/connection.h"
#include "db/dataset.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QWidget;

namespace host {

// Name of the company in upper case; "<Todas>" for 0 or a negative code, without a
// query; empty when there is no such company.
QString NomeEmpresa(double codigoEmpresa);
// The current company's logo, or none (no row, no picture, any error).
std::optional<QImage> LogotipoEmpresa();
// The database user of the connection.
QString UsuarioAtual();
// First column of the first row of "SELECT campo FROM tabela WHERE campoChave = :1"
// (and "AND (condicao)" when given), or a null QVariant when there is no row. The key is
// bound as text (dates as dates); values of the condition come from parametros.
QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, const QVariant& valorChave,
                    const QString& condicao = {}, const QVariantMap& parametros = {});
// Statement lines BuscaCampo runs (for callers that log or test it).
QStringList BuscaCampoSql(const QString& tabela, const QString& campo, const QString& campoChave,
                          const QString& condicao = {});
// The session's current company (host routine GET_EMPRESA), as an integer.
QVariant EmpresaAtual();
// Next value of a sequence ("KORVO_FIS.SQ_NAME"; blanks around it removed). Any failure
// becomes the error "Sequence <name> não existe!".
qint64 ProximoValorSequencia(const QString& sequencia);
// MAX(campo) + 1 of a table, 1 for an empty table; 0 on any failure (never throws).
double ProximoCodigo(const QString& campo, const QString& tabela);
// Switches an editor between editable and read-only (read-only editors stay enabled,
// so their text can still be selected). Other widgets are left alone.
void HabilitaCampo(QWidget* editor, bool editavel);
// The database server's clock.
QDateTime DataServidor();
// Empties the scratch list of a key.
void LimpaClausulaIn(int chave);
// Adds one value to the scratch list of a key: numbers (16/32-bit integers, floating
// numbers, exact decimals, bytes) go to NUMERO, dates to DATA, texts to CARACTER; any
// other kind fails with "Tipo de dado inválido!" and inserts nothing.
void InsereClausulaIn(int chave, const QVariant& valor);
// The company that owns a branch code; the code itself when it is only a company; 0
// when unknown.
qint64 EmpresaDaFilial(double codigo);
// The second or third value by a condition. The condition must convert to a boolean
// (booleans, numbers, "true"/"false", numeric texts); anything else throws.
QVariant IIf(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso);

// True when the current record holds unsaved changes: a large-object or memo field
// marked as modified; in edit state a field whose text differs from its old value's; in
// insert state a field that is not null. A null, closed or empty dataset: false.
bool RegistroAlterado(const db::Dataset* dataset);

// Strict identifiers: NAME, SCHEMA.NAME (letters, digits, '_' and '$', starting with a
// letter or '_', at most 128 characters per part).
bool isSqlIdentifier(const QString& name, int maxParts = 2);
// A condition fit to be put inside "AND ( ... )": no statement separator, no comment,
// balanced quotes and parentheses.
bool isSafeCondition(const QString& condition);

} // namespace host
