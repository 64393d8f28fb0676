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
    // A postal code the host does not know is allowed (the books then leave the address out).
    c.execute("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, TIPO_PESSOA, CGC, CEP) "
              "VALUES (2, 'Empresa Demonstração Filial', 'J', '11.222.333/0002-62', '99999-999')");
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
    EXPECT_EQ(Query(c, "SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").scalar().toLongLong(), 1);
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

// Keys of the host refuse what a real host refuses; the same rows with a fault removed
// are accepted, so each refusal is the key's doing.
TEST_P(SchemaTest, KeysAndChecksRefuseBadRows)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    insertSmallLedger(c);
    c.execute("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, ECF_FORMA_APURACAO) VALUES (7, 1, 'A')");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR (ID_APURACAO_LALUR, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, "
              "ID_TIPO_LANCAMENTO_LALUR, VALOR) VALUES (1, 7, '2023-01-01', '2023-12-31', 1, 0)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL, VALOR, TIPO) "
              "VALUES (1, 1, 41, 10, 'D')");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO) "
              "VALUES (1, 1, 100)");
    c.execute("INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL, ID_LANCAMENTO_CONTABIL, MOTIVO) "
              "VALUES (1, 7, 100, 'Erro de data')");
    c.execute("INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO) "
              "VALUES (11, '2023-03-15', NULL, 250.75, 0)");
    c.execute("INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO) "
              "VALUES (11, '2023-03-15', 1, 10, 0)");

    struct Case {
        const char* what;
        const char* bad;
        const char* good;  // the same row without the fault
    };
    const Case cases[] = {
        {"history code is unique",
         "INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (2, 1, 'X', 'A', 0)",
         "INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (2, 2, 'X', 'A', 0)"},
        {"reversal history must exist",
         "UPDATE KORVO_FIS.HISTORICO SET ID_HISTORICO_ESTORNO = 99 WHERE ID_HISTORICO = 1",
         "UPDATE KORVO_FIS.HISTORICO SET ID_HISTORICO_ESTORNO = 2 WHERE ID_HISTORICO = 1"},
        {"history type is D, C or A",
         "INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (3, 3, 'X', 'Z', 0)",
         "INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (3, 3, 'X', 'D', 0)"},
        {"item account must exist",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1002, 100, 999, 'D', 1)",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1002, 100, 11, 'D', 1)"},
        {"item side is D or C",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1003, 100, 41, 'X', 1)",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (1003, 100, 41, 'C', 1)"},
        {"item branch must exist",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) VALUES (1004, 100, 41, 5, 'C', 1)",
         "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR) VALUES (1004, 100, 41, 1, 'C', 1)"},
        {"classification is unique per company",
         "INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, GRUPO_CONTAS, ATIVA) VALUES (12, 1, 12, '1.1', 'BANCOS', 1, 1)",
         "INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO, GRUPO_CONTAS, ATIVA) VALUES (12, 1, 12, '1.2', 'BANCOS', 1, 1)"},
        {"one daily balance per account, day and branch, head office included",
         "INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO) VALUES (11, '2023-03-15', NULL, 1, 0)",
         "INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO) VALUES (11, '2023-03-16', NULL, 1, 0)"},
        {"closing company must exist",
         "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (8, 99)",
         "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (8, 1)"},
        {"assessment form is A or T",
         "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, ECF_FORMA_APURACAO) VALUES (9, 1, 'M')",
         "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, ECF_FORMA_APURACAO) VALUES (9, 1, 'T')"},
        {"one book row per line and period",
         "INSERT INTO KORVO_FIS.APURACAO_LALUR (ID_APURACAO_LALUR, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, ID_TIPO_LANCAMENTO_LALUR) VALUES (2, 7, '2023-01-01', '2023-12-31', 1)",
         "INSERT INTO KORVO_FIS.APURACAO_LALUR (ID_APURACAO_LALUR, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, ID_TIPO_LANCAMENTO_LALUR) VALUES (2, 7, '2023-01-01', '2023-12-31', 2)"},
        {"book line must be in the catalogue",
         "INSERT INTO KORVO_FIS.APURACAO_LACS (ID_APURACAO_LACS, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, ID_TIPO_LANCAMENTO_LACS) VALUES (1, 7, '2023-01-01', '2023-12-31', 9999)",
         "INSERT INTO KORVO_FIS.APURACAO_LACS (ID_APURACAO_LACS, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, ID_TIPO_LANCAMENTO_LACS) VALUES (1, 7, '2023-01-01', '2023-12-31', 1)"},
        {"an entry is attached once per account row",
         "INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO) VALUES (2, 1, 100)",
         nullptr},
        {"an entry is extemporaneous for one closing only",
         "INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL, ID_LANCAMENTO_CONTABIL) VALUES (2, 8, 100)",
         nullptr},
        {"part B account codes are unique per closing and book",
         "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, TIPO_TRIBUTO) VALUES (2, 7, 'PB1', 'Y', 'I')",
         "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, TIPO_TRIBUTO) VALUES (2, 7, 'PB1', 'Y', 'C')"},
        {"a referenced entry cannot be deleted",
         "DELETE FROM KORVO_FIS.LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL = 100", nullptr},
    };
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, TIPO_TRIBUTO) "
              "VALUES (1, 7, 'PB1', 'X', 'I')");
    for (const Case& k : cases) {
        EXPECT_THROW(c.execute(QString::fromUtf8(k.bad)), db::DatabaseError) << k.what;
        if (k.good) {
            EXPECT_NO_THROW(c.execute(QString::fromUtf8(k.good))) << k.what;
        }
    }
    // Keys between schema files exist only on PostgreSQL (SQLite cannot declare them).
    const char* unknownCostObject =
        "INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, "
        "TIPO, VALOR, CODIGO_OBJETO_CUSTO) VALUES (1010, 100, 41, 'C', 1, 77)";
    if (engine() == db::Engine::PostgreSQL) {
        EXPECT_THROW(c.execute(unknownCostObject), db::DatabaseError);
    } else {
        EXPECT_NO_THROW(c.execute(unknownCostObject));
    }
}

