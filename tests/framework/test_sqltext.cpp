// Statement rewriting of the list screens, the search and the filter dialogs, without a
// database: the marker convention, identifiers and the parameters the values become.
#include "framework/sqltext.h"
#include "db/sqlparams.h"
#include "filterchecks.h"
#include "randomtext.h"

#include <gtest/gtest.h>

using namespace framework::sql;
using db::Engine;
using db::Field;

namespace {

const QStringList& base = filterchecks::baseStatement();

TEST(SqlText, TwoTitleClicksLeaveOneOrderingBlockAfterTheWhereMarker)
{
    QStringList sql = base;
    for (int i = 0; i < 2; ++i) sql = ordenaPor(sql, identificador(Engine::SQLite, QStringLiteral("Código")), RegraWhere::SeAusenteNoTexto);
    EXPECT_EQ(sql, (base + QStringList{MarcadorWhere, MarcadorOrderBy, QStringLiteral("ORDER BY \"Código\"")}));
    EXPECT_EQ(sql.filter(QStringLiteral("ORDER BY")).size(), 2);  // the marker and the clause
    EXPECT_EQ(sql.filter(MarcadorWhere).size(), 1);

    // A filter's condition stays where it is; the new ordering replaces the old one.
    QStringList filtrado = base + QStringList{MarcadorWhere, QStringLiteral("WHERE "), QStringLiteral("\"Código\" > :F")};
    filtrado = ordenaPor(filtrado, QStringLiteral("\"A\""), RegraWhere::SeAusenteNoTexto);
    filtrado = ordenaPor(filtrado, QStringLiteral("\"B\""), RegraWhere::SeAusenteNoTexto, QStringLiteral("DESC"));
    EXPECT_EQ(filtrado.mid(base.size()), (QStringList{MarcadorWhere, QStringLiteral("WHERE "), QStringLiteral("\"Código\" > :F"),
                                                      MarcadorOrderBy, QStringLiteral("ORDER BY \"B\" DESC")}));
}

TEST(SqlText, WhereMarkerRulesOfListDetailAndSearch)
{
    const QStringList comWhereNoMeio = base + QStringList{MarcadorWhere};
    const QStringList comOrdem = base + QStringList{MarcadorOrderBy, QStringLiteral("ORDER BY \"X\"")};
    struct Caso {
        QStringList sql;
        RegraWhere regra;
        bool acrescentaWhere;
    } casos[] = {
        {base, RegraWhere::SeAusenteNoTexto, true},       {comWhereNoMeio, RegraWhere::SeAusenteNoTexto, false},
        {base, RegraWhere::SeSemOrderBy, true},           {comOrdem, RegraWhere::SeSemOrderBy, false},
        {comWhereNoMeio, RegraWhere::SeSemOrderBy, true}, {base, RegraWhere::Nunca, false},
    };
    for (const Caso& c : casos) {
        const QStringList r = ordenaPor(c.sql, QStringLiteral("\"Y\""), c.regra);
        const qsizetype antes = c.sql.filter(MarcadorWhere).size(), depois = r.filter(MarcadorWhere).size();
        EXPECT_EQ(depois == antes + 1, c.acrescentaWhere) << r.join(u'|').toStdString();
        EXPECT_EQ(r.last(), QStringLiteral("ORDER BY \"Y\""));
    }
}

TEST(SqlText, IdentifiersAreQuotedAndFoldedNamesFollowPostgreSQL)
{
    EXPECT_EQ(identificador(Engine::SQLite, QStringLiteral("Descrição")), QStringLiteral("\"Descrição\""));
    EXPECT_EQ(identificador(Engine::PostgreSQL, QStringLiteral("Descrição")), QStringLiteral("\"Descrição\""));
    EXPECT_EQ(identificador(Engine::PostgreSQL, QStringLiteral("ID_HISTORICO")), QStringLiteral("\"id_historico\""));
    EXPECT_EQ(identificador(Engine::SQLite, QStringLiteral("ID_HISTORICO")), QStringLiteral("\"ID_HISTORICO\""));
    // A double quote cannot end the identifier.
    EXPECT_EQ(identificador(Engine::SQLite, QStringLiteral("a\" OR 1=1 --")), QStringLiteral("\"a\"\" OR 1=1 --\""));
}

TEST(SqlText, SearchTextIsABoundParameterWithItsWildcards)
{
    struct Caso {
        Caixa caixa;
        const char* comparacao;
        const char* texto;
        const char* linha;
        const char* valor;
    } casos[] = {
        {Caixa::Maiusculas, "Contendo", " d'oeste ", "WHERE UPPER(CAST(\"Descrição\" AS VARCHAR(4000))) LIKE :PESQUISA_TEXTO", "%D'OESTE%"},
        {Caixa::Minusculas, "Iniciado", "Cx", "WHERE LOWER(CAST(\"Descrição\" AS VARCHAR(4000))) LIKE :PESQUISA_TEXTO", "cx%"},
        {Caixa::Identico, "Finalizado", "Geral", "WHERE CAST(\"Descrição\" AS VARCHAR(4000)) LIKE :PESQUISA_TEXTO", "%Geral"},
        {Caixa::Identico, ">=", "10", "WHERE \"Descrição\" >= :PESQUISA_TEXTO", "10"},
    };
    for (const Caso& c : casos) {
        const auto [linha, params] = condicaoPesquisa(Engine::PostgreSQL, QStringLiteral("Descrição"), c.caixa,
                                                      QString::fromUtf8(c.comparacao), QString::fromUtf8(c.texto));
        EXPECT_EQ(linha, QString::fromUtf8(c.linha));
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].valor.toString(), QString::fromUtf8(c.valor));
    }
    // The condition goes between the markers, in place of the previous one.
    QStringList sql = montaPesquisa(Engine::SQLite, QStringLiteral("SELECT 1 A"), QStringLiteral("A"));
    sql = aplicaCondicao(sql, QStringLiteral("WHERE x"));
    sql = aplicaCondicao(sql, QStringLiteral("WHERE y"));
    EXPECT_EQ(sql, (QStringList{QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT 1 A"), QStringLiteral(") PESQUISA"),
                                MarcadorWhere, QStringLiteral("WHERE y"), MarcadorOrderBy, QStringLiteral("ORDER BY \"A\"")}));
}

