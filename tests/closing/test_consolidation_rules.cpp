// The rules of a closing's consolidation data and extemporaneous entries without a
// window (closing::ConsolidationRules), on SQLite and PostgreSQL: which companies and
// accounts are accepted, the consolidated chart's MAPEAMENTO and SITUACAO, the removal
// of a company with what depends on it, and the declaration of extemporaneous entries.
#include "closing/consolidationrules.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"

#include "db/query.h"
#include "faultsweep.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QSqlRecord>
#include <cstdio>

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using closing::ApuracaoConsolidada;
using closing::ConsolidationRules;
using closing::Recusa;
using db::Decimal;
namespace msg = closing::consolidacao;

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Fixture for the rules without a window. SetUp leaves the charts and the two closings in place
// but no consolidated company, mapping or eliminated value, so a test stores whatever its checks
// build on, in the order it needs.
class ConsolidationRulesTest : public testdb::EngineTest {
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, and so does a
        // skip. Without this check the schema would be created on a connection that may not be
        // there.
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        // 1: the closing's company; 2 and 6: head companies the user sees; 3: a head
        // company of another user; 4: a branch of 1; 5: an affiliated company of 1
        // (a head company of its own).
        for (int e : {1, 2, 3, 4, 5, 6})
            exec(QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC)"
                                " VALUES (%1, 'EMPRESA %1', 'J', '1111111100%1%1%1%1')")
                     .arg(e));
        // Company 3 is left out, and that alone makes it another user's: like 2 and 6 it has no
        // FILIAL row, so the permission is the one thing that tells it from an acceptable head
        // company.
        for (int e : {1, 2, 4, 5, 6}) exec(QStringLiteral("INSERT INTO KORVO.EMPRESAS_PERMITIDAS VALUES (%1)").arg(e));
        // COLIGADA 0 makes company 4 a plain branch, refused as a consolidated company. The next
        // row differs in COLIGADA 1, and company 5 is accepted although it too hangs under company
        // 1.
        exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO,"
             " COLIGADA, PADRAO) VALUES (1, 1, 4, 2, 1, 0, 0)");
        exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO,"
             " COLIGADA, PADRAO) VALUES (2, 1, 5, 3, 1, 1, 0)");
        // Charts: "1" (synthetic) with the leaves "1.1" and "1.2"; the key (and number)
        // is 10 × company + 0, 1 or 2.
        for (int e : {1, 2, 5, 6}) {
            // The synthetic account goes in before its leaves, which name its key as their parent.
            // For company 2 that gives 20 for "1", 21 for "1.1" and 22 for "1.2". Companies 3 and
            // 4 get no chart, so an account number such as 31 or 41 matches no row.
            conta(e * 10, e, QStringLiteral("1"), QVariant());
            conta(e * 10 + 1, e, QStringLiteral("1.1"), e * 10);
            conta(e * 10 + 2, e, QStringLiteral("1.2"), e * 10);
        }
        exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
             " ECF_FORMA_APURACAO, ESCRITURACAO_CONSOLIDADA) VALUES (100, 1, :i, :f, 'A', 1)",
             {{"i", d(2023, 1, 1)}, {"f", d(2023, 12, 31)}});
        // The following year's closing of the same company, without ESCRITURACAO_CONSOLIDADA. It
        // serves as the other closing when an entry is declared a second time, and as the new one
        // that takes over the companies of closing 100.
        exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
             " ECF_FORMA_APURACAO) VALUES (101, 1, :i, :f, 'A')",
             {{"i", d(2024, 1, 1)}, {"f", d(2024, 12, 31)}});
        routines = std::make_unique<hostdb::LocalRoutines>(connection());
        rules = std::make_unique<ConsolidationRules>(connection(), *routines);
    }

    // Runs one statement with named parameters. The map's keys are the placeholder names without
    // the colon, so {"i", ...} fills :i.
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }
    qint64 count(const QString& sql)
    {
        db::Query q(connection(), sql);
        return q.scalar().toLongLong();
    }
    // The key and the account number share the placeholder :k, so they are equal and a test can
    // use one for the other. A null pai makes the account a root of the chart.
    void conta(int chave, int empresa, const QString& classificacao, const QVariant& pai)
    {
        exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO,"
             " DESCRICAO, SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (:k, :e, :k, :c, :desc, :p, 1, 1)",
             {{"k", chave}, {"e", empresa}, {"c", classificacao}, {"desc", QStringLiteral("CONTA %1").arg(chave)},
              {"p", pai}});
    }
    // A row ready to be saved, covering the whole of closing 100 unless dates are given. The two
    // percentages are zero, which lies inside the accepted 0 to 100, so a refusal in a test comes
    // from what the test changed. The id is left alone: saving the row fills it in.
    closing::EmpresaConsolidada empresa(qint64 codigo, QDate inicio = d(2023, 1, 1), QDate fim = d(2023, 12, 31))
    {
        closing::EmpresaConsolidada e;
        e.codigoEmpresa = codigo;
        e.inicio = inicio;
        e.fim = fim;
        e.participacao = Decimal(0);
        e.percentual = Decimal(0);
        return e;
    }
    // The refusal's message, empty when the action went through.
    static QString recusa(const std::function<void()>& action)
    {
        // Only a Recusa becomes text. Another exception passes through and fails the test, so a
        // database error cannot be mistaken for a rule that refused.
        try {
            action();
        } catch (const Recusa& r) {
            return r.message();
        }
        return {};
    }

    // Repeats the id, company and period of row 100 from SetUp. A change of the dates there has to
    // be made here too, or the period checks and the stored closing drift apart.
    const ApuracaoConsolidada ap{100, 1, d(2023, 1, 1), d(2023, 12, 31)};
    // Declared before rules, which is built on it: members are destroyed in reverse order, so
    // rules goes first and the routines outlive it.
    std::unique_ptr<hostdb::LocalRoutines> routines;
    std::unique_ptr<ConsolidationRules> rules;
};

