// Host database objects, defined once for both engines.
//
// Schemas:
//   KORVO      session rows handed over by the host, scratch lists (CLAUSULA_IN), system
//              configuration, companies the user may use, withdrawn rights, schema version.
//   KORVO_FIS  companies, branches, countries, chart of accounts, referential chart, entries and their
//              items, daily balances, history texts, fiscal years, closings with their tax
//              books (LALUR, LACS, L210), auditors, consolidation, extemporaneous entries, ECF code
//              lists (V_ECF_* views), accounting inconsistencies.
//   KORVO_FIN  postal codes and cities.
//   KORVO_GER  cost objects.
//   KORVO_MAT  states.
//
// Conventions:
//   - Names are unquoted upper case, so SCHEMA.NAME works on both engines (PostgreSQL folds
//     them to lower case).
//   - SQLite: each schema is a file attached under its name. Foreign keys and views can only
//     refer to objects of their own file, so a foreign key between schemas exists only on
//     PostgreSQL, and every view reads tables of its own schema only (all views live in
//     KORVO_FIS next to their tables). View bodies are written with SCHEMA.NAME and lose
//     the prefix of their own schema on SQLite.
//   - Types: dates DATE (ISO text 'YYYY-MM-DD' on SQLite), amounts NUMERIC(18,2), rates and
//     percentages NUMERIC with four places, flags "S"/"N" VARCHAR(1) or 0/1 INTEGER as the
//     system uses them, large objects BYTEA on PostgreSQL and BLOB on SQLite. Keys of the
//     entry tables are 64-bit on PostgreSQL; on SQLite every INTEGER is.
//   - Session rows (KORVO.KORVO_SESSION, KORVO.CLAUSULA_IN) are defined in db/sessiontables.h:
//     on PostgreSQL a view over SCHEMA.NAME_SESSAO keyed by the backend pid; on SQLite
//     the scratch lists are a TEMP table of each connection and are not in the files.
//   - Sequences: CREATE SEQUENCE on PostgreSQL; on SQLite a one-row table SCHEMA.SQ_NAME
//     (VALUE INTEGER) that db::Dialect advances with UPDATE ... RETURNING.
//   - Rows that only detail another row go with it (ON DELETE CASCADE): a closing's books,
//     part B accounts, auditors, consolidation rows and extemporaneous entries, the details of a book
//     line, an entry's items, an account's referential mappings. Every other reference
//     refuses the delete.
#include "schema.h"

#include "codetables.h"
#include "db/query.h"
#include "db/sessiontables.h"

#include <QDateTime>
#include <algorithm>
#include <optional>
#include <vector>

