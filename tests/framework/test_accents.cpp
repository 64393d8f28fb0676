// Search and filter conditions run on both engines over accented texts: the same rows
// whatever the engine, with case folded by Unicode rules and LIKE heeding case.
#include "fixture.h"

#include "db/query.h"
#include "framework/sqltext.h"

namespace {

using namespace framework::sql;

class AccentedTexts : public fwtest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        historicos({{1, "Depreciação Acumulada"},
                    {2, "DEPRECIAÇÃO DE VEÍCULOS"},
                    {3, "depreciação"},
                    {4, "Idêntico"},
                    {5, "IDÊNTICO"},
                    {6, "idêntico"},
                    {7, "Caixa geral"}});
    }
    QList<qint64> rows(const QStringList& sql, const Parametros& parametros)
    {
        db::Query q(connection(), sql);
        for (const Parametro& p : parametros) q.bind(p.nome, p.valor);
        q.open();
        QList<qint64> out;
        while (q.next()) out << q.integer(0);
        return out;
    }
    static const inline QString statement =
        QStringLiteral("SELECT CODIGO_HISTORICO CODIGO, DESCRICAO FROM KORVO_FIS.HISTORICO");
};

TEST_P(AccentedTexts, SearchFindsTheSameRowsOnEveryEngine)
{
    struct Case {
        Caixa caixa;
        const char* comparacao;
        const char* texto;
        QList<qint64> codigos;
    };
    const Case cases[] = {
        {Caixa::Maiusculas, "Contendo", "depreciação", {1, 2, 3}},
        {Caixa::Maiusculas, "=", "idêntico", {4, 5, 6}},
        {Caixa::Minusculas, "Iniciado", "DEPRECIAÇÃO", {1, 2, 3}},
        {Caixa::Minusculas, "Finalizado", "ÇÃO", {3}},
        {Caixa::Identico, "Contendo", "Depreciação", {1}},
        {Caixa::Identico, "Iniciado", "idê", {6}},
        {Caixa::Identico, "Finalizado", "ÇÃO", {}},
        {Caixa::Identico, "=", "IDÊNTICO", {5}},
        {Caixa::Identico, "Contendo", "caixa", {}},
    };
    for (const Case& c : cases) {
        const auto [condicao, parametros] = condicaoPesquisa(engine(), QStringLiteral("DESCRICAO"), c.caixa,
                                                             QString::fromUtf8(c.comparacao), QString::fromUtf8(c.texto));
        QStringList sql = aplicaCondicao(montaPesquisa(engine(), statement, QStringLiteral("CODIGO")), condicao);
        EXPECT_EQ(rows(sql, parametros), c.codigos) << int(c.caixa) << " " << c.comparacao << " " << c.texto;
    }
}

TEST_P(AccentedTexts, FilterPatternsHeedCaseOnEveryEngine)
{
    const QStringList sql{QStringLiteral("SELECT * FROM ("), statement, QStringLiteral(") H"), MarcadorOrderBy,
                          QStringLiteral("ORDER BY ") + identificador(engine(), QStringLiteral("CODIGO"))};
    const std::vector<std::pair<QString, db::Field::Type>> campos{{QStringLiteral("CODIGO"), db::Field::Type::Integer},
                                                                  {QStringLiteral("DESCRICAO"), db::Field::Type::Text}};
    struct Case {
        const char* operador;
        const char* valor;
        QList<qint64> codigos;
    };
    const Case cases[] = {
        {"CONTENDO", "ção", {1, 3}}, {"CONTENDO", "ÇÃO", {2}}, {"INICIADO", "Idê", {4}},
        {"FINALIZADO", "TICO", {5}}, {"IGUAL", "idêntico", {6}}, {"CONTENDO", "CAIXA", {}},
    };
    for (const Case& c : cases) {
        const Filtro f = montaFiltro(sql, {{QStringLiteral("E"), QStringLiteral("DESCRICAO"), QString::fromUtf8(c.operador),
                                            QString::fromUtf8(c.valor), {}}},
                                     engine(), campos, {});
        EXPECT_EQ(rows(f.linhas + f.ordenacao, f.parametros), c.codigos) << c.operador << " " << c.valor;
    }
}

KORVO_INSTANTIATE_ENGINES(AccentedTexts);

} // namespace