const auto& campos = filterchecks::columns();

TEST(SqlText, FilterCriteriaBecomeConditionLinesWithBoundValues)
{
    const QStringList sql = base + QStringList{MarcadorWhere, QStringLiteral("WHERE "), QStringLiteral("velho = 1"),
                                               MarcadorOrderBy, QStringLiteral("ORDER BY \"Código\"")};
    const std::vector<Criterio> criterios{
        {QStringLiteral("E"), QStringLiteral(" Código "), QStringLiteral("MAIOR"), QStringLiteral(" 10 "), {}},
        {QStringLiteral("E"), QStringLiteral("Descrição"), QStringLiteral("CONTENDO"), QStringLiteral("CAIXA"), {}},
        {QStringLiteral("OU"), QStringLiteral("DATA"), QStringLiteral("ENTRE"), QStringLiteral("01/01/2024"), QStringLiteral("31/01/2024")},
        {QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("DENTRO"), QStringLiteral("1, 2 ,3"), {}},
        {QStringLiteral("E"), QStringLiteral("Descrição"), QStringLiteral("NULO"), {}, {}},
        {QStringLiteral("E"), QStringLiteral("VALOR"), QStringLiteral("MENOR IGUAL"), QStringLiteral("1.234,56"), {}},
    };
    const Filtro f = montaFiltro(sql, criterios, Engine::SQLite, campos, {QStringLiteral("EMPRESA")});
    EXPECT_EQ(f.ordenacao, (QStringList{MarcadorOrderBy, QStringLiteral("ORDER BY \"Código\"")}));
    EXPECT_EQ(f.linhas, (base + QStringList{
                                   MarcadorWhere,
                                   QStringLiteral("WHERE "),
                                   QStringLiteral("\"Código\" > :FILTRO_1"),
                                   QStringLiteral("AND KORVO_LIKE(:FILTRO_2, \"Descrição\") = 1"),
                                   QStringLiteral("OR \"DATA\" BETWEEN :FILTRO_3_A AND :FILTRO_3_B"),
                                   QStringLiteral("AND \"Código\" IN (:FILTRO_4_1, :FILTRO_4_2, :FILTRO_4_3)"),
                                   QStringLiteral("AND \"Descrição\" IS NULL"),
                                   QStringLiteral("AND \"VALOR\" <= :FILTRO_6"),
                               }));
    ASSERT_EQ(f.parametros.size(), 8u);
    EXPECT_EQ(f.parametros[0].valor, QVariant(qlonglong(10)));
    EXPECT_EQ(f.parametros[1].valor, QVariant(QStringLiteral("%CAIXA%")));
    EXPECT_EQ(f.parametros[2].valor, QVariant(QDate(2024, 1, 1)));
    EXPECT_EQ(f.parametros[3].valor, QVariant(QDate(2024, 1, 31)));
    EXPECT_EQ(f.parametros[5].valor, QVariant(qlonglong(2)));
    EXPECT_EQ(f.parametros[7].valor.value<db::Decimal>(), db::Decimal::fromString(u"1234.56"));

    // No criteria: the condition and its marker go, the ordering stays.
    const Filtro vazio = montaFiltro(sql, {}, Engine::SQLite, campos, {});
    EXPECT_EQ(vazio.linhas, base);
    EXPECT_FALSE(vazio.temCriterio);
}