TEST_P(ConsolidationRulesTest, ConsolidatedCompanyChecks)
{
    const QString dup = QStringLiteral("A Empresa informada já está consolidada nesta Apuração! Por favor, verifique!");
    // Kept as a variable of its own because the save writes the new id and the company's name into
    // it, and the changes further down need that id to reach the same row.
    closing::EmpresaConsolidada dois = empresa(2);
    ASSERT_EQ(recusa([&] { rules->gravaEmpresa(ap, dois); }), QString());  // the closing's own period
    ASSERT_GT(dois.id, 0);
    EXPECT_EQ(dois.razaoSocial, QStringLiteral("EMPRESA 2"));

    struct Case {
        const char* name;
        closing::EmpresaConsolidada row;
        QString expected;
    };
    // Company 6 would be accepted with these dates, so 101, one above the limit, is the only
    // reason left to refuse it.
    closing::EmpresaConsolidada fora = empresa(6);
    fora.participacao = Decimal(101);
    // The period cases miss by one day on either side: 31/12/2022 is the day before the closing
    // starts and 01/01/2024 the day after it ends. They use company 6, which is otherwise
    // acceptable and is refused in each of its cases. The duplicate case relies on company 2
    // having been saved above.
    const Case cases[] = {
        {"starts before the closing", empresa(6, d(2022, 12, 31)), msg::kPeriodoForaDaApuracao},
        {"ends after the closing", empresa(6, d(2023, 1, 1), d(2024, 1, 1)), msg::kPeriodoForaDaApuracao},
        {"ends before it starts", empresa(6, d(2023, 6, 1), d(2023, 5, 31)), msg::kPeriodoForaDaApuracao},
        {"no dates", empresa(6, QDate(), QDate()), msg::kPeriodoForaDaApuracao},
        {"a branch", empresa(4), msg::kEmpresaNaoMatriz},
        {"another user's company", empresa(3), msg::kEmpresaNaoMatriz},
        {"no company", empresa(0), msg::kEmpresaNaoMatriz},
        {"an unknown company", empresa(99), msg::kEmpresaNaoMatriz},
        {"participation over 100", fora, QStringLiteral("O Percentual de Participação deve estar entre 0 e 100! Por favor, verifique!")},
        {"the same company twice", empresa(2), dup},
        {"an affiliated company inside the period", empresa(5, d(2023, 3, 1), d(2023, 9, 30)), QString()},
    };
    for (const Case& c : cases) {
        // Saving writes into the row it is given, and the cases are const, so the call works on a
        // copy.
        closing::EmpresaConsolidada row = c.row;
        EXPECT_EQ(recusa([&] { rules->gravaEmpresa(ap, row); }), c.expected) << c.name;
    }
    // Company 2 from the start of the test and company 5 from the last case. A refused case that
    // left a row behind would raise the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = 100"), 2);
    // A change of a stored row is checked too.
    dois.fim = d(2024, 1, 31);
    EXPECT_EQ(recusa([&] { rules->gravaEmpresa(ap, dois); }), msg::kPeriodoForaDaApuracao);
    dois.fim = d(2023, 6, 30);
    dois.participacao = Decimal(40);
    // The row is saved again with its own id, so the duplicate check must not count the row being
    // changed: company 2 is already stored, by this very row.
    EXPECT_EQ(recusa([&] { rules->gravaEmpresa(ap, dois); }), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE CODIGO_EMPRESA = 2"
                    " AND PARTICIPACAO = 40"),
              1);
    // The search offers the head companies the user sees.
    QList<qint64> oferecidas;
    // Left out are 1, the closing's own company, 3, which the user may not see, and the branch 4.
    // Companies 2 and 5 are still offered although closing 100 already consolidates them. The list
    // comparison also fixes the ascending order.
    for (const auto& e : rules->empresasMatriz(1)) oferecidas << e.codigo;
    EXPECT_EQ(oferecidas, (QList<qint64>{2, 5, 6}));
}