// A closing owns its books and their details: deleting it deletes them, and nothing else.
TEST_P(SchemaTest, DeletingAClosingDeletesWhatItOwns)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    insertSmallLedger(c);
    c.execute("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (7, 1)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR (ID_APURACAO_LALUR, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL, "
              "ID_TIPO_LANCAMENTO_LALUR) VALUES (1, 7, '2023-01-01', '2023-12-31', 1)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL) VALUES (1, 1, 41)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO) VALUES (1, 1, 100)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA, DESCRICAO, TIPO_TRIBUTO) "
              "VALUES (1, 7, 'PB1', 'X', 'I')");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANC_PARTEB (ID_APURACAO_LALUR_LANC_PARTEB, ID_APURACAO_LALUR, ID_APURACAO_LALUR_C_PARTEB, VALOR, TIPO) "
              "VALUES (1, 1, 1, 5, 'D')");
    c.execute("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (1, 7, 2)");
    c.execute("INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL, ID_LANCAMENTO_CONTABIL) VALUES (1, 7, 100)");
    c.execute("INSERT INTO KORVO_FIS.APURACAO_CONTABIL_AUDITOR (ID_APURACAO_CONTABIL_AUDITOR, ID_APURACAO_CONTABIL, CPF_CNPJ, NOME) "
              "VALUES (1, 7, '11222333000181', 'AUDITORES')");

    c.execute("DELETE FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 7");
    for (const char* table : {"APURACAO_LALUR", "APURACAO_LALUR_CONTAS", "APURACAO_LALUR_LANCAMENTOS", "APURACAO_LALUR_CONTAS_PARTEB",
                              "APURACAO_LALUR_LANC_PARTEB", "ECD_EMPRESA_CONSOLIDADA", "LANCAMENTO_EXTEMPORANEO",
                              "APURACAO_CONTABIL_AUDITOR"})
        EXPECT_EQ(Query(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.%1").arg(table)).scalar().toInt(), 0) << table;
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL").scalar().toInt(), 1);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.EMPRESA").scalar().toInt(), 2);
}

TEST_P(SchemaTest, SequencesGiveIncreasingValuesThroughTheDialect)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    const QStringList sequences = hostdb::sequenceNames();
    ASSERT_TRUE(sequences.contains("KORVO_FIS.SQ_APURACAO_CONTABIL"));
    ASSERT_TRUE(sequences.contains("KORVO_FIS.SQ_HISTORICO"));
    for (const QString& name : sequences) {
        const qint64 first = Query(c, c.dialect().nextSequenceValueSql(name)).scalar().toLongLong();
        const qint64 second = Query(c, c.dialect().nextSequenceValueSql(name)).scalar().toLongLong();
        EXPECT_EQ(first, 1) << name.toStdString();
        EXPECT_EQ(second, 2) << name.toStdString();
    }
    // Another session continues the same sequence.
    auto other = database().openAnother();
    EXPECT_EQ(Query(*other, other->dialect().nextSequenceValueSql("KORVO_FIS.SQ_HISTORICO")).scalar().toLongLong(), 3);
}

