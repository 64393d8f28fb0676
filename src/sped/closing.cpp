#include "closing.h"

#include "db/query.h"

namespace sped {

namespace {

// The closing's columns the files read.
const char* const kClosingColumns[] = {
    "ID_APURACAO_CONTABIL", "DATA_INICIAL", "DATA_FINAL", "CODIGO_EMPRESA",
    "ECF_IND_SIT_INI_PER", "ECF_SIT_ESPECIAL", "ECF_PAT_REMAN_CIS", "ECD_DATA_SIT_ESP", "ECF_RETIFICADORA",
    "ECF_NUM_REC", "ECF_ECD_TIPO", "ECF_ECD_COD_SCP", "ECF_FORMA_APURACAO", "ECF_MES_BAL_RED",
    "ECF_FORMA_TRIB_PER", "ECF_FORMA_TRIBUTACAO", "ECF_TIP_ESC_PRE", "ECF_JUSTITICATIVA_DIFERENCA",
    "ECF_OPT_REFIS", "ECF_OPT_PAES", "ECF_OPT_EXT_RTT", "ECF_DIF_FCONT", "ECF_COD_QUALIF_PJ", "ECF_IND_REC_RECEITA",
    "ECF_IND_AVAL_ESTOQ",
    "ECF_IND_ALIQ_CSLL", "ECF_IND_QTE_SCP", "ECF_IND_ADM_FUN_CLU", "ECF_IND_PART_CONS", "ECF_IND_OP_EXT",
    "ECF_IND_OP_VINC", "ECF_IND_PJ_ENQUAD", "ECF_IND_PART_EXT", "ECF_IND_ATIV_RURAL", "ECF_IND_LUC_EXP",
    "ECF_IND_RED_ISEN", "ECF_IND_FIN", "ECF_IND_DOA_ELEIT", "ECF_IND_PART_COLIG", "ECF_IND_VEND_EXP",
    "ECF_IND_REC_EXT", "ECF_IND_ATIV_EXT", "ECF_IND_COM_EXP", "ECF_IND_PGTO_EXT", "ECF_IND_ECOM_TI",
    "ECF_IND_ROY_REC", "ECF_IND_ROY_PAG", "ECF_IND_REND_SERV", "ECF_IND_PGTO_REM", "ECF_IND_INOV_TEC",
    "ECF_IND_CAP_INF", "ECF_IND_PJ_HAB", "ECF_IND_POLO_AM", "ECF_IND_ZON_EXP", "ECF_IND_AREA_COM",
    "IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI", "IND_RECINE", "IND_RETID", "IND_OUTROS",
    "ECF_CONTADOR_NOME", "ECF_CONTADOR_CNPJ_CPF", "ECF_CONTADOR_COD_QUALIF", "ECF_CONTADOR_CRC",
    "ECF_CONTADOR_EMAIL", "ECF_CONTADOR_FONE",
    "ECF_PROCURADOR_NOME", "ECF_PROCURADOR_CNPJ_CPF", "ECF_PROCURADOR_COD_QUALIF", "ECF_PROCURADOR_CRC",
    "ECF_PROCURADOR_EMAIL", "ECF_PROCURADOR_FONE",
    "ECD_FINALIDADE_ESCRITURACAO", "ECD_HASH_ESCRITU_SUBSTITUIDA", "ESCRITURACAO_CONSOLIDADA",
    "INDICADOR_MUDANCA_PLANO_CONTAS", "CODIGO_PLANO_REFERENCIAL", "ECD_NOME_ARQUIVO_RTF", "CODIGO_MOTIVO_SUBSTITUICAO",
};

// The company's columns (kept as EMPRESA_ and the column's name).
const char* const kCompanyColumns[] = {
    "CODIGO_EMPRESA", "CGC", "RAZAO_SOCIAL", "NATUREZA_ESTABELECIMENTO", "CNAE", "ENDERECO", "NUMERO", "BAIRRO", "UF",
    "E_MAIL", "CEP", "INSCRICAO_ESTADUAL", "INSCRICAO_MUNICIPAL", "NUMERO_REGISTRO", "DATA_REGISTRO", "CIDADE",
    "EMPRESA_GRANDE_PORTE", "FORMA_ESCRITURACAO_SPED",
};

// The postal code's and city's columns, with the names they are kept under.
const char* const kPlaceColumns[][2] = {
    {"P.CEP", "CEP_CEP"},
    {"C.ID_CIDADE", "CIDADE_ID"},
    {"C.CODIGO_MUNICIPIO_IBGE", "CIDADE_CODIGO_MUNICIPIO_IBGE"},
};

} // namespace

std::optional<Closing> Closing::read(db::Connection& c, qint64 closingId)
{
    QStringList columns;
    QStringList names;
    for (const char* col : kClosingColumns) {
        columns << QStringLiteral("A.") + QLatin1StringView(col);
        names << QLatin1StringView(col);
    }
    for (const char* col : kCompanyColumns) {
        columns << QStringLiteral("E.") + QLatin1StringView(col);
        names << QStringLiteral("EMPRESA_") + QLatin1StringView(col);
    }
    for (const auto& col : kPlaceColumns) {
        columns << QLatin1StringView(col[0]);
        names << QLatin1StringView(col[1]);
    }
    db::Query q(c, QStringList{
        "SELECT " + columns.join(QStringLiteral(", ")),
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        "  LEFT JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = A.CODIGO_EMPRESA",
        "  LEFT JOIN KORVO_FIN.CEP P ON P.CEP = E.CEP",
        "  LEFT JOIN KORVO_FIN.CIDADE C ON C.ID_CIDADE = P.CODIGO_CIDADE",
        " WHERE A.ID_APURACAO_CONTABIL = :id"});
    q.bind("id", closingId);
    q.open();
    if (!q.next()) return std::nullopt;

    Closing closing;
    closing.m_id = closingId;
    for (int i = 0; i < names.size(); ++i) closing.m_values.insert(names[i], q.value(i));
    closing.m_company = closing.integer("CODIGO_EMPRESA").value_or(0);
    return closing;
}

QVariant Closing::value(const char* column) const
{
    const auto it = m_values.constFind(QLatin1StringView(column));
    if (it == m_values.cend())
        throw korvo::Error(QStringLiteral("Erro interno: a coluna %1 não é lida da apuração contábil.")
                               .arg(QLatin1StringView(column)));
    return *it;
}

QDate Closing::date(const char* column) const { return db::toDate(value(column)); }

std::optional<qint64> Closing::integer(const char* column) const
{
    const QVariant v = value(column);
    if (v.isNull() || v.toString().trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    return db::Decimal::fromVariant(v, 0).units() / db::Decimal::One;
}

std::optional<db::Decimal> Closing::decimal(const char* column, int places) const
{
    const QVariant v = value(column);
    if (v.isNull()) return std::nullopt;
    return db::Decimal::fromVariant(v, places);
}

} // namespace sped