TEST_P(ConsolidationRulesTest, MappingAndEliminatedValueChecks)
{
    // Tries a mapping onto account 11, the closing company's "1.1", and returns the refusal. An id
    // of 0 asks for a new row, another id changes the stored row that has it.
    const auto mapeia = [&](qint64 empresa, qint64 numero, qint64 id = 0) {
        closing::Mapeamento m;
        m.id = id;
        m.codigoEmpresa = empresa;
        m.numeroConta = numero;
        return recusa([&] { rules->gravaMapeamento(ap, 11, m); });
    };
    // Tries an eliminated value on account 11. A valor of nullopt stands for a field left empty,
    // which is not the same input as a zero.
    const auto elimina = [&](qint64 participante, qint64 contra, std::optional<Decimal> valor, QString tipo) {
        closing::ValorEliminado v;
        v.empresaParticipante = participante;
        v.numeroContraPartida = contra;
        v.valor = valor;
        v.tipo = tipo;
        return recusa([&] { rules->gravaValorEliminado(ap, 11, v); });
    };
    struct Case {
        const char* name;
        QString got;
        QString expected;
    };
    // The attempts run while this array is built, from top to bottom, since a braced list is
    // evaluated in order. The accepted mapping of 21 must therefore stand before the second
    // attempt at it. The first two cases also fix an order inside the rules: accounts 41 and 31 do
    // not exist, yet the refusal speaks of the company. A mapped account must belong to the mapped
    // company, a counterpart to the closing's company: 21 is right for the first and not found for
    // the second.
    const Case cases[] = {
        {"mapped: a branch", mapeia(4, 41), msg::kEmpresaNaoMatriz},
        {"mapped: another user's company", mapeia(3, 31), msg::kEmpresaNaoMatriz},
        {"mapped: no account", mapeia(2, 0), msg::kMapeamentoSemConta},
        {"mapped: own company", mapeia(1, 12), msg::kMapeamentoEmpresaPropria},
        {"mapped: synthetic account", mapeia(2, 20), msg::kContaSintetica},
        {"mapped: account of another company", mapeia(2, 61), msg::kContaNaoEncontrada},
        {"mapped: accepted", mapeia(2, 21), QString()},
        {"mapped: the same account twice", mapeia(2, 21),
         QStringLiteral("A Conta informada já está mapeada nesta Apuração! Por favor, verifique!")},
        {"eliminated: a branch", elimina(4, 12, Decimal(5), "D"), msg::kEmpresaNaoMatriz},
        {"eliminated: no participant", elimina(0, 12, Decimal(5), "D"),
         QStringLiteral("É necessário informar a Empresa Participante! Por favor, verifique!")},
        {"eliminated: no counterpart", elimina(2, 0, Decimal(5), "D"),
         QStringLiteral("É necessário informar a Contra Partida! Por favor, verifique!")},
        {"eliminated: synthetic counterpart", elimina(2, 10, Decimal(5), "D"), msg::kContaSintetica},
        {"eliminated: counterpart of another company", elimina(2, 21, Decimal(5), "D"), msg::kContaNaoEncontrada},
        {"eliminated: no value", elimina(2, 12, std::nullopt, "D"),
         QStringLiteral("É necessário informar um Valor maior que zero! Por favor, verifique!")},
        {"eliminated: no D/C", elimina(2, 12, Decimal(5), ""),
         QStringLiteral("É necessário informar D ou C em D/C! Por favor, verifique!")},
        {"eliminated: accepted", elimina(2, 12, Decimal(5), "c"), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // One row from the single accepted mapping: the refused ones stored nothing, and neither did
    // the second attempt at account 21.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA"), 1);
    // The accepted value was given with a small "c", so finding it under 'C' shows that the letter
    // is stored in capitals.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE TIPO = 'C' AND CONTRA_PARTIDA = 12"), 1);

    // A stored mapping moved onto the closing's company is refused like a new one.
    const qint64 id = rules->mapeamentos(ap, 11).back().id;  // the manual row (company 2)
    EXPECT_EQ(mapeia(1, 12, id), msg::kMapeamentoEmpresaPropria);
    // The same row moves from account 21 to 22 of company 2. The check below looks for 22, so a
    // save that reported success without writing would be noticed.
    EXPECT_EQ(mapeia(2, 22, id), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CONTA_CONSOLIDADA = 22"), 1);
}

TEST_P(ConsolidationRulesTest, AutomaticMappingRowIsNeitherChangedNorDeleted)
{
    closing::Mapeamento m;
    m.codigoEmpresa = 2;
    m.numeroConta = 21;
    rules->gravaMapeamento(ap, 11, m);
    // Two rows come back although one was saved: the closing company's account mapped to itself is
    // added to the list. The table itself holds just the manual row, as the count further down
    // shows.
    const auto rows = rules->mapeamentos(ap, 11);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].automatico);  // company 1 first
    EXPECT_EQ(rows[0].origem(), QStringLiteral("Automático"));
    EXPECT_EQ(rows[0].numeroConta, 11);
    EXPECT_EQ(rows[1].origem(), QStringLiteral("Manual"));
    // Company 2 with account 22 would be accepted as a manual mapping, so the refusal can only
    // come from the row being automatic.
    closing::Mapeamento automatico = rows[0];
    automatico.codigoEmpresa = 2;
    automatico.numeroConta = 22;
    EXPECT_FALSE(recusa([&] { rules->gravaMapeamento(ap, 11, automatico); }).isEmpty());
    EXPECT_FALSE(recusa([&] { rules->excluiMapeamento(rows[0]); }).isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA"), 1);
    // The manual row of the same list can be removed, which shows that the refusal above hangs on
    // the kind of row and not on the call.
    rules->excluiMapeamento(rows[1]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA"), 0);
}

TEST_P(ConsolidationRulesTest, ChartShowsMappingAndSituationForTwoConsolidatedCompanies)
{
    // The closing's own company comes with the preparation; 2 and 6 are added, and the
    // preparation maps the leaves of 2 (none were mapped) but not of 6 (added after).
    closing::EmpresaConsolidada dois = empresa(2);
    rules->gravaEmpresa(ap, dois);
    // Must stand between the two saves. It adds the closing's company and maps the leaves of the
    // companies present at that moment; after the second save it would find company 6 as well, and
    // "1.2" would no longer lack a mapping.
    rules->preparaConsolidacao(ap);
    closing::EmpresaConsolidada seis = empresa(6);
    rules->gravaEmpresa(ap, seis);
    closing::Mapeamento m;
    m.codigoEmpresa = 6;
    m.numeroConta = 61;
    // Company 6 gets a mapping on "1.1" alone. That leaves "1.1" with three companies and "1.2"
    // with two.
    rules->gravaMapeamento(ap, 11, m);
    closing::ValorEliminado v;
    v.empresaParticipante = 2;
    v.numeroContraPartida = 12;
    v.valor = Decimal::fromString(u"10.25");
    v.tipo = QStringLiteral("D");
    rules->gravaValorEliminado(ap, 11, v);
    // The id goes back to 0 so that the next save adds a row instead of changing the one just
    // stored. The two D values then add up to 10.25 + 0.75 = 11, with the C value of 3 kept apart.
    v.id = 0;
    v.valor = Decimal::fromString(u"0.75");
    rules->gravaValorEliminado(ap, 11, v);
    v.id = 0;
    v.tipo = QStringLiteral("C");
    v.valor = Decimal(3);
    rules->gravaValorEliminado(ap, 11, v);

    const auto plano = rules->planoConsolidado(ap);
    ASSERT_EQ(plano.size(), 3u);
    struct Expected {
        QString classificacao;
        std::optional<int> mapeamento;
        QString situacao;
        Decimal d, c;
    };
    // SITUACAO is "C" where the mapped companies reach the three consolidated ones and "I" where
    // they fall short, as with 2 of 3 on "1.2". The synthetic account has no mapping count at all,
    // not a zero, and still shows "C".
    const Expected expected[] = {
        {"1", std::nullopt, "C", Decimal(0), Decimal(0)},
        {"1.1", 3, "C", Decimal(11), Decimal(3)},  // own, 2 and 6
        {"1.2", 2, "I", Decimal(0), Decimal(0)},   // own and 2: 6 is missing
    };
    // The bound is the size of the result, and the ASSERT on three rows above keeps the index
    // inside expected.
    for (size_t i = 0; i < plano.size(); ++i) {
        SCOPED_TRACE(expected[i].classificacao.toStdString());
        EXPECT_EQ(plano[i].classificacao, expected[i].classificacao);
        EXPECT_EQ(plano[i].mapeamento, expected[i].mapeamento);
        EXPECT_EQ(plano[i].situacao, expected[i].situacao);
        EXPECT_EQ(plano[i].eliminadoD, expected[i].d);
        EXPECT_EQ(plano[i].eliminadoC, expected[i].c);
        EXPECT_EQ(plano[i].qtdeEmpresasConsolidadas, 3);
    }
    EXPECT_EQ(plano[0].possuiFilhos, 1);
    // The indentation belongs to the returned description, eight spaces for an account of level 2,
    // so the text differs from the stored "CONTA 11".
    EXPECT_EQ(plano[1].descricaoConta, QStringLiteral("        CONTA 11"));  // level 2
}

TEST_P(ConsolidationRulesTest, RemovingACompanyTakesItsMappingsAndEliminatedValues)
{
    closing::EmpresaConsolidada dois = empresa(2), seis = empresa(6);
    rules->gravaEmpresa(ap, dois);
    rules->gravaEmpresa(ap, seis);
    for (auto [codigo, numero] : {std::pair{2, 21}, std::pair{2, 22}, std::pair{6, 61}}) {
        closing::Mapeamento m;
        m.codigoEmpresa = codigo;
        m.numeroConta = numero;
        // A leaf goes to the closing company's leaf with the same last digit: 21 and 61 onto 11,
        // 22 onto 12.
        rules->gravaMapeamento(ap, numero % 10 == 1 ? 11 : 12, m);
    }
    for (int participante : {2, 6}) {
        closing::ValorEliminado v;
        v.empresaParticipante = participante;
        v.numeroContraPartida = 12;
        v.valor = Decimal(1);
        v.tipo = QStringLiteral("D");
        rules->gravaValorEliminado(ap, 11, v);
    }
    // The counts are those of company 2 alone: accounts 21 and 22 make two mappings, and the loop
    // above stored one value for it. The rows of company 6 must not be counted in.
    EXPECT_EQ(rules->perguntaExclusaoEmpresa(100, dois),
              QStringLiteral("A Empresa 2 - EMPRESA 2 possui 2 mapeamento(s) de contas e 1 valor(es) eliminado(s) "
                             "nesta Apuração, que também serão excluídos. Deseja excluir?"));
    rules->excluiEmpresa(100, dois);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE CODIGO_EMPRESA = 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CODIGO_EMPRESA = 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE EMPRESA_PARTICIPANTE = 2"), 0);
    // The other company keeps its rows; a company without rows is removed without a question.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CODIGO_EMPRESA = 6"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE EMPRESA_PARTICIPANTE = 6"), 1);
    closing::EmpresaConsolidada cinco = empresa(5);
    rules->gravaEmpresa(ap, cinco);
    EXPECT_EQ(rules->perguntaExclusaoEmpresa(100, cinco), QString());

    // All or nothing: a failure inside the caller's transaction leaves every row.
    {
        // Leaving the block without a commit rolls this transaction back. The rows of company 6
        // are there afterwards only if the removal worked inside the caller's transaction and did
        // not commit by itself.
        db::Transaction t(connection());
        rules->excluiEmpresa(100, seis);
    }  // rolled back
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE CODIGO_EMPRESA = 6"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE CODIGO_EMPRESA = 6"), 1);
}

TEST_P(ConsolidationRulesTest, DeclaredEntryIsNotOfferedAgain)
{
    exec("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES)"
         " VALUES (1, 7, 'AJUSTE', 'A', 0)");
    // Three entries on 1, 2 and 3 May 2022, before closing 100 begins. Entry 3 belongs to company
    // 2, the others to the closing's company.
    for (int i : {1, 2, 3})
        exec("INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM,"
             " DOCUMENTO, ID_HISTORICO, VALOR) VALUES (:id, :e, :d, 1, :doc, 1, 10)",
             {{"id", i}, {"e", i == 3 ? 2 : 1}, {"d", d(2022, 5, i)}, {"doc", QStringLiteral("DOC%1").arg(i)}});
    exec("INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,"
         " CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1, 1, 11, 'D', 10)");
    // Asks the rules again at each call, so the same lambda shows the list before a declaration,
    // after it and after its removal.
    const auto ids = [&] {
        QList<qint64> out;
        for (const auto& c : rules->candidatos(1, d(2022, 1, 1), d(2022, 12, 31))) out << c.id;
        return out;
    };
    EXPECT_EQ(ids(), (QList<qint64>{1, 2}));  // entry 3 is another company's
    EXPECT_EQ(recusa([&] { rules->declaraExtemporaneo(ap, 1, QStringLiteral("  ")); }),
              QStringLiteral("É necessário informar o Motivo do Lançamento Extemporâneo! Por favor, verifique!"));
    // The returned id is the key of the declaration, not of the entry. The removal at the end
    // needs it.
    const qint64 id = rules->declaraExtemporaneo(ap, 1, QStringLiteral("Lançamento esquecido"));
    EXPECT_EQ(ids(), (QList<qint64>{2}));
    // Not by another closing either, and not twice.
    const ApuracaoConsolidada outra{101, 1, d(2024, 1, 1), d(2024, 12, 31)};
    // Entry 1 is free of faults except that closing 100 has declared it; the line below tries
    // entry 3, undeclared but of another company. The texts are not compared, only that both are
    // refused.
    EXPECT_FALSE(recusa([&] { rules->declaraExtemporaneo(outra, 1, QStringLiteral("de novo")); }).isEmpty());
    EXPECT_FALSE(recusa([&] { rules->declaraExtemporaneo(ap, 3, QStringLiteral("outra empresa")); }).isEmpty());
    const auto rows = rules->lancamentosExtemporaneos(100);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].descricaoHistorico, QStringLiteral("AJUSTE"));
    EXPECT_EQ(rows[0].motivo, QStringLiteral("Lançamento esquecido"));
    ASSERT_EQ(rules->itensLancamento(rows[0].idLancamento).size(), 1u);
    // Removing the declaration gives the entry back: it appears among the candidates again, in its
    // old place.
    rules->excluiExtemporaneo(id);
    EXPECT_EQ(ids(), (QList<qint64>{1, 2}));
}