TEST(SqlText, FilterRefusesWhatCannotBecomeACondition)
{
    const auto monta = [](Criterio c) { return montaFiltro(base, {c}, Engine::SQLite, campos, {}); };
    EXPECT_THROW(monta({QStringLiteral("E"), QStringLiteral("DATA"), QStringLiteral("IGUAL"), QStringLiteral("31/02/2024"), {}}),
                 DataInvalida);
    try {
        monta({QStringLiteral("E"), QStringLiteral("DATA"), QStringLiteral("IGUAL"), QStringLiteral("2024-02-01"), {}});
        ADD_FAILURE();
    } catch (const DataInvalida& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"));
    }
    EXPECT_THROW(monta({QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("IGUAL"), QStringLiteral("abc"), {}}),
                 CriterioInvalido);
    // A number is bound as typed or refused: beyond 64 bits it stays a decimal (never wraps
    // around to another number), beyond what a decimal holds it is refused.
    const Filtro grande = monta({QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("IGUAL"), QStringLiteral("99999999999999999999"), {}});
    EXPECT_EQ(grande.parametros[0].valor.value<db::Decimal>(), db::Decimal::fromString(u"99999999999999999999"));
    EXPECT_THROW(monta({QStringLiteral("E"), QStringLiteral("VALOR"), QStringLiteral("IGUAL"), QString(40, u'1'), {}}), CriterioInvalido);
    // Only the statement's own columns, only the listed operators.
    EXPECT_THROW(monta({QStringLiteral("E"), QStringLiteral("1=1) OR (\"Código\""), QStringLiteral("IGUAL"), QStringLiteral("1"), {}}),
                 CriterioInvalido);
    EXPECT_THROW(monta({QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("= 1 OR 1 ="), QStringLiteral("1"), {}}),
                 CriterioInvalido);
    // Parameters never take a name of the statement's own.
    const Filtro f = montaFiltro(base, {{QStringLiteral("E"), QStringLiteral("Código"), QStringLiteral("IGUAL"), QStringLiteral("1"), {}}},
                                 Engine::SQLite, campos, {QStringLiteral("filtro_1")});
    EXPECT_EQ(f.parametros[0].nome, QStringLiteral("FILTRO_X_1"));
}

// Thousands of typed texts (quotes, comments, "::", control and non-ASCII characters):
// the statement a search or a filter builds is the same whatever was typed (the text
// lives in the bound values only), every parameter it names is given, and a refused
// value is refused with the filter's own errors (filterchecks.h, shared with fuzz/).
TEST(SqlText, RandomisedTypedTextNeverEntersTheStatement)
{
    // Found by fuzz/fuzz_filter: a number too long for a decimal overflowed while it was read.
    for (const char* found : {"1111111111111111111111111111111\n", "99999999999999999999"})
        for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL})
            ASSERT_EQ(filterchecks::checkTypedText(QString::fromUtf8(found), QString::fromUtf8(found), engine), "");
    testdb::RandomText random(2);
    for (int i = 0; i < 2000; ++i) {
        const QString typed = random.text(8), typed2 = random.text(4);
        const Engine engine = i % 2 ? Engine::SQLite : Engine::PostgreSQL;
        ASSERT_EQ(filterchecks::checkTypedText(typed, typed2, engine), "");
        ASSERT_EQ(filterchecks::checkColumnName(random.text(6), engine), "");
    }
}

} // namespace
