#pragma once
// The properties the search and filter statement builder (framework/sqltext.h) must keep
// whatever the user types, checked in one place for the randomised test
// (tests/framework/test_sqltext.cpp, fixed seeds) and the fuzz target of fuzz/. Each check
// returns what went wrong, with the input, or an empty string when the property holds:
//   - the statement a search or a filter builds is the same whatever was typed (the text
//     lives in the bound values only), and every parameter it names is given;
//   - a typed value is refused only with the filter's own errors, and text is never
//     refused;
//   - a column name always becomes one quoted identifier, never a parameter or more text.
#include "db/sqlparams.h"
#include "framework/sqltext.h"

#include <QRegularExpression>
#include <string>
#include <utility>
#include <vector>

namespace filterchecks {

// The statement a list screen starts from, and its columns with their types.
inline const QStringList& baseStatement()
{
    static const QStringList base{QStringLiteral("SELECT * FROM ("), QStringLiteral(" SELECT CODIGO \"Código\" FROM T"),
                                  QStringLiteral(") H")};
    return base;
}

inline const std::vector<std::pair<QString, db::Field::Type>>& columns()
{
    static const std::vector<std::pair<QString, db::Field::Type>> campos{
        {QStringLiteral("Código"), db::Field::Type::Integer},
        {QStringLiteral("Descrição"), db::Field::Type::Text},
        {QStringLiteral("DATA"), db::Field::Type::Date},
        {QStringLiteral("VALOR"), db::Field::Type::Decimal},
    };
    return campos;
}

inline std::string input(const QString& typed, const QString& typed2)
{
    return " (typed: \"" + typed.toStdString() + "\", \"" + typed2.toStdString() + "\")";
}

// Every comparison of the search and every operator of the filter on every column, with
// the two texts typed as its values.
inline std::string checkTypedText(const QString& typed, const QString& typed2, db::Engine engine)
{
    using namespace framework::sql;
    for (const QString& comparacao : comparacoesPesquisa())
        for (const Caixa caixa : {Caixa::Maiusculas, Caixa::Minusculas, Caixa::Identico}) {
            const auto [linha, params] = condicaoPesquisa(engine, QStringLiteral("Descrição"), caixa, comparacao, typed);
            if (linha != condicaoPesquisa(engine, QStringLiteral("Descrição"), caixa, comparacao, QStringLiteral("x")).first)
                return "search " + comparacao.toStdString() + " put the text in the statement: " + linha.toStdString()
                    + input(typed, typed2);
            if (params.size() != 1u) return "search " + comparacao.toStdString() + " has no single value" + input(typed, typed2);
        }
    static const QRegularExpression otherItems(QStringLiteral("(, :FILTRO_\\w+)+"));
    const auto linhasDe = [](const Filtro& f) { return f.linhas.join(u'\n').replace(otherItems, QString()); };
    for (const auto& column : columns())
        for (const QString& operador : operadoresFiltro()) {
            const QString& campo = column.first;  // named, not bound: the lambda below captures it
            const db::Field::Type tipo = column.second;
            const auto monta = [&](const QString& v1, const QString& v2) {
                return montaFiltro(baseStatement(), {{QStringLiteral("E"), campo, operador, v1, v2}}, engine, columns(), {});
            };
            const QString ok1 = tipo == db::Field::Type::Date ? QStringLiteral("01/01/2024") : QStringLiteral("1");
            Filtro referencia;
            try {
                referencia = monta(ok1, operador == QLatin1String("NULO") ? QString() : ok1);
            } catch (const korvo::Error&) {
                continue;  // no criterion of this operator on this column
            }
            const std::string where = " (" + campo.toStdString() + ' ' + operador.toStdString() + ')';
            try {
                const Filtro f = monta(typed, typed2);
                if (linhasDe(f) != linhasDe(referencia))
                    return "the filter put the text in the statement: " + f.linhas.join(u'\n').toStdString() + where
                        + input(typed, typed2);
                QStringList dados;
                for (const Parametro& p : f.parametros) dados << p.nome;
                QStringList usados = db::parseNamedParameters(f.linhas.join(u'\n'), engine).names;
                dados.sort();
                usados.sort();
                if (usados != dados)
                    return "the filter names " + usados.join(u',').toStdString() + " but gives " + dados.join(u',').toStdString()
                        + where + input(typed, typed2);
            } catch (const CriterioInvalido&) {
                if (tipo == db::Field::Type::Text) return "text was refused" + where + input(typed, typed2);
            } catch (const DataInvalida&) {
                if (tipo != db::Field::Type::Date) return "a date error on a column of another type" + where + input(typed, typed2);
            }
        }
    return {};
}

inline std::string checkColumnName(const QString& nome, db::Engine engine)
{
    const QString id = framework::sql::identificador(engine, nome);
    const db::ParsedSql parsed = db::parseNamedParameters(id + QStringLiteral(" = :V"), engine);
    if (parsed.names != QStringList{QStringLiteral("V")})
        return "the column name became " + id.toStdString() + " (input: \"" + nome.toStdString() + "\")";
    return {};
}

} // namespace filterchecks