// Every write of the consolidation page, its two dialogs and the extemporaneous entries,
// on closing 100 (which consolidates company 2, with a mapping and an eliminated value on
// account 11, and declares entry 1) and on the new closing 101.
struct Escritas {
    // Puts the starting rows back before a write is tried. It also refreshes the four fields
    // below, because the rows are deleted and stored anew and their keys change with that.
    std::function<void()> arrange;
    std::function<QString()> state;  // the rows without their keys, which sequences give
    struct Action {
        const char* name;
        qint64 apuracao;  // the closing the write belongs to
        std::function<void()> act;
    };
    std::vector<Action> actions;
    // The rows of the last arrange with their current keys. Actions that change or remove
    // something read them when they run, not when the list is built.
    closing::EmpresaConsolidada dois;
    closing::Mapeamento mapeamento;
    closing::ValorEliminado valor;
    qint64 extemporaneo = 0;
};

class ConsolidationWritesTest : public ConsolidationRulesTest {
public:
    void SetUp() override
    {
        ConsolidationRulesTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        exec("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES)"
             " VALUES (1, 7, 'AJUSTE', 'A', 0)");
        // Entry 1 is declared by arrange. Entry 2 stays undeclared so that the action declaring an
        // entry has one it may take.
        for (int i : {1, 2})
            exec("INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM,"
                 " DOCUMENTO, ID_HISTORICO, VALOR) VALUES (:id, 1, :d, 1, :doc, 1, 10)",
                 {{"id", i}, {"d", d(2022, 5, i)}, {"doc", QStringLiteral("DOC%1").arg(i)}});
        Escritas& e = escritas;
        // The lambdas hold a reference to the member escritas, which lives as long as the fixture,
        // so they may be called from a test body after SetUp has returned.
        e.arrange = [this, &e] {
            db::Transaction t(connection());
            // Empties the four watched tables for both closings, whatever the previous action
            // left. Closings and entries stay.
            for (const QString& tabela : tabelas) exec(QStringLiteral("DELETE FROM KORVO_FIS.%1").arg(tabela));
            e.dois = empresa(2);
            rules->gravaEmpresa(ap, e.dois);
            // Reset as a whole, id included. With the id of the previous round the save would aim
            // at a row deleted a few lines above instead of adding one; the same holds for valor
            // below.
            e.mapeamento = {};
            e.mapeamento.codigoEmpresa = 2;
            e.mapeamento.numeroConta = 21;
            rules->gravaMapeamento(ap, 11, e.mapeamento);
            e.valor = {};
            e.valor.empresaParticipante = 2;
            e.valor.numeroContraPartida = 12;
            e.valor.valor = Decimal(5);
            e.valor.tipo = QStringLiteral("D");
            rules->gravaValorEliminado(ap, 11, e.valor);
            e.extemporaneo = rules->declaraExtemporaneo(ap, 1, QStringLiteral("Nota atrasada"));
            t.commit();
        };
        e.state = [this] {
            QStringList out;
            for (const QString& tabela : tabelas) {
                db::Query q(connection(), QStringLiteral("SELECT * FROM KORVO_FIS.%1").arg(tabela));
                q.open();
                QStringList linhas;
                while (q.next()) {
                    QStringList campos;
                    // Skips the column named ID_ plus the table's name, the key. Case is ignored
                    // because PostgreSQL reports unquoted names in lower case. Other id columns
                    // stay in the text, so a row moved to another closing would show.
                    for (int i = 0; i < q.record().count(); ++i)
                        if (q.record().fieldName(i).compare(QStringLiteral("ID_") + tabela, Qt::CaseInsensitive) != 0)
                            campos << q.value(i).toString();
                    linhas << campos.join(u'|');
                }
                // The SELECT has no order, and rewritten rows may come back in another one.
                // Sorting makes two equal sets of rows give equal text.
                linhas.sort();
                out << tabela + u':' << linhas;
            }
            return out.join(u'\n');
        };
        // The first two actions write to closing 101 and the others to 100; the number beside the
        // name is the one the refusal message must carry.
        e.actions = {
            {"prepare the consolidation of a closing", 101, [this] { rules->preparaConsolidacao(nova); }},
            {"carry the previous closing's companies over", 101, [this] { rules->carregaDaAnterior(100, nova); }},
            {"add a company", 100,
             [this] {
                 closing::EmpresaConsolidada seis = empresa(6);
                 rules->gravaEmpresa(ap, seis);
             }},
            {"change a company", 100,
             [this, &e] {
                 // Changes a copy that keeps the stored id, so the save updates the row while the
                 // fixture's own record stays as arrange left it.
                 closing::EmpresaConsolidada dois = e.dois;
                 dois.participacao = Decimal(40);
                 rules->gravaEmpresa(ap, dois);
             }},
            {"remove a company with its mapping and value", 100, [this, &e] { rules->excluiEmpresa(100, e.dois); }},
            {"add a mapping", 100,
             [this] {
                 closing::Mapeamento m;
                 m.codigoEmpresa = 2;
                 m.numeroConta = 22;
                 rules->gravaMapeamento(ap, 12, m);
             }},
            {"remove a mapping", 100, [this, &e] { rules->excluiMapeamento(e.mapeamento); }},
            {"add an eliminated value", 100,
             [this] {
                 closing::ValorEliminado v;
                 v.empresaParticipante = 2;
                 v.numeroContraPartida = 11;
                 v.valor = Decimal(3);
                 v.tipo = QStringLiteral("C");
                 rules->gravaValorEliminado(ap, 12, v);
             }},
            {"remove an eliminated value", 100, [this, &e] { rules->excluiValorEliminado(e.valor); }},
            {"declare an entry extemporaneous", 100,
             [this] { rules->declaraExtemporaneo(ap, 2, QStringLiteral("Esquecido")); }},
            {"remove a declaration", 100, [this, &e] { rules->excluiExtemporaneo(e.extemporaneo); }},
        };
    }

