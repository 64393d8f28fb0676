#include "hostdb/schema.h"

#include "db/query.h"
#include "testdb.h"

#include <QDate>
#include <gtest/gtest.h>

using db::Query;

namespace {

// A company with one branch, a two-level chart and one entry of two items.
void insertSmallLedger(db::Connection& c)
{
    c.execute("INSERT INTO KORVO_FIN.CIDADE (ID_CIDADE, NOME, UF, CODIGO_MUNICIPIO_IBGE) VALUES (1, 'São Paulo', 'SP', 3550308)");
    c.execute("INSERT INTO KORVO_FIN.CEP (CEP, CODIGO_CIDADE) VALUES ('01310-100', 1)");
    c.execute("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC, CEP, UF) "
              "VALUES (1, 'Empresa Demonstração Ltda', 'J', '11.222.333/0001-81', '01310-100', 'SP')");
    c.execute("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC) "
              "VALUES (2, 'Empresa Demonstração Filial', 'J', '11.222.333/0002-62')");
    c.execute("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA, PADRAO) "
              "VALUES (1, 1, 2, 1, 1, 0, 1)");
    c.execute("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, "
              "SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (10, 1, 10, '1', 'ATIVO', NULL, 1, 1)");
    c.execute("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, "
              "SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (11, 1, 11, '1.1', 'CAIXA', 10, 1, 1)");
    c.execute("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, "
              "SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (40, 1, 40, '4', 'RESULTADO', NULL, 4, 1)");
    c.execute("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, "
              "SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (41, 1, 41, '4.1', 'RECEITAS', 40, 4, 1)");
    c.execute("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES) "
              "VALUES (1, 1, 'VENDA A VISTA', 'A', 0)");
    Query(c, "INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, ID_HISTORICO, VALOR) "
             "VALUES (100, 1, :DATA, 1, 1, 250.75)")
        .bind("DATA", QDate(2023, 3, 15))
        .exec();
    c.execute("INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, "
              "ID_FILIAL, TIPO, VALOR) VALUES (1000, 100, 11, 1, 'D', 250.75)");
    c.execute("INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, "
              "ID_FILIAL, TIPO, VALOR) VALUES (1001, 100, 41, NULL, 'C', 250.75)");
}

} // namespace

class SchemaTest : public testdb::EngineTest {};

TEST_P(SchemaTest, CreatesEveryObjectOnAFreshDatabase)
{
    db::Connection& c = connection();
    EXPECT_FALSE(hostdb::schemaExists(c));
    EXPECT_EQ(hostdb::storedSchemaVersion(c), 0);
    hostdb::createSchema(c);
    EXPECT_TRUE(hostdb::schemaExists(c));
    EXPECT_EQ(hostdb::storedSchemaVersion(c), hostdb::schemaVersion());
    for (const QString& name : hostdb::tableNames() + hostdb::viewNames())
        EXPECT_NO_THROW(Query(c, "SELECT COUNT(*) FROM " + name).scalar()) << name.toStdString();
    // A second connection sees the committed objects.
    auto other = database().openAnother();
    EXPECT_TRUE(hostdb::schemaExists(*other));
}

// The same statement text joins the five schemas and the entry view on both engines.
TEST_P(SchemaTest, CrossSchemaQueryRunsWithTheSameText)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    insertSmallLedger(c);
    Query q(c, QStringList{
                   "SELECT E.RAZAO_SOCIAL, CI.CODIGO_MUNICIPIO_IBGE, ES.NOME ESTADO, V.CLASSIFICACAO, V.TIPO, V.VALOR_ITEM, V.DATA",
                   "  FROM KORVO_FIS.EMPRESA E",
                   "  JOIN KORVO_FIN.CEP P ON P.CEP = E.CEP",
                   "  JOIN KORVO_FIN.CIDADE CI ON CI.ID_CIDADE = P.CODIGO_CIDADE",
                   "  JOIN KORVO_MAT.ESTADO ES ON ES.UF = CI.UF",
                   "  JOIN KORVO_FIS.V_LANCAMENTO_CONTABIL V ON V.CODIGO_EMPRESA = E.CODIGO_EMPRESA",
                   " WHERE E.CODIGO_EMPRESA IN (SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3)",
                   "   AND V.DATA BETWEEN :INICIO AND :FIM",
                   " ORDER BY V.CLASSIFICACAO"});
    Query(c, "INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 1)").exec();
    q.bind("INICIO", QDate(2023, 1, 1)).bind("FIM", QDate(2023, 12, 31)).open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text("RAZAO_SOCIAL"), QString::fromUtf8("Empresa Demonstração Ltda"));
    EXPECT_EQ(q.integer("CODIGO_MUNICIPIO_IBGE"), 3550308);
    EXPECT_EQ(q.text("ESTADO"), QString::fromUtf8("São Paulo"));
    EXPECT_EQ(q.text("CLASSIFICACAO"), "1.1");
    EXPECT_EQ(q.text("TIPO"), "D");
    EXPECT_EQ(q.decimal("VALOR_ITEM").toString(), "250.75");
    EXPECT_EQ(q.date("DATA"), QDate(2023, 3, 15));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text("CLASSIFICACAO"), "4.1");
    EXPECT_EQ(q.text("TIPO"), "C");
    EXPECT_FALSE(q.next());
}

KORVO_INSTANTIATE_ENGINES(SchemaTest);