namespace hostdb {

namespace {

constexpr int kSchemaVersion = 1;

struct TableDef {
    const char* schema;
    const char* name;
    QString body;  // columns and in-table constraints, with type placeholders
};

struct ForeignKeyDef {
    const char* schema;
    const char* table;
    const char* name;
    const char* columns;
    const char* refSchema;
    const char* refTable;
    const char* refColumns;
    bool cascade;
};

struct IndexDef {
    const char* schema;
    const char* table;
    const char* name;
    const char* columns;  // may hold expressions
    bool unique;
};

struct ViewDef {
    const char* schema;
    const char* name;
    QString select;
};

struct SequenceDef {
    const char* schema;
    const char* name;
};

// Type placeholders of the table bodies.
QString expandTypes(QString body, db::Engine e)
{
    const bool pg = e == db::Engine::PostgreSQL;
    body.replace(QLatin1String("{BIGKEY}"), pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"));
    body.replace(QLatin1String("{MONEY}"), QStringLiteral("NUMERIC(18,2)"));
    body.replace(QLatin1String("{RATE}"), QStringLiteral("NUMERIC(12,4)"));
    body.replace(QLatin1String("{DATE}"), QStringLiteral("DATE"));
    body.replace(QLatin1String("{TS}"), pg ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TIMESTAMP"));
    body.replace(QLatin1String("{BLOB}"), pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
    body.replace(QLatin1String("{CLOB}"), QStringLiteral("TEXT"));
    return body;
}

QStringList columnNames(const QString& body)
{
    QStringList names;
    for (const QString& line : body.split(u'\n', Qt::SkipEmptyParts)) {
        const QString word = line.trimmed().section(u' ', 0, 0);
        if (word.isEmpty() || word == QLatin1String("UNIQUE") || word == QLatin1String("CHECK")
            || word == QLatin1String("CONSTRAINT") || word == QLatin1String("PRIMARY"))
            continue;
        names << word;
    }
    return names;
}

QString questionnaireColumns()
{
    static const char* const names[] = {
        "ECF_OPT_REFIS", "ECF_OPT_PAES", "ECF_OPT_EXT_RTT", "ECF_DIF_FCONT", "ECF_IND_ALIQ_CSLL",
        "ECF_IND_ADM_FUN_CLU", "ECF_IND_PART_CONS", "ECF_IND_OP_EXT", "ECF_IND_OP_VINC",
        "ECF_IND_PJ_ENQUAD", "ECF_IND_PART_EXT", "ECF_IND_ATIV_RURAL", "ECF_IND_RED_ISEN",
        "ECF_IND_FIN", "ECF_IND_DOA_ELEIT", "ECF_IND_PART_COLIG", "ECF_IND_VEND_EXP",
        "ECF_IND_REC_EXT", "ECF_IND_ATIV_EXT", "ECF_IND_COM_EXP", "ECF_IND_PGTO_EXT",
        "ECF_IND_ECOM_TI", "ECF_IND_ROY_REC", "ECF_IND_ROY_PAG", "ECF_IND_REND_SERV",
        "ECF_IND_PGTO_REM", "ECF_IND_INOV_TEC", "ECF_IND_PJ_HAB", "ECF_IND_ZON_EXP",
        "ECF_IND_AREA_COM", "ECF_IND_LUC_EXP", "ECF_IND_CAP_INF", "ECF_IND_POLO_AM",
        "IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI", "IND_RECINE", "IND_RETID", "IND_OUTROS",
    };
    QString s;
    for (const char* n : names) s += QStringLiteral("  %1 VARCHAR(1),\n").arg(QLatin1String(n));
    return s;
}

// Signer block of the closing: ECF_CONTADOR_, ECF_PROCURADOR_, ECD_RESP_TERMO_.
QString signerColumns(const char* prefix)
{
    return QStringLiteral(
               "  %1NOME VARCHAR(100),\n"
               "  %1CNPJ_CPF VARCHAR(14),\n"
               "  %1COD_QUALIF INTEGER,\n"
               "  %1CRC VARCHAR(30),\n"
               "  %1CRC_UF VARCHAR(2),\n"
               "  %1CRC_DATA {DATE},\n"
               "  %1EMAIL VARCHAR(115),\n"
               "  %1FONE VARCHAR(20),\n")
        .arg(QLatin1String(prefix));
}

const std::vector<TableDef>& tables()
{
    static const std::vector<TableDef> defs = {
        // ---- KORVO ---------------------------------------------------------------------
        {"KORVO", "VERSAO_ESQUEMA",
         "  VERSAO INTEGER NOT NULL PRIMARY KEY,\n"
         "  DATA_CRIACAO {TS}\n"},
        {"KORVO", "CONFIG_KORVO",
         "  ID_CONFIG_KORVO INTEGER NOT NULL PRIMARY KEY,\n"
         "  MASCARA_CPF VARCHAR(40),\n"
         "  MASCARA_CNPJ VARCHAR(40),\n"
         "  MASCARA_CEP VARCHAR(40)\n"},
        // Companies the session's user may use (kept by the host's permission module).
        {"KORVO", "EMPRESAS_PERMITIDAS",
         "  CODIGO_EMPRESA INTEGER NOT NULL PRIMARY KEY\n"},
        // Rights withdrawn from the session's user per program (1 = withdrawn); a program
        // without a row keeps every right.
        {"KORVO", "DIREITO_PROGRAMA",
         "  PROGRAMA VARCHAR(60) NOT NULL PRIMARY KEY,\n"
         "  NO_INSERT INTEGER NOT NULL,\n"
         "  NO_UPDATE INTEGER NOT NULL,\n"
         "  NO_DELETE INTEGER NOT NULL\n"},

        // ---- KORVO_MAT / KORVO_FIN / KORVO_GER ---------------------------------------
        {"KORVO_MAT", "ESTADO",
         "  UF VARCHAR(2) NOT NULL PRIMARY KEY,\n"
         "  NOME VARCHAR(60) NOT NULL,\n"
         "  CODIGO_IBGE INTEGER,\n"
         "  ID_PAIS INTEGER\n"},
        {"KORVO_FIN", "CIDADE",
         "  ID_CIDADE INTEGER NOT NULL PRIMARY KEY,\n"
         "  NOME VARCHAR(100) NOT NULL,\n"
         "  UF VARCHAR(2),\n"
         "  CODIGO_MUNICIPIO_IBGE INTEGER\n"},
        // CEP is the postal code as written on addresses ("01310-100").
        {"KORVO_FIN", "CEP",
         "  CEP VARCHAR(9) NOT NULL PRIMARY KEY,\n"
         "  CODIGO_CIDADE INTEGER NOT NULL,\n"
         "  LOGRADOURO VARCHAR(150),\n"
         "  BAIRRO VARCHAR(100)\n"},
        {"KORVO_GER", "OBJETO_CUSTO",
         "  CODIGO_OBJETO_CUSTO INTEGER NOT NULL PRIMARY KEY,\n"
         "  DESCRICAO VARCHAR(100) NOT NULL,\n"
         "  DATA_CRIACAO {DATE},\n"
         "  ATIVO INTEGER\n"},

        // ---- KORVO_FIS: companies ------------------------------------------------------
        {"KORVO_FIS", "PAIS",
         "  ID_PAIS INTEGER NOT NULL PRIMARY KEY,\n"
         "  NOME VARCHAR(60) NOT NULL,\n"
         "  CODIGO_BACEN INTEGER\n"},
        // CGC holds the CNPJ (or CPF when TIPO_PESSOA is not "J") as typed, punctuation
        // allowed. CIDADE is the city name; the IBGE city code comes through CEP, which
        // need not be registered in KORVO_FIN.CEP (the books then leave out the address).
        {"KORVO_FIS", "EMPRESA",
         "  CODIGO_EMPRESA INTEGER NOT NULL PRIMARY KEY,\n"
         "  RAZAO_SOCIAL VARCHAR(150) NOT NULL,\n"
         "  NOME_FANTASIA VARCHAR(100),\n"
         "  TIPO_PESSOA VARCHAR(1),\n"
         "  CGC VARCHAR(20),\n"
         "  INSCRICAO_ESTADUAL VARCHAR(20),\n"
         "  INSCRICAO_MUNICIPAL VARCHAR(20),\n"
         "  NUMERO_REGISTRO VARCHAR(20),\n"
         "  DATA_REGISTRO {DATE},\n"
         "  NATUREZA_ESTABELECIMENTO VARCHAR(4),\n"
         "  CNAE VARCHAR(10),\n"
         "  ENDERECO VARCHAR(150),\n"
         "  NUMERO VARCHAR(10),\n"
         "  COMPLEMENTO VARCHAR(60),\n"
         "  BAIRRO VARCHAR(60),\n"
         "  CIDADE VARCHAR(100),\n"
         "  UF VARCHAR(2),\n"
         "  CEP VARCHAR(9),\n"
         "  ID_PAIS INTEGER,\n"
         "  TELEFONE VARCHAR(20),\n"
         "  E_MAIL VARCHAR(115),\n"
         "  EMPRESA_GRANDE_PORTE INTEGER,\n"
         "  FORMA_ESCRITURACAO_SPED VARCHAR(1),\n"
         "  LOGOTIPO {BLOB}\n"},
        // A branch row links a head company (CODIGO_EMPRESA) to the company record of the
        // branch (CODIGO_EMPRESA_FILIAL); COLIGADA = 1 marks an affiliated company.
        {"KORVO_FIS", "FILIAL",
         "  ID_FILIAL INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  CODIGO_EMPRESA_FILIAL INTEGER NOT NULL,\n"
         "  CODIGO_FILIAL INTEGER NOT NULL,\n"
         "  ATIVO INTEGER NOT NULL,\n"
         "  COLIGADA INTEGER NOT NULL,\n"
         "  PADRAO INTEGER NOT NULL,\n"
         "  UNIQUE (CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL)\n"},

        // ---- KORVO_FIS: chart of accounts ---------------------------------------------
        {"KORVO_FIS", "PLANO_CONTAS_REFERENCIAL",
         "  ID_PLANO_CONTAS_REFERENCIAL INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO VARCHAR(60) NOT NULL,\n"
         "  DESCRICAO VARCHAR(400) NOT NULL,\n"
         "  TIPO VARCHAR(1) NOT NULL,\n"  // "S" synthetic, "A" analytic
         "  NIVEL INTEGER,\n"
         "  CODIGO_SUPERIOR VARCHAR(60),\n"
         "  NATUREZA VARCHAR(2),\n"
         "  COD_INSTITUICAO_RESPONSAVEL VARCHAR(2),\n"
         "  DATA_INICIO_VALIDADE {DATE} NOT NULL,\n"
         "  DATA_FIM_VALIDADE {DATE},\n"
         "  UNIQUE (CODIGO, DATA_INICIO_VALIDADE)\n"},
        // GRUPO_CONTAS: 1 asset, 2 liability, 3 equity, 4 profit and loss (a number, so
        // both GRUPO_CONTAS = 4 and GRUPO_CONTAS = '04' compare as expected).
        {"KORVO_FIS", "CONTA_CONTABIL",
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  CONTA INTEGER NOT NULL,\n"
         "  CLASSIFICACAO VARCHAR(40) NOT NULL,\n"
         "  DESCRICAO VARCHAR(150) NOT NULL,\n"
         "  SEQUENCIAL_PAI INTEGER,\n"
         "  GRUPO_CONTAS INTEGER NOT NULL,\n"
         "  TIPO_CLASSIFICACAO VARCHAR(1),\n"
         "  ORIGEM_ANALITICA VARCHAR(1),\n"
         "  ATIVA INTEGER NOT NULL,\n"
         "  BALANCO_PATRIMONIAL INTEGER,\n"  // 1 = account of the balance sheet
         "  ID_PLANO_CONTAS_REFERENCIAL INTEGER,\n"  // direct mapping read by older layouts
         "  DATA_CRIACAO {DATE},\n"
         "  UNIQUE (CODIGO_EMPRESA, CLASSIFICACAO),\n"
         "  UNIQUE (CODIGO_EMPRESA, CONTA),\n"
         "  CHECK (GRUPO_CONTAS BETWEEN 1 AND 9)\n"},
        // Mapping to the referential chart; ANO_FIM is empty for the mapping in force and
        // holds the last year (four digits, text) of a mapping that was replaced.
        {"KORVO_FIS", "CONTA_CONTABIL_REFERENCIAL",
         "  ID_CONTA_CONTABIL_REFERENCIAL INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  ID_PLANO_CONTAS_REFERENCIAL INTEGER NOT NULL,\n"
         "  ANO_FIM VARCHAR(4)\n"},

        // ---- KORVO_FIS: history texts, entries, balances -------------------------------
        {"KORVO_FIS", "HISTORICO",
         "  ID_HISTORICO INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_HISTORICO INTEGER NOT NULL,\n"
         "  DESCRICAO VARCHAR(200) NOT NULL,\n"
         "  TIPO VARCHAR(1) NOT NULL,\n"
         "  PERMITE_PARTIDA_SIMPLES INTEGER NOT NULL,\n"
         "  ID_HISTORICO_ESTORNO INTEGER,\n"
         "  ENVIA_NUM_LANC_ECD INTEGER,\n"
         "  UNIQUE (CODIGO_HISTORICO),\n"
         "  CHECK (TIPO IN ('D', 'C', 'A')),\n"
         "  CHECK (PERMITE_PARTIDA_SIMPLES IN (0, 1))\n"},
        // ORIGEM: module that wrote the entry; 9 = year-end closing entry.
        // VALOR: the entry's total (sum of its debit items).
        {"KORVO_FIS", "LANCAMENTO_CONTABIL",
         "  ID_LANCAMENTO_CONTABIL {BIGKEY} NOT NULL PRIMARY KEY,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  DATA {DATE} NOT NULL,\n"
         "  ORIGEM INTEGER NOT NULL,\n"
         "  SEQUENCIAL_DIA INTEGER,\n"
         "  DOCUMENTO VARCHAR(30),\n"
         "  ID_HISTORICO INTEGER,\n"
         "  COMPLEMENTO VARCHAR(500),\n"
         "  VALOR {MONEY} NOT NULL,\n"
         "  USUARIO VARCHAR(30)\n"},
        // ID_FILIAL is empty for the head office.
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL",
         "  ID_ITEM_LANCAMENTO {BIGKEY} NOT NULL PRIMARY KEY,\n"
         "  ID_LANCAMENTO_CONTABIL {BIGKEY} NOT NULL,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  ID_FILIAL INTEGER,\n"
         "  TIPO VARCHAR(1) NOT NULL,\n"
         "  VALOR {MONEY} NOT NULL,\n"
         "  CODIGO_OBJETO_CUSTO INTEGER,\n"
         "  ORIGEM_ANALITICA VARCHAR(1),\n"
         "  CODIGO_ANALITICO INTEGER,\n"
         "  COMPLEMENTO VARCHAR(500),\n"
         "  CHECK (TIPO IN ('D', 'C'))\n"},
        // Daily totals per account and branch (ID_FILIAL empty for the head office); one
        // row per account, day and branch, equal to the sums of the entry items.
        {"KORVO_FIS", "SALDO_CONTA",
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  DATA {DATE} NOT NULL,\n"
         "  ID_FILIAL INTEGER,\n"
         "  TOTAL_DEBITO {MONEY} NOT NULL,\n"
         "  TOTAL_CREDITO {MONEY} NOT NULL\n"},
        {"KORVO_FIS", "CONFIGURACAO_EXERCICIO",
         "  ID_CONFIGURACAO_EXERCICIO INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  DATA_INICIO {DATE} NOT NULL,\n"
         "  DATA_FINAL {DATE} NOT NULL,\n"
         "  CONTADOR_NOME VARCHAR(100),\n"
         "  CONTADOR_CPF VARCHAR(14),\n"
         "  CONTADOR_CRC VARCHAR(30),\n"
         "  CONTADOR_UF VARCHAR(2),\n"
         "  CONTADOR_DATA_VALID_CRC {DATE},\n"
         "  DIRETOR_NOME VARCHAR(100),\n"
         "  DIRETOR_CPF VARCHAR(14),\n"
         "  UNIQUE (CODIGO_EMPRESA, DATA_INICIO)\n"},
        // A year-end closing done (DATA_BASE) and, when undone, the day it was cancelled.
        {"KORVO_FIS", "ENCERRAMENTO_EXERCICIO",
         "  ID_ENCERRAMENTO_EXERCICIO INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_CONFIGURACAO_EXERCICIO INTEGER NOT NULL,\n"
         "  DATA_BASE {DATE} NOT NULL,\n"
         "  DATA_CANCELAMENTO {DATE},\n"
         "  USUARIO VARCHAR(30)\n"},
        {"KORVO_FIS", "INCONSISTENCIA_CONTABILIZACAO",
         "  CODIGO_EMPRESA INTEGER,\n"
         "  DATA {DATE},\n"
         "  CHAVE VARCHAR(100),\n"
         "  ESPECIE VARCHAR(30),\n"
         "  DOCUMENTO VARCHAR(60),\n"
         "  DESCRICAO_ERRO {CLOB}\n"},

        // ---- KORVO_FIS: ECF code lists (read through the V_ECF_* views) ---------------
        {"KORVO_FIS", "ECF_TABELA_CODIGO",
         "  ID_ECF_TABELA_CODIGO INTEGER NOT NULL PRIMARY KEY,\n"
         "  TABELA VARCHAR(40) NOT NULL,\n"
         "  CODIGO VARCHAR(10) NOT NULL,\n"
         "  DESCRICAO VARCHAR(400) NOT NULL,\n"
         "  DESCRICAO_VERSAO_0007 VARCHAR(400),\n"
         "  UNIQUE (TABELA, CODIGO)\n"},

        // ---- KORVO_FIS: closings --------------------------------------------------------
        {"KORVO_FIS", "APURACAO_CONTABIL",
         QStringLiteral(
             "  ID_APURACAO_CONTABIL INTEGER NOT NULL PRIMARY KEY,\n"
             "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
             "  DATA_INICIAL {DATE},\n"
             "  DATA_FINAL {DATE},\n"
             "  DATA_CRIACAO {DATE},\n"
             "  USUARIO_CRIACAO VARCHAR(30),\n"
             "  DATA_FECHAMENTO {DATE},\n"
             "  USUARIO_FECHAMENTO VARCHAR(30),\n"
             "  ULTIMA_DATA_GERACAO_ECD {DATE},\n"
             "  USUARIO_ECD VARCHAR(30),\n"
             "  ULTIMA_DATA_GERACAO_ECF {DATE},\n"
             "  USUARIO_ECF VARCHAR(30),\n"
             "  ECD_ARQUIVO_GERADO {BLOB},\n"
             "  ECF_ARQUIVO_GERADO {BLOB},\n"
             "  ECF_SIT_ESPECIAL INTEGER,\n"
             "  ECD_DATA_SIT_ESP {DATE},\n"
             "  ECF_IND_SIT_INI_PER INTEGER,\n"
             "  ECF_PAT_REMAN_CIS {RATE},\n"
             "  ECF_ECD_TIPO INTEGER,\n"
             "  ECF_ECD_COD_SCP VARCHAR(14),\n"
             "  ECF_IND_QTE_SCP INTEGER,\n"
             "  ECF_FORMA_TRIBUTACAO INTEGER,\n"
             "  ECF_FORMA_APURACAO VARCHAR(1),\n"
             "  ECF_FORMA_TRIB_PER VARCHAR(1),\n"
             "  ECF_MES_BAL_RED VARCHAR(1),\n"
             "  ECF_COD_QUALIF_PJ VARCHAR(2),\n"
             "  ECF_TIP_ESC_PRE VARCHAR(1),\n"
             "  ECF_IND_AVAL_ESTOQ INTEGER,\n"
             "  ECF_IND_REC_RECEITA INTEGER,\n"
             "  ECF_ASSINANTE_COD_QUALIF INTEGER,\n"
             "  INDICADOR_MUDANCA_PLANO_CONTAS INTEGER,\n"
             "  CODIGO_PLANO_REFERENCIAL INTEGER,\n"
             "  INDICADOR_MODALIDADE_ECD INTEGER,\n"
             "  ESCRITURACAO_CONSOLIDADA INTEGER,\n"
             "  ECF_JUSTITICATIVA_DIFERENCA VARCHAR(4000),\n"
             "  ECF_RETIFICADORA VARCHAR(1),\n"
             "  ECF_NUM_REC VARCHAR(41),\n"
             "  ECD_NUM_REC VARCHAR(41),\n"
             "  FCONT_NUM_REC VARCHAR(41),\n"
             "  ECF_NOME_SOCIO VARCHAR(100),\n"
             "  ECF_CNPJ_SOCIO VARCHAR(14),\n"
             "  ID_ECF_COD_QUALIFICACAO INTEGER,\n"
             "  ECF_CONTADOR_RESP_LEGAL VARCHAR(1),\n"
             "  ID_ECF_PROC_COD_QUALIFICACAO INTEGER,\n"
             "  ECF_PROCURADOR_RESP_LEGAL VARCHAR(1),\n"
             "  ECD_FINALIDADE_ESCRITURACAO INTEGER,\n"
             "  ECD_HASH_ESCRITU_SUBSTITUIDA VARCHAR(40),\n"
             "  CODIGO_MOTIVO_SUBSTITUICAO VARCHAR(3),\n"
             "  ID_ECD_RESP_TERMO_COD_QUALIF INTEGER,\n"
             "  ECD_NOME_ARQUIVO_RTF VARCHAR(255),\n"
             "  ECD_ARQUIVO_RTF {BLOB},\n")
             + signerColumns("ECF_CONTADOR_") + signerColumns("ECF_PROCURADOR_")
             + signerColumns("ECD_RESP_TERMO_") + questionnaireColumns()
             + QStringLiteral("  CHECK (ECF_FORMA_APURACAO IN ('A', 'T'))\n")},
        // The independent auditors of a closing, written to the ECD (J935) when the
        // company is of large size; the dates say which books the engagement covers
        // (empty: open on that side).
        {"KORVO_FIS", "APURACAO_CONTABIL_AUDITOR",
         "  ID_APURACAO_CONTABIL_AUDITOR INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  CPF_CNPJ VARCHAR(18) NOT NULL,\n"
         "  NOME VARCHAR(255) NOT NULL,\n"
         "  REGISTRO_CVM VARCHAR(20),\n"
         "  DATA_INICIO {DATE},\n"
         "  DATA_FIM {DATE},\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, CPF_CNPJ)\n"},
        {"KORVO_FIS", "LANCAMENTO_EXTEMPORANEO",
         "  ID_LANCAMENTO_EXTEMPORANEO INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  ID_LANCAMENTO_CONTABIL {BIGKEY} NOT NULL,\n"
         "  MOTIVO VARCHAR(4000),\n"
         "  UNIQUE (ID_LANCAMENTO_CONTABIL)\n"},

        // ---- KORVO_FIS: consolidation ---------------------------------------------------
        {"KORVO_FIS", "ECD_EMPRESA_CONSOLIDADA",
         "  ID_ECD_EMPRESA_CONSOLIDADA INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  DATA_INICIAL {DATE},\n"
         "  DATA_FINAL {DATE},\n"
         "  PARTICIPACAO {RATE},\n"
         "  PERCENTUAL_CONSOLIDACAO {RATE},\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, CODIGO_EMPRESA)\n"},
        // CODIGO_CONTA_CONTABIL: the closing company's account; CONTA_CONSOLIDADA: the key
        // of the account of company CODIGO_EMPRESA mapped onto it (each mapped once).
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA",
         "  ID_ECD_CONTA_CONSOLIDADA INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  CODIGO_EMPRESA INTEGER NOT NULL,\n"
         "  CONTA_CONSOLIDADA INTEGER NOT NULL,\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, CONTA_CONSOLIDADA)\n"},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO",
         "  ID_ECD_VALOR_ELIMINADO INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  EMPRESA_PARTICIPANTE INTEGER NOT NULL,\n"
         "  CONTRA_PARTIDA INTEGER NOT NULL,\n"
         "  VALOR {MONEY} NOT NULL,\n"
         "  TIPO VARCHAR(1) NOT NULL,\n"
         "  CHECK (TIPO IN ('D', 'C'))\n"},

        // ---- KORVO_FIS: tax books -------------------------------------------------------
        // Line catalogues. TIPO: "R" label, "E" editable, "CA" computed and changeable,
        // "CNA" computed. TIPO_LANCAMENTO: "A" addition, "E" exclusion, "P" loss
        // compensation, "L" profit, "R" label.
        {"KORVO_FIS", "TIPO_LANCAMENTO_LALUR",
         "  ID_TIPO_LANCAMENTO_LALUR INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_LANCAMENTO VARCHAR(20) NOT NULL,\n"
         "  DESCRICAO_LANCAMENTO VARCHAR(1000) NOT NULL,\n"
         "  TIPO VARCHAR(3) NOT NULL,\n"
         "  TIPO_LANCAMENTO VARCHAR(1),\n"
         "  UNIQUE (CODIGO_LANCAMENTO)\n"},
        {"KORVO_FIS", "TIPO_LANCAMENTO_LACS",
         "  ID_TIPO_LANCAMENTO_LACS INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_LANCAMENTO VARCHAR(20) NOT NULL,\n"
         "  DESCRICAO_LANCAMENTO VARCHAR(1000) NOT NULL,\n"
         "  TIPO VARCHAR(3) NOT NULL,\n"
         "  TIPO_LANCAMENTO VARCHAR(1),\n"
         "  UNIQUE (CODIGO_LANCAMENTO)\n"},
        {"KORVO_FIS", "TIPO_LANCAMENTO_L210",
         "  ID_TIPO_LANCAMENTO_L210 INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_LANCAMENTO VARCHAR(20) NOT NULL,\n"
         "  DESCRICAO_LANCAMENTO VARCHAR(1000) NOT NULL,\n"
         "  TIPO VARCHAR(3) NOT NULL,\n"
         "  UNIQUE (CODIGO_LANCAMENTO)\n"},
        // Official part B codes; TRIBUTO "I" IRPJ, "C" CSLL, "A" both.
        {"KORVO_FIS", "APURACAO_LALUR_TABELA_RFB",
         "  ID_APURACAO_LALUR_TABELA_RFB INTEGER NOT NULL PRIMARY KEY,\n"
         "  CODIGO_TABELA_RFB VARCHAR(20) NOT NULL,\n"
         "  DESCRICAO VARCHAR(1000) NOT NULL,\n"
         "  TRIBUTO VARCHAR(1) NOT NULL,\n"
         "  DATA_INICIO_VIGENCIA {DATE},\n"
         "  DATA_FIM_VIGENCIA {DATE},\n"
         "  CHECK (TRIBUTO IN ('I', 'C', 'A'))\n"},
        {"KORVO_FIS", "APURACAO_LALUR",
         "  ID_APURACAO_LALUR INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  DATA_INICIAL {DATE} NOT NULL,\n"
         "  DATA_FINAL {DATE} NOT NULL,\n"
         "  ID_TIPO_LANCAMENTO_LALUR INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  HISTORICO VARCHAR(4000),\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, DATA_INICIAL, ID_TIPO_LANCAMENTO_LALUR)\n"},
        {"KORVO_FIS", "APURACAO_LACS",
         "  ID_APURACAO_LACS INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  DATA_INICIAL {DATE} NOT NULL,\n"
         "  DATA_FINAL {DATE} NOT NULL,\n"
         "  ID_TIPO_LANCAMENTO_LACS INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  HISTORICO VARCHAR(4000),\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, DATA_INICIAL, ID_TIPO_LANCAMENTO_LACS)\n"},
        {"KORVO_FIS", "APURACAO_L210",
         "  ID_APURACAO_L210 INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  ID_TIPO_LANCAMENTO_L210 INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  DATA_INICIAL {DATE} NOT NULL,\n"
         "  DATA_FINAL {DATE} NOT NULL,\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, DATA_INICIAL, ID_TIPO_LANCAMENTO_L210)\n"},
        // Part B accounts of a closing, both books (TIPO_TRIBUTO "I" LALUR, "C" LACS).
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS_PARTEB",
         "  ID_LALUR_CONTAS_PARTEB INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_CONTABIL INTEGER NOT NULL,\n"
         "  CODIGO_CONTA VARCHAR(60) NOT NULL,\n"
         "  DESCRICAO VARCHAR(200) NOT NULL,\n"
         "  DATA_CRIACAO {DATE},\n"
         "  ID_APURACAO_LALUR_TABELA_RFB INTEGER,\n"
         "  DATA_LIMITE {DATE},\n"
         "  SALDO_INICIAL {MONEY},\n"
         "  TIPO VARCHAR(1),\n"
         "  CNPJ VARCHAR(14),\n"
         "  TIPO_TRIBUTO VARCHAR(1),\n"
         "  UNIQUE (ID_APURACAO_CONTABIL, TIPO_TRIBUTO, CODIGO_CONTA),\n"
         "  CHECK (TIPO_TRIBUTO IN ('I', 'C'))\n"},
        // M310 / M360: accounting accounts of a line.
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS",
         "  ID_APURACAO_LALUR_CONTAS INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LALUR INTEGER NOT NULL,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  TIPO VARCHAR(1)\n"},
        {"KORVO_FIS", "APURACAO_LACS_CONTAS",
         "  ID_APURACAO_LACS_CONTAS INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LACS INTEGER NOT NULL,\n"
         "  CODIGO_CONTA_CONTABIL INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  TIPO VARCHAR(1)\n"},
        // M312 / M362: entries behind an account of a line (NUMERO_LANCAMENTO is the
        // entry's ID_LANCAMENTO_CONTABIL); an entry is attached once per account row.
        {"KORVO_FIS", "APURACAO_LALUR_LANCAMENTOS",
         "  ID_APURACAO_LALUR_LANCAMENTOS INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LALUR_CONTAS INTEGER NOT NULL,\n"
         "  NUMERO_LANCAMENTO {BIGKEY} NOT NULL,\n"
         "  UNIQUE (ID_APURACAO_LALUR_CONTAS, NUMERO_LANCAMENTO)\n"},
        {"KORVO_FIS", "APURACAO_LACS_LANCAMENTOS",
         "  ID_APURACAO_LACS_LANCAMENTOS INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LACS_CONTAS INTEGER NOT NULL,\n"
         "  NUMERO_LANCAMENTO {BIGKEY} NOT NULL,\n"
         "  UNIQUE (ID_APURACAO_LACS_CONTAS, NUMERO_LANCAMENTO)\n"},
        // M305 / M355: amounts of a line on part B accounts.
        {"KORVO_FIS", "APURACAO_LALUR_LANC_PARTEB",
         "  ID_APURACAO_LALUR_LANC_PARTEB INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LALUR INTEGER NOT NULL,\n"
         "  ID_APURACAO_LALUR_C_PARTEB INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  TIPO VARCHAR(1)\n"},
        {"KORVO_FIS", "APURACAO_LACS_LANC_PARTEB",
         "  ID_APURACAO_LACS_LANC_PARTEB INTEGER NOT NULL PRIMARY KEY,\n"
         "  ID_APURACAO_LACS INTEGER NOT NULL,\n"
         "  ID_APURACAO_LACS_CONTAS_PARTEB INTEGER NOT NULL,\n"
         "  VALOR {MONEY},\n"
         "  TIPO VARCHAR(1)\n"},
    };
    return defs;
}