    // The names are pasted into the statements and also give the key column that state leaves out,
    // so a table added here must name its key in the same way.
    const QStringList tabelas{"ECD_EMPRESA_CONSOLIDADA", "ECD_CONTA_CONSOLIDADA", "ECD_VALOR_ELIMINADO",
                              "LANCAMENTO_EXTEMPORANEO"};
    const ApuracaoConsolidada nova{101, 1, d(2024, 1, 1), d(2024, 12, 31)};
    Escritas escritas;
};

// Each write with each statement and each row read of it failing in turn: the
// consolidation rows and the declared entries are as before the write or as after a good
// one.
TEST_P(ConsolidationWritesTest, WritesAreAllOrNothingWhateverStepFails)
{
    for (const Escritas::Action& a : escritas.actions) {
        SCOPED_TRACE(a.name);
        testdb::FaultSweep s;
        s.arrange = escritas.arrange;
        s.act = a.act;
        s.state = escritas.state;
        QElapsedTimer clock;
        clock.start();
        const testdb::SweepCount n = testdb::sweepFaults(connection().database(), s);
        std::printf("%s: %d statements, %d row reads, %lld ms\n", a.name, n.statements, n.rows, clock.elapsed());
        // The first action that fails ends the loop, and the remaining ones are not swept.
        if (HasFailure()) break;
    }
}