// A failed creation leaves nothing behind, and a database with the objects refuses a
// second creation.
TEST_P(SchemaTest, CreationIsAllOrNothing)
{
    db::Connection& c = connection();
    if (engine() == db::Engine::PostgreSQL) c.execute("CREATE SCHEMA korvo_fis");
    c.execute("CREATE TABLE KORVO_FIS.SQ_ECD_VALOR_ELIMINADO (X INTEGER)");  // clashes with a late object
    EXPECT_THROW(hostdb::createSchema(c), db::DatabaseError);
    EXPECT_FALSE(hostdb::schemaExists(c));
    EXPECT_THROW(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.EMPRESA").scalar(), db::DatabaseError);
    EXPECT_FALSE(c.inTransaction());

    c.execute("DROP TABLE KORVO_FIS.SQ_ECD_VALOR_ELIMINADO");
    hostdb::createSchema(c);
    EXPECT_TRUE(hostdb::schemaExists(c));
    EXPECT_THROW(hostdb::createSchema(c), db::DatabaseError);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.TIPO_LANCAMENTO_LALUR WHERE CODIGO_LANCAMENTO = '175'").scalar().toInt(), 1);
}

// The code views and catalogues answer the lookups the screens and generators make.
TEST_P(SchemaTest, CodeViewsAndCataloguesHoldThePublicCodes)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    // Numeric code views compare with numbers and with the text of a number alike.
    Query sit(c, "SELECT DESCRICAO, DESCRICAO_VERSAO_0007 FROM KORVO_FIS.V_ECF_IND_SITUACAO_ESPECIAL WHERE CODIGO = '7'");
    sit.open();
    ASSERT_TRUE(sit.next());
    EXPECT_NE(sit.text(0), sit.text(1));
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.V_ECF_IND_SITUACAO_ESPECIAL WHERE CODIGO BETWEEN 0 AND 9").scalar().toInt(), 10);
    Query q(c, "SELECT ID_ECF_COD_QUALIFICACAO, CODIGO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO WHERE CODIGO IN (910, 920) ORDER BY CODIGO");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer(1), 910);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer(1), 920);
    EXPECT_FALSE(q.next());
    struct View { const char* name; const char* code; };
    const View views[] = {
        {"V_ECF_IND_INICIO_PERIODO", "0"},        {"V_ECF_IND_TIPO_ECF", "2"},
        {"V_ECF_FORMA_TRIBUTACAO", "9"},          {"V_ECF_FORMA_TRIBUTACAO_PERIODO", "E"},
        {"V_ECF_FORMA_APUR_ESTIMA_MENSAL", "B"},  {"V_ECF_QUALIFICACAO_PJ", "01"},
        {"V_ECF_ESCRITURACAO", "L"},              {"V_ECF_AVALIACAO_ESTOQUE", "1"},
        {"V_ECF_IND_REC_RECEITA", "2"},           {"V_ECF_COD_QUALIFICACAO", "900"},
    };
    for (const View& v : views)
        EXPECT_EQ(Query(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.%1 WHERE CODIGO = '%2'").arg(v.name, v.code)).scalar().toInt(), 1)
            << v.name;

    // Every line the totals write exists, with the kind the screens test.
    struct Line { const char* table; const char* code; const char* kind; };
    const Line lines[] = {
        {"LALUR", "2", "CA"},    {"LALUR", "9", "CA"},    {"LALUR", "93", "CNA"},  {"LALUR", "168", "CNA"},
        {"LALUR", "169", "CNA"}, {"LALUR", "170", "CNA"}, {"LALUR", "171", "CNA"}, {"LALUR", "173", "E"},
        {"LALUR", "174", "E"},   {"LALUR", "175", "CNA"}, {"LALUR", "178", "CA"},  {"LALUR", "184", "CA"},
        {"LALUR", "267", "CNA"}, {"LALUR", "342", "CNA"}, {"LALUR", "343", "CNA"}, {"LALUR", "344", "CNA"},
        {"LALUR", "345", "CNA"}, {"LALUR", "347", "E"},   {"LALUR", "348", "E"},   {"LALUR", "349", "CNA"},
        {"LACS", "2", "CA"},     {"LACS", "93", "CNA"},   {"LACS", "175", "CNA"},  {"LACS", "178", "CA"},
        {"LACS", "181.01", "E"}, {"LACS", "349", "CNA"},
        {"L210", "31", "CNA"},   {"L210", "37", "CNA"},   {"L210", "66", "CNA"},   {"L210", "69", "CNA"},
        {"L210", "98", "CNA"},   {"L210", "99", "CNA"},   {"L210", "30", "E"},
    };
    for (const Line& l : lines) {
        Query k(c, QStringLiteral("SELECT TIPO FROM KORVO_FIS.TIPO_LANCAMENTO_%1 WHERE CODIGO_LANCAMENTO = :C").arg(l.table));
        k.bind("C", l.code);
        EXPECT_EQ(k.scalar().toString(), QString::fromUtf8(l.kind)) << l.table << " " << l.code;
    }
    // The referential lines the profit lines read.
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.PLANO_CONTAS_REFERENCIAL WHERE CODIGO IN "
                       "('3.01', '3.02.01.01.01.01', '3.11', '3.12.01.01.01.01')").scalar().toInt(), 4);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_MAT.ESTADO WHERE UF <> 'EX'").scalar().toInt(), 27);
    Query masks(c, "SELECT MASCARA_CPF, MASCARA_CNPJ FROM korvo.config_korvo");
    masks.open();
    ASSERT_TRUE(masks.next());
    EXPECT_FALSE(masks.text(0).isEmpty());
}

