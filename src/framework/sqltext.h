#pragma once
// Statement rewriting of the list screens, the search dialog and the filter dialog.
//
// A main or search statement is a list of lines divided by two marker lines:
// everything before "/* Clausula WHERE */" is the screen's fixed statement, the lines
// from that marker up to "/* Clausula ORDER BY */" are the condition, and the lines from
// the ORDER BY marker on are the ordering. Sorting, searching and filtering each rewrite
// their own part and leave the others alone.
//
// Column names enter a statement only as double-quoted identifiers taken from the
// statement's own field names; values the user typed never enter it: they become bound
// parameters.
//
// Errors: CriterioInvalido when a filter criterion cannot be built (a column that is
// not one of the statement's, an unknown operator, a value that is not a number for a
// number column); DataInvalida when a date criterion is not a dd/mm/yyyy date.
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

namespace framework::sql {

inline const QString MarcadorWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString MarcadorOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// Index of the last line holding the text, -1 when none.
int ultimaLinhaCom(const QStringList& linhas, const QString& texto);

// A field name of a statement as a double-quoted identifier (a double quote inside it
// doubled). PostgreSQL folds unquoted names to lower case and the datasets present such
// names in upper case, so there a name written wholly in upper case is quoted in lower
// case: "CODIGO" refers to the column codigo. SQLite matches quoted names without
// regard to case.
QString identificador(db::Engine engine, const QString& nomeCampo);

// When the ordering rewrite adds the WHERE marker line in front of the ORDER BY block.
enum class RegraWhere {
    Nunca,             // the search dialog
    SeAusenteNoTexto,  // list screens: when the statement holds no WHERE marker anywhere
    SeSemOrderBy,      // detail screens: whenever no ORDER BY marker line was found
};

// Drops the last ORDER BY marker line and everything after it, then appends (by the
// rule) the WHERE marker, the ORDER BY marker and "ORDER BY <campo>[ <direcao>]".
// campoSql is already an identifier (see identificador()).
QStringList ordenaPor(QStringList linhas, const QString& campoSql, RegraWhere regra, const QString& direcao = {});

// A piece of a condition: its text and the values of its parameters.
struct Parametro {
    QString nome;
    QVariant valor;
};
using Parametros = std::vector<Parametro>;

// --- Search dialog ---------------------------------------------------------------

enum class Caixa { Maiusculas, Minusculas, Identico };

// The comparisons of the search dialog, in the order of its list.
const QStringList& comparacoesPesquisa();  // "Iniciado", "Finalizado", "Contendo", "=", ...

// The search statement of a given statement: "SELECT * FROM (", the statement, ")",
// the two markers and, when ordem is not empty, "ORDER BY <ordem in quotes>".
QStringList montaPesquisa(db::Engine engine, const QString& sql, const QString& ordem);

// The condition line of a search ("WHERE ..."), with the searched text (blanks around
// it removed) as the parameter PESQUISA_TEXTO. Text comparisons compare the column as
// text, so that numbers and dates can be searched by their digits on every engine.
std::pair<QString, Parametros> condicaoPesquisa(db::Engine engine, const QString& campo, Caixa caixa,
                                                const QString& comparacao, const QString& texto);

// Replaces the condition: the lines from the last WHERE marker up to (not including)
// the last ORDER BY marker give way to the WHERE marker and the condition line.
QStringList aplicaCondicao(QStringList linhas, const QString& condicao);

// --- Filter dialog ---------------------------------------------------------------

struct Criterio {
    QString conector;  // "E", "OU"
    QString campo;
    QString operador;  // "IGUAL", ..., "NULO", "DENTRO"
    QString valor1;
    QString valor2;
};

class CriterioInvalido : public korvo::Error {
public:
    using korvo::Error::Error;
};
class DataInvalida : public korvo::Error {
public:
    using korvo::Error::Error;
};

// The operators of the filter dialog, sorted as its list shows them.
const QStringList& operadoresFiltro();

struct Filtro {
    QStringList linhas;      // fixed part, then the WHERE marker and the condition lines
    QStringList ordenacao;   // the ORDER BY block that was in the statement, if any
    Parametros parametros;   // values of the criteria
    bool temCriterio = false;
};

// Rewrites a main statement with the criteria. campos are the statement's field names
// and types (the only names a criterion may use); nomesEmUso are the statement's own
// parameters, which the criteria's parameters must not shadow.
Filtro montaFiltro(const QStringList& sql, const std::vector<Criterio>& criterios, db::Engine engine,
                   const std::vector<std::pair<QString, db::Field::Type>>& campos, const QStringList& nomesEmUso);

} // namespace framework::sql