// A screen that read its closing open writes nothing once another user has closed it: each
// write is refused with the reason and the rows stay as they were. A closing with only one
// stamp is open, as the screens treat it.
TEST_P(ConsolidationWritesTest, EveryWriteIsRefusedOnceAnotherUserClosedTheClosing)
{
    // A second connection plays the other user, so the stamps reach the rules through the database
    // and not through anything their own connection did.
    auto outro = database().openAnother();
    // Stamps both closings, as the UPDATE has no WHERE. The date is set in either case; a null
    // user leaves a single stamp, which counts as open.
    const auto carimba = [&](const QVariant& usuario) {
        db::Query q(*outro, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = :d,"
                                           " USUARIO_FECHAMENTO = :u"));
        q.bind(QStringLiteral("d"), d(2025, 3, 1)).bind(QStringLiteral("u"), usuario).exec();
    };
    for (const Escritas::Action& a : escritas.actions) {
        SCOPED_TRACE(a.name);
        // Reopens what the previous round closed. The arrange step saves through the same rules
        // and would itself be refused on a closed closing.
        carimba(QVariant());
        escritas.arrange();
        const QString antes = escritas.state();
        carimba(QStringLiteral("ANA"));
        QString erro;
        // An empty erro after this means the write went through, which the comparison below
        // reports as a failure.
        try {
            a.act();
        } catch (const korvo::Error& e) {
            erro = e.message();
        }
        EXPECT_EQ(erro, closing::mensagemApuracaoFechada(a.apuracao));
        EXPECT_EQ(escritas.state(), antes);
    }
    // With a single stamp the write goes through.
    carimba(QVariant());
    escritas.arrange();
    closing::EmpresaConsolidada seis = empresa(6);
    EXPECT_NO_THROW(rules->gravaEmpresa(ap, seis));
}