// The account group is a number, so both ways the statements write it compare alike.
TEST_P(SchemaTest, AccountGroupComparesAsNumberAndAsText)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    insertSmallLedger(c);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL WHERE GRUPO_CONTAS = 4").scalar().toInt(), 2);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL WHERE GRUPO_CONTAS = '04'").scalar().toInt(), 2);
    EXPECT_EQ(Query(c, "SELECT SUM(CASE WHEN GRUPO_CONTAS = '04' THEN 1 ELSE -1 END) FROM KORVO_FIS.CONTA_CONTABIL").scalar().toInt(), 0);
}

// Scratch lists are seen only by their own connection, also by two connections on one
// SQLite folder; the connection parameters only by their own session on a shared server.
TEST_P(SchemaTest, SessionRowsArePrivateToTheirSession)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    auto other = database().openAnother();
    c.execute("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 1)");
    Query(*other, "INSERT INTO korvo.clausula_in (CHAVE, NUMERO) VALUES (3, 2)").exec();
    EXPECT_EQ(Query(c, "SELECT SUM(NUMERO) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").scalar().toDouble(), 1.0);
    EXPECT_EQ(Query(*other, "SELECT SUM(NUMERO) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").scalar().toDouble(), 2.0);
    // Emptying a list in one session leaves the other's list alone.
    Query(*other, "DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").exec();
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").scalar().toInt(), 1);
    if (engine() == db::Engine::SQLite) return;  // the host hands its parameters to another process there

    c.execute("INSERT INTO korvo.korvo_session (name, c_value, n_value) VALUES ('*BDE*PASSWORD', 'segredo', 1)");
    EXPECT_EQ(Query(*other, "SELECT COUNT(*) FROM korvo.korvo_session WHERE name LIKE '*BDE*%'").scalar().toInt(), 0);
    EXPECT_EQ(Query(c, "DELETE FROM korvo.korvo_session WHERE name LIKE '*BDE*%'").exec(), 1);
}

// Rows of sessions that have ended are removed when a session starts; a live session's
// rows stay.
TEST_P(SchemaTest, ANewSessionPurgesTheRowsOfEndedSessions)
{
    if (engine() == db::Engine::SQLite) GTEST_SKIP() << "a connection's own lists end with it";
    db::Connection& c = connection();
    hostdb::createSchema(c);
    c.execute("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 1)");
    // Process id 0 is no backend's: rows of a session that ended.
    c.execute("INSERT INTO KORVO.CLAUSULA_IN_SESSAO (SESSAO, CHAVE, NUMERO) VALUES (0, 3, 7), (0, 4, 8)");
    c.execute("INSERT INTO KORVO.KORVO_SESSION_SESSAO (SESSAO, NAME, C_VALUE) VALUES (0, '*BDE*PASSWORD', 'segredo')");
    auto other = database().openAnother();
    EXPECT_EQ(Query(*other, "SELECT COUNT(*) FROM KORVO.CLAUSULA_IN_SESSAO WHERE SESSAO = 0").scalar().toInt(), 0);
    EXPECT_EQ(Query(*other, "SELECT COUNT(*) FROM KORVO.KORVO_SESSION_SESSAO WHERE SESSAO = 0").scalar().toInt(), 0);
    EXPECT_EQ(Query(c, "SELECT SUM(NUMERO) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3").scalar().toDouble(), 1.0);
}

KORVO_INSTANTIATE_ENGINES(SchemaTest);