const std::vector<ForeignKeyDef>& foreignKeys()
{
    static const std::vector<ForeignKeyDef> defs = {
        {"KORVO_MAT", "ESTADO", "FK_ESTADO_PAIS", "ID_PAIS", "KORVO_FIS", "PAIS", "ID_PAIS", false},
        {"KORVO_FIN", "CIDADE", "FK_CIDADE_ESTADO", "UF", "KORVO_MAT", "ESTADO", "UF", false},
        {"KORVO_FIN", "CEP", "FK_CEP_CIDADE", "CODIGO_CIDADE", "KORVO_FIN", "CIDADE", "ID_CIDADE", false},
        {"KORVO", "EMPRESAS_PERMITIDAS", "FK_EMPRESAS_PERMITIDAS_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", true},
        {"KORVO_FIS", "EMPRESA", "FK_EMPRESA_PAIS", "ID_PAIS", "KORVO_FIS", "PAIS", "ID_PAIS", false},
        {"KORVO_FIS", "FILIAL", "FK_FILIAL_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "FILIAL", "FK_FILIAL_EMPRESA_FILIAL", "CODIGO_EMPRESA_FILIAL", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "CONTA_CONTABIL", "FK_CONTA_CONTABIL_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "CONTA_CONTABIL", "FK_CONTA_CONTABIL_PAI", "SEQUENCIAL_PAI", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "CONTA_CONTABIL", "FK_CONTA_CONTABIL_PLANO_REF", "ID_PLANO_CONTAS_REFERENCIAL", "KORVO_FIS", "PLANO_CONTAS_REFERENCIAL", "ID_PLANO_CONTAS_REFERENCIAL", false},
        {"KORVO_FIS", "CONTA_CONTABIL_REFERENCIAL", "FK_CCR_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", true},
        {"KORVO_FIS", "CONTA_CONTABIL_REFERENCIAL", "FK_CCR_PLANO", "ID_PLANO_CONTAS_REFERENCIAL", "KORVO_FIS", "PLANO_CONTAS_REFERENCIAL", "ID_PLANO_CONTAS_REFERENCIAL", false},
        {"KORVO_FIS", "HISTORICO", "FK_HISTORICO_ESTORNO", "ID_HISTORICO_ESTORNO", "KORVO_FIS", "HISTORICO", "ID_HISTORICO", false},
        {"KORVO_FIS", "LANCAMENTO_CONTABIL", "FK_LANCAMENTO_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "LANCAMENTO_CONTABIL", "FK_LANCAMENTO_HISTORICO", "ID_HISTORICO", "KORVO_FIS", "HISTORICO", "ID_HISTORICO", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "FK_ITEM_LANCAMENTO", "ID_LANCAMENTO_CONTABIL", "KORVO_FIS", "LANCAMENTO_CONTABIL", "ID_LANCAMENTO_CONTABIL", true},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "FK_ITEM_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "FK_ITEM_FILIAL", "ID_FILIAL", "KORVO_FIS", "FILIAL", "ID_FILIAL", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "FK_ITEM_OBJETO_CUSTO", "CODIGO_OBJETO_CUSTO", "KORVO_GER", "OBJETO_CUSTO", "CODIGO_OBJETO_CUSTO", false},
        {"KORVO_FIS", "SALDO_CONTA", "FK_SALDO_CONTA_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "SALDO_CONTA", "FK_SALDO_CONTA_FILIAL", "ID_FILIAL", "KORVO_FIS", "FILIAL", "ID_FILIAL", false},
        {"KORVO_FIS", "CONFIGURACAO_EXERCICIO", "FK_CONFIG_EXERCICIO_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "ENCERRAMENTO_EXERCICIO", "FK_ENCERRAMENTO_CONFIG", "ID_CONFIGURACAO_EXERCICIO", "KORVO_FIS", "CONFIGURACAO_EXERCICIO", "ID_CONFIGURACAO_EXERCICIO", false},
        {"KORVO_FIS", "APURACAO_CONTABIL", "FK_APURACAO_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "APURACAO_CONTABIL_AUDITOR", "FK_AUDITOR_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "LANCAMENTO_EXTEMPORANEO", "FK_EXTEMPORANEO_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "LANCAMENTO_EXTEMPORANEO", "FK_EXTEMPORANEO_LANCAMENTO", "ID_LANCAMENTO_CONTABIL", "KORVO_FIS", "LANCAMENTO_CONTABIL", "ID_LANCAMENTO_CONTABIL", false},
        {"KORVO_FIS", "ECD_EMPRESA_CONSOLIDADA", "FK_EMP_CONSOL_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "ECD_EMPRESA_CONSOLIDADA", "FK_EMP_CONSOL_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA", "FK_CTA_CONSOL_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA", "FK_CTA_CONSOL_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA", "FK_CTA_CONSOL_EMPRESA", "CODIGO_EMPRESA", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA", "FK_CTA_CONSOL_CONTA_CONSOL", "CONTA_CONSOLIDADA", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO", "FK_ELIMINADO_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO", "FK_ELIMINADO_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO", "FK_ELIMINADO_EMPRESA", "EMPRESA_PARTICIPANTE", "KORVO_FIS", "EMPRESA", "CODIGO_EMPRESA", false},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO", "FK_ELIMINADO_CONTRA_PARTIDA", "CONTRA_PARTIDA", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LALUR", "FK_LALUR_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "APURACAO_LALUR", "FK_LALUR_TIPO", "ID_TIPO_LANCAMENTO_LALUR", "KORVO_FIS", "TIPO_LANCAMENTO_LALUR", "ID_TIPO_LANCAMENTO_LALUR", false},
        {"KORVO_FIS", "APURACAO_LACS", "FK_LACS_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "APURACAO_LACS", "FK_LACS_TIPO", "ID_TIPO_LANCAMENTO_LACS", "KORVO_FIS", "TIPO_LANCAMENTO_LACS", "ID_TIPO_LANCAMENTO_LACS", false},
        {"KORVO_FIS", "APURACAO_L210", "FK_L210_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "APURACAO_L210", "FK_L210_TIPO", "ID_TIPO_LANCAMENTO_L210", "KORVO_FIS", "TIPO_LANCAMENTO_L210", "ID_TIPO_LANCAMENTO_L210", false},
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS_PARTEB", "FK_PARTEB_APURACAO", "ID_APURACAO_CONTABIL", "KORVO_FIS", "APURACAO_CONTABIL", "ID_APURACAO_CONTABIL", true},
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS_PARTEB", "FK_PARTEB_TABELA_RFB", "ID_APURACAO_LALUR_TABELA_RFB", "KORVO_FIS", "APURACAO_LALUR_TABELA_RFB", "ID_APURACAO_LALUR_TABELA_RFB", false},
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS", "FK_LALUR_CONTAS_LINHA", "ID_APURACAO_LALUR", "KORVO_FIS", "APURACAO_LALUR", "ID_APURACAO_LALUR", true},
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS", "FK_LALUR_CONTAS_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LACS_CONTAS", "FK_LACS_CONTAS_LINHA", "ID_APURACAO_LACS", "KORVO_FIS", "APURACAO_LACS", "ID_APURACAO_LACS", true},
        {"KORVO_FIS", "APURACAO_LACS_CONTAS", "FK_LACS_CONTAS_CONTA", "CODIGO_CONTA_CONTABIL", "KORVO_FIS", "CONTA_CONTABIL", "CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LALUR_LANCAMENTOS", "FK_LALUR_LANC_CONTAS", "ID_APURACAO_LALUR_CONTAS", "KORVO_FIS", "APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS", true},
        {"KORVO_FIS", "APURACAO_LALUR_LANCAMENTOS", "FK_LALUR_LANC_LANCAMENTO", "NUMERO_LANCAMENTO", "KORVO_FIS", "LANCAMENTO_CONTABIL", "ID_LANCAMENTO_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LACS_LANCAMENTOS", "FK_LACS_LANC_CONTAS", "ID_APURACAO_LACS_CONTAS", "KORVO_FIS", "APURACAO_LACS_CONTAS", "ID_APURACAO_LACS_CONTAS", true},
        {"KORVO_FIS", "APURACAO_LACS_LANCAMENTOS", "FK_LACS_LANC_LANCAMENTO", "NUMERO_LANCAMENTO", "KORVO_FIS", "LANCAMENTO_CONTABIL", "ID_LANCAMENTO_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LALUR_LANC_PARTEB", "FK_LALUR_PARTEB_LINHA", "ID_APURACAO_LALUR", "KORVO_FIS", "APURACAO_LALUR", "ID_APURACAO_LALUR", true},
        {"KORVO_FIS", "APURACAO_LALUR_LANC_PARTEB", "FK_LALUR_PARTEB_CONTA", "ID_APURACAO_LALUR_C_PARTEB", "KORVO_FIS", "APURACAO_LALUR_CONTAS_PARTEB", "ID_LALUR_CONTAS_PARTEB", true},
        {"KORVO_FIS", "APURACAO_LACS_LANC_PARTEB", "FK_LACS_PARTEB_LINHA", "ID_APURACAO_LACS", "KORVO_FIS", "APURACAO_LACS", "ID_APURACAO_LACS", true},
        {"KORVO_FIS", "APURACAO_LACS_LANC_PARTEB", "FK_LACS_PARTEB_CONTA", "ID_APURACAO_LACS_CONTAS_PARTEB", "KORVO_FIS", "APURACAO_LALUR_CONTAS_PARTEB", "ID_LALUR_CONTAS_PARTEB", true},
    };
    return defs;
}

const std::vector<IndexDef>& indexes()
{
    static const std::vector<IndexDef> defs = {
        {"KORVO_FIN", "CEP", "IX_CEP_CIDADE", "CODIGO_CIDADE", false},
        {"KORVO_FIN", "CIDADE", "IX_CIDADE_IBGE", "CODIGO_MUNICIPIO_IBGE", false},
        {"KORVO_FIS", "FILIAL", "IX_FILIAL_EMPRESA_FILIAL", "CODIGO_EMPRESA_FILIAL", false},
        {"KORVO_FIS", "CONTA_CONTABIL", "IX_CONTA_CONTABIL_PAI", "SEQUENCIAL_PAI", false},
        {"KORVO_FIS", "CONTA_CONTABIL_REFERENCIAL", "IX_CCR_CONTA", "CODIGO_CONTA_CONTABIL, ANO_FIM", false},
        {"KORVO_FIS", "CONTA_CONTABIL_REFERENCIAL", "IX_CCR_PLANO", "ID_PLANO_CONTAS_REFERENCIAL", false},
        {"KORVO_FIS", "PLANO_CONTAS_REFERENCIAL", "IX_PLANO_REF_CODIGO", "CODIGO", false},
        {"KORVO_FIS", "LANCAMENTO_CONTABIL", "IX_LANCAMENTO_EMPRESA_DATA", "CODIGO_EMPRESA, DATA, ORIGEM", false},
        {"KORVO_FIS", "LANCAMENTO_CONTABIL", "IX_LANCAMENTO_HISTORICO", "ID_HISTORICO", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "IX_ITEM_LANCAMENTO", "ID_LANCAMENTO_CONTABIL", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "IX_ITEM_CONTA", "CODIGO_CONTA_CONTABIL, ID_LANCAMENTO_CONTABIL", false},
        {"KORVO_FIS", "ITEM_LANCAMENTO_CONTABIL", "IX_ITEM_OBJETO_CUSTO", "CODIGO_OBJETO_CUSTO", false},
        // The key of a daily balance; an empty branch (head office) counts as 0.
        {"KORVO_FIS", "SALDO_CONTA", "UX_SALDO_CONTA", "CODIGO_CONTA_CONTABIL, DATA, COALESCE(ID_FILIAL, 0)", true},
        {"KORVO_FIS", "SALDO_CONTA", "IX_SALDO_CONTA_DATA", "DATA, CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ENCERRAMENTO_EXERCICIO", "IX_ENCERRAMENTO_CONFIG", "ID_CONFIGURACAO_EXERCICIO, DATA_BASE", false},
        {"KORVO_FIS", "INCONSISTENCIA_CONTABILIZACAO", "IX_INCONSISTENCIA_DATA", "DATA, ESPECIE", false},
        {"KORVO_FIS", "APURACAO_CONTABIL", "IX_APURACAO_EMPRESA_DATA", "CODIGO_EMPRESA, DATA_INICIAL", false},
        {"KORVO_FIS", "LANCAMENTO_EXTEMPORANEO", "IX_EXTEMPORANEO_APURACAO", "ID_APURACAO_CONTABIL", false},
        {"KORVO_FIS", "ECD_CONTA_CONSOLIDADA", "IX_CTA_CONSOL_CONTA", "ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "ECD_VALOR_ELIMINADO", "IX_ELIMINADO_APURACAO", "ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL", false},
        {"KORVO_FIS", "APURACAO_LALUR_TABELA_RFB", "IX_TABELA_RFB_CODIGO", "CODIGO_TABELA_RFB", false},
        {"KORVO_FIS", "APURACAO_LALUR_CONTAS", "IX_LALUR_CONTAS_LINHA", "ID_APURACAO_LALUR", false},
        {"KORVO_FIS", "APURACAO_LACS_CONTAS", "IX_LACS_CONTAS_LINHA", "ID_APURACAO_LACS", false},
        {"KORVO_FIS", "APURACAO_LALUR_LANCAMENTOS", "IX_LALUR_LANC_LANCAMENTO", "NUMERO_LANCAMENTO", false},
        {"KORVO_FIS", "APURACAO_LACS_LANCAMENTOS", "IX_LACS_LANC_LANCAMENTO", "NUMERO_LANCAMENTO", false},
        {"KORVO_FIS", "APURACAO_LALUR_LANC_PARTEB", "IX_LALUR_PARTEB_LINHA", "ID_APURACAO_LALUR", false},
        {"KORVO_FIS", "APURACAO_LALUR_LANC_PARTEB", "IX_LALUR_PARTEB_CONTA", "ID_APURACAO_LALUR_C_PARTEB", false},
        {"KORVO_FIS", "APURACAO_LACS_LANC_PARTEB", "IX_LACS_PARTEB_LINHA", "ID_APURACAO_LACS", false},
        {"KORVO_FIS", "APURACAO_LACS_LANC_PARTEB", "IX_LACS_PARTEB_CONTA", "ID_APURACAO_LACS_CONTAS_PARTEB", false},
    };
    return defs;
}

QString codeView(const char* table, bool numeric, bool withVersion0007 = false)
{
    return QStringLiteral("SELECT ID_ECF_TABELA_CODIGO ID, %1 CODIGO, DESCRICAO%2\n"
                          "  FROM KORVO_FIS.ECF_TABELA_CODIGO\n"
                          " WHERE TABELA = '%3'")
        .arg(numeric ? QStringLiteral("CAST(CODIGO AS INTEGER)") : QStringLiteral("CODIGO"),
             withVersion0007 ? QStringLiteral(", COALESCE(DESCRICAO_VERSAO_0007, DESCRICAO) DESCRICAO_VERSAO_0007")
                             : QString(),
             QLatin1String(table));
}

const std::vector<ViewDef>& views()
{
    static const std::vector<ViewDef> defs = {
        // One row per entry item with its entry, account and referential mapping (an
        // item appears once per mapping of its account; unmapped accounts once, with
        // empty referential columns).
        {"KORVO_FIS", "V_LANCAMENTO_CONTABIL",
         "SELECT L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO, L.CODIGO_EMPRESA, L.DATA, L.ORIGEM,\n"
         "       L.SEQUENCIAL_DIA, L.DOCUMENTO, L.ID_HISTORICO, L.COMPLEMENTO, L.VALOR VALOR_LANCAMENTO,\n"
         "       I.CODIGO_CONTA_CONTABIL, C.CONTA, C.CLASSIFICACAO, C.DESCRICAO, C.GRUPO_CONTAS, C.ATIVA,\n"
         "       C.TIPO_CLASSIFICACAO, I.ID_FILIAL, I.TIPO, I.VALOR VALOR_ITEM, I.CODIGO_OBJETO_CUSTO,\n"
         "       I.ORIGEM_ANALITICA, I.CODIGO_ANALITICO, I.COMPLEMENTO COMPLEMENTO_ITEM,\n"
         "       R.ID_PLANO_CONTAS_REFERENCIAL, R.ANO_FIM, P.CODIGO CONTA_REFERENCIAL,\n"
         "       P.DATA_INICIO_VALIDADE, P.DATA_FIM_VALIDADE\n"
         "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L\n"
         "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL\n"
         "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL\n"
         "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R ON R.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL\n"
         "  LEFT JOIN KORVO_FIS.PLANO_CONTAS_REFERENCIAL P ON P.ID_PLANO_CONTAS_REFERENCIAL = R.ID_PLANO_CONTAS_REFERENCIAL"},
        {"KORVO_FIS", "V_ECF_COD_QUALIFICACAO",
         "SELECT ID_ECF_TABELA_CODIGO ID_ECF_COD_QUALIFICACAO, CAST(CODIGO AS INTEGER) CODIGO, DESCRICAO\n"
         "  FROM KORVO_FIS.ECF_TABELA_CODIGO\n"
         " WHERE TABELA = 'COD_QUALIFICACAO'"},
        {"KORVO_FIS", "V_ECF_IND_SITUACAO_ESPECIAL", codeView("IND_SITUACAO_ESPECIAL", true, true)},
        {"KORVO_FIS", "V_ECF_IND_INICIO_PERIODO", codeView("IND_INICIO_PERIODO", true, true)},
        {"KORVO_FIS", "V_ECF_IND_TIPO_ECF", codeView("IND_TIPO_ECF", true)},
        {"KORVO_FIS", "V_ECF_FORMA_TRIBUTACAO", codeView("FORMA_TRIBUTACAO", true)},
        {"KORVO_FIS", "V_ECF_FORMA_TRIBUTACAO_PERIODO", codeView("FORMA_TRIBUTACAO_PERIODO", false)},
        {"KORVO_FIS", "V_ECF_FORMA_APUR_ESTIMA_MENSAL", codeView("FORMA_APUR_ESTIMA_MENSAL", false)},
        {"KORVO_FIS", "V_ECF_QUALIFICACAO_PJ", codeView("QUALIFICACAO_PJ", false)},
        {"KORVO_FIS", "V_ECF_ESCRITURACAO", codeView("ESCRITURACAO", false)},
        {"KORVO_FIS", "V_ECF_AVALIACAO_ESTOQUE", codeView("AVALIACAO_ESTOQUE", true)},
        {"KORVO_FIS", "V_ECF_IND_REC_RECEITA", codeView("IND_REC_RECEITA", true)},
    };
    return defs;
}

const std::vector<SequenceDef>& sequences()
{
    static const std::vector<SequenceDef> defs = {
        {"KORVO_FIS", "SQ_APURACAO_CONTABIL"},
        {"KORVO_FIS", "SQ_HISTORICO"},
        {"KORVO_FIS", "SQ_LANCAMENTO_CONTABIL"},
        {"KORVO_FIS", "SQ_ITEM_LANCAMENTO_CONTABIL"},
        {"KORVO_FIS", "SQ_LANCAMENTO_EXTEMPORANEO"},
        {"KORVO_FIS", "SQ_APURACAO_CONTABIL_AUDITOR"},
        {"KORVO_FIS", "SQ_ECD_EMPRESA_CONSOLIDADA"},
        {"KORVO_FIS", "SQ_ECD_CONTA_CONSOLIDADA"},
        {"KORVO_FIS", "SQ_ECD_VALOR_ELIMINADO"},
        {"KORVO_FIS", "SQ_APURACAO_LALUR"},
        {"KORVO_FIS", "SQ_APURACAO_LACS"},
        {"KORVO_FIS", "SQ_APURACAO_L210"},
        {"KORVO_FIS", "SQ_APURACAO_LALUR_CONTAS"},
        {"KORVO_FIS", "SQ_APURACAO_LACS_CONTAS"},
        {"KORVO_FIS", "SQ_APURACAO_LALUR_LANCAMENTOS"},
        {"KORVO_FIS", "SQ_APURACAO_LACS_LANCAMENTOS"},
        {"KORVO_FIS", "SQ_APURACAO_LALUR_LANC_PARTEB"},
        {"KORVO_FIS", "SQ_APURACAO_LACS_LANC_PARTEB"},
        {"KORVO_FIS", "SQ_CONTA_CONTABIL"},
        {"KORVO_FIS", "SQ_CONTA_CONTABIL_REFERENCIAL"},
        {"KORVO_FIS", "SQ_FILIAL"},
        {"KORVO_FIS", "SQ_CONFIGURACAO_EXERCICIO"},
        {"KORVO_FIS", "SQ_ENCERRAMENTO_EXERCICIO"},
    };
    return defs;
}

QString qualified(const char* schema, const char* name)
{
    return QLatin1String(schema) + u'.' + QLatin1String(name);
}

QStringList createStatements(db::Engine e)
{
    const bool pg = e == db::Engine::PostgreSQL;
    QStringList out;
    if (pg)
        for (const QString& s : db::Connection::schemaNames())
            out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s);
    // Session rows. PostgreSQL: every session's rows, and a view (updatable) of the
    // current session's, so every statement reads and writes only its own. SQLite: a
    // table of the file, or none where each connection makes its own TEMP table.
    for (const db::SessionTable& t : db::sessionTables()) {
        const QString body = QString::fromLatin1(t.columns);
        if (pg) {
            const QString base = QLatin1String(t.schema) + u'.' + db::sessionRowsTable(t.name);
            out << QStringLiteral("CREATE TABLE %1 (\n  SESSAO INTEGER NOT NULL DEFAULT pg_backend_pid(),\n%2)")
                       .arg(base, body);
            out << QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3 WHERE SESSAO = pg_backend_pid()")
                       .arg(qualified(t.schema, t.name), columnNames(body).join(QStringLiteral(", ")), base);
            out << QStringLiteral("CREATE INDEX %1 ON %2 (SESSAO, %3)")
                       .arg(QLatin1String(t.index), base, QLatin1String(t.indexed));
        } else if (!t.ownTempTable) {
            out << QStringLiteral("CREATE TABLE %1 (\n%2)").arg(qualified(t.schema, t.name), body);
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                       .arg(qualified(t.schema, t.index), QLatin1String(t.name), QLatin1String(t.indexed));
        }
    }

    for (const TableDef& t : tables()) {
        QString body = expandTypes(t.body, e);
        if (!pg) {
            // SQLite: foreign keys inside the table, only between tables of one file.
            QStringList fks;
            for (const ForeignKeyDef& f : foreignKeys()) {
                if (qstrcmp(f.schema, t.schema) != 0 || qstrcmp(f.table, t.name) != 0) continue;
                if (qstrcmp(f.refSchema, f.schema) != 0) continue;
                fks << QStringLiteral("  CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)%5")
                           .arg(QLatin1String(f.name), QLatin1String(f.columns), QLatin1String(f.refTable),
                                QLatin1String(f.refColumns),
                                f.cascade ? QStringLiteral(" ON DELETE CASCADE") : QString());
            }
            if (!fks.isEmpty()) {
                while (body.endsWith(u'\n')) body.chop(1);
                body += QStringLiteral(",\n") + fks.join(QStringLiteral(",\n")) + u'\n';
            }
        }
        out << QStringLiteral("CREATE TABLE %1 (\n%2)").arg(qualified(t.schema, t.name), body);
    }
    if (pg) {
        for (const ForeignKeyDef& f : foreignKeys())
            out << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)%6")
                       .arg(qualified(f.schema, f.table), QLatin1String(f.name), QLatin1String(f.columns),
                            qualified(f.refSchema, f.refTable), QLatin1String(f.refColumns),
                            f.cascade ? QStringLiteral(" ON DELETE CASCADE") : QString());
        // PostgreSQL does not index the referencing side by itself; the lookups that
        // matter are indexed explicitly below.
    }
    for (const IndexDef& i : indexes()) {
        const QString kind = i.unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("INDEX");
        if (pg)
            out << QStringLiteral("CREATE %1 %2 ON %3 (%4)")
                       .arg(kind, QLatin1String(i.name), qualified(i.schema, i.table), QLatin1String(i.columns));
        else
            out << QStringLiteral("CREATE %1 %2 ON %3 (%4)")
                       .arg(kind, qualified(i.schema, i.name), QLatin1String(i.table), QLatin1String(i.columns));
    }
    for (const ViewDef& v : views()) {
        QString select = v.select;
        if (!pg) select.replace(QLatin1String(v.schema) + u'.', QString());
        out << QStringLiteral("CREATE VIEW %1 AS\n%2").arg(qualified(v.schema, v.name), select);
    }
    for (const SequenceDef& s : sequences()) {
        if (pg) {
            out << QStringLiteral("CREATE SEQUENCE %1 START WITH 1").arg(qualified(s.schema, s.name));
        } else {
            out << QStringLiteral("CREATE TABLE %1 (VALUE INTEGER NOT NULL)").arg(qualified(s.schema, s.name));
            out << QStringLiteral("INSERT INTO %1 (VALUE) VALUES (0)").arg(qualified(s.schema, s.name));
        }
    }
    return out;
}

} // namespace

int schemaVersion() { return kSchemaVersion; }

QStringList tableNames()
{
    QStringList out;
    for (const db::SessionTable& t : db::sessionTables()) out << qualified(t.schema, t.name);
    for (const TableDef& t : tables()) out << qualified(t.schema, t.name);
    return out;
}

QStringList viewNames()
{
    QStringList out;
    for (const ViewDef& v : views()) out << qualified(v.schema, v.name);
    return out;
}

QStringList sequenceNames()
{
    QStringList out;
    for (const SequenceDef& s : sequences()) out << qualified(s.schema, s.name);
    return out;
}

void createSchema(db::Connection& c)
{
    std::optional<db::Transaction> tx;
    if (!c.inTransaction()) tx.emplace(c);
    for (const QString& sql : createStatements(c.engine())) c.execute(sql);
    seedCodeTables(c);
    db::Query v(c, QStringLiteral("INSERT INTO KORVO.VERSAO_ESQUEMA (VERSAO, DATA_CRIACAO) VALUES (:VERSAO, :DATA)"));
    v.bind(QStringLiteral("VERSAO"), kSchemaVersion);
    v.bind(QStringLiteral("DATA"), QDateTime::currentDateTime());
    v.exec();
    if (tx) tx->commit();
}

bool schemaExists(db::Connection& c)
{
    db::Query q(c);
    if (c.engine() == db::Engine::PostgreSQL)
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                "WHERE table_schema = 'korvo' AND table_name = 'versao_esquema'"));
    else
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM KORVO.sqlite_master "
                                "WHERE type = 'table' AND name = 'VERSAO_ESQUEMA'"));
    return q.scalar().toLongLong() > 0;
}

int storedSchemaVersion(db::Connection& c)
{
    if (!schemaExists(c)) return 0;
    db::Query q(c, QStringLiteral("SELECT MAX(VERSAO) FROM KORVO.VERSAO_ESQUEMA"));
    return static_cast<int>(q.scalar().toLongLong());
}

} // namespace hostdb