// The derived fixture inherits the set-up but not the tests: a TEST_P belongs to the fixture it
// names, so this one has its own instantiation.
KORVO_INSTANTIATE_ENGINES(ConsolidationWritesTest);

TEST_P(ConsolidationRulesTest, SearchDatesAndBranchHeader)
{
    // Both limits are strict. A search may reach 31/12/2022 but not 01/01/2023, the day the
    // closing begins, neither as its start nor as its end.
    const QDate inicio = d(2023, 1, 1);
    EXPECT_EQ(ConsolidationRules::validaDataInicialPesquisa(d(2023, 1, 1), inicio), msg::kDataInicialPesquisa);
    EXPECT_EQ(ConsolidationRules::validaDataInicialPesquisa(d(2022, 12, 31), inicio), QString());
    EXPECT_EQ(ConsolidationRules::validaDataFinalPesquisa(d(2022, 6, 1), d(2022, 5, 31), inicio),
              msg::kDataFinalMenorQueInicial);
    EXPECT_EQ(ConsolidationRules::validaDataFinalPesquisa(d(2022, 6, 1), d(2023, 1, 1), inicio), msg::kDataFinalPesquisa);
    EXPECT_EQ(ConsolidationRules::validaDataFinalPesquisa(d(2022, 6, 1), d(2022, 12, 31), inicio), QString());

    // Company 1's branches: 4 and 5, two CNPJs.
    EXPECT_EQ(rules->cnpjsFiliais(1).size(), 2);
    EXPECT_TRUE(rules->cnpjsFiliais(2).isEmpty());
}

KORVO_INSTANTIATE_ENGINES(ConsolidationRulesTest);

} // namespace
