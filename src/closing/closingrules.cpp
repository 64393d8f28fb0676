#include "closingrules.h"

#include "db/displayformat.h"
#include "db/query.h"
#include "hostdb/routines.h"
#include "sped/validate/rules.h"
#include "taxbooks/books.h"
#include "taxbooks/totals.h"

#include <algorithm>

namespace closing {

using T = db::Field::Type;

const QString kPerguntaPjHab = QStringLiteral(
    "PJ Habilitada ao Repes, Recap, Padis, Reidi, Recine, Retid, Óleo Bunker, Reporto, RET II, RET PMCMV/PCVA, "
    "RET EEI, EBAS Imune, Repetro-Industrialização, Repetro e Repetro-Sped");

namespace {

const QString kId = QStringLiteral("ID_APURACAO_CONTABIL");

// The questionnaire columns answered "N" by default and copied from the latest closing.
const char* const kQuestionarioCopiado[] = {
    "ECF_IND_ADM_FUN_CLU", "ECF_IND_PART_CONS", "ECF_IND_OP_EXT",   "ECF_IND_OP_VINC",   "ECF_IND_PJ_ENQUAD",
    "ECF_IND_PART_EXT",    "ECF_IND_ATIV_RURAL", "ECF_IND_RED_ISEN", "ECF_IND_FIN",       "ECF_IND_DOA_ELEIT",
    "ECF_IND_PART_COLIG",  "ECF_IND_VEND_EXP",  "ECF_IND_REC_EXT",  "ECF_IND_ATIV_EXT",  "ECF_IND_COM_EXP",
    "ECF_IND_PGTO_EXT",    "ECF_IND_ECOM_TI",   "ECF_IND_ROY_REC",  "ECF_IND_ROY_PAG",   "ECF_IND_REND_SERV",
    "ECF_IND_PGTO_REM",    "ECF_IND_INOV_TEC",  "ECF_IND_PJ_HAB",   "ECF_IND_ZON_EXP",   "ECF_IND_AREA_COM",
};

const char* const kBeneficios[] = {"IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI",
                                   "IND_RECINE", "IND_RETID", "IND_OUTROS"};

struct Padrao {
    QString column;
    QVariant value;
};

// The defaults of a new closing, in the order they are set.
const std::vector<Padrao>& padroes()
{
    static const std::vector<Padrao> p = [] {
        const QString n = QStringLiteral("N");
        std::vector<Padrao> v{
            {"ECF_RETIFICADORA", n},
            {"ECF_ECD_TIPO", 0},
            {"ECF_SIT_ESPECIAL", 0},
            {"ECF_IND_SIT_INI_PER", 0},
            {"ECF_OPT_REFIS", n},
            {"ECF_OPT_PAES", n},
            {"ECF_CONTADOR_COD_QUALIF", 900},
            {"ECF_PROCURADOR_COD_QUALIF", 309},
            {"ECF_FORMA_TRIBUTACAO", 1},
            {"ECF_FORMA_APURACAO", QStringLiteral("A")},
            {"ECF_COD_QUALIF_PJ", QStringLiteral("01")},
            // Annual assessment of the real profit with monthly estimates: the period's
            // form of taxation is "Real", the estimates are said month by month.
            {"ECF_FORMA_TRIB_PER", QStringLiteral("R")},
            {"ECF_MES_BAL_RED", QStringLiteral("E")},
            {"ECF_TIP_ESC_PRE", QStringLiteral("L")},
            {"ECF_OPT_EXT_RTT", n},
            {"ECF_IND_ALIQ_CSLL", n},
        };
        for (const char* c : kQuestionarioCopiado) v.push_back({QLatin1String(c), n});
        v.push_back({"ECF_IND_CAP_INF", n});
        v.push_back({"ECF_IND_POLO_AM", n});
        v.push_back({"ECF_IND_AVAL_ESTOQ", 1});
        v.push_back({"ECF_IND_LUC_EXP", n});
        v.push_back({"ECD_FINALIDADE_ESCRITURACAO", 0});
        v.push_back({"ECF_IND_REC_RECEITA", 2});
        v.push_back({"ESCRITURACAO_CONSOLIDADA", 0});
        v.push_back({"INDICADOR_MUDANCA_PLANO_CONTAS", 0});
        v.push_back({"INDICADOR_MODALIDADE_ECD", 0});
        for (const char* c : kBeneficios) v.push_back({QLatin1String(c), n});
        return v;
    }();
    return p;
}

QStringList columnNames()
{
    QStringList out;
    for (const Column& c : columns()) out << c.name;
    return out;
}

bool vazio(const db::Dataset& ds, const QString& column) { return ds.fieldByName(column).isNull(); }
QString texto(const db::Dataset& ds, const QString& column) { return ds.fieldByName(column).asString(); }
qint64 inteiro(const db::Dataset& ds, const QString& column) { return ds.fieldByName(column).asInteger(); }
void limpa(db::Dataset& ds, std::initializer_list<const char*> cols)
{
    for (const char* c : cols) ds.fieldByName(QLatin1String(c)).clear();
}

// Every date of the messages is shown as the screens show dates.
QString dia(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

const QString kCrcAssinante =
    QStringLiteral("O assinante da escrituração que estiver qualificado como Contador deverá ter os dados do CRC "
                   "preenchidos.");

// A signer qualified as an accountant needs the three items of the CRC: the refusal says
// which one is missing, under which caption and in which block, and its editor takes the
// focus.
void recusaCrcIncompleto(const db::Dataset& ds, const QString& prefixo, const QString& bloco, const QString& mensagem)
{
    static const std::pair<const char*, const char*> itens[] = {
        {"CRC", "CRC"}, {"CRC_UF", "UF do CRC"}, {"CRC_DATA", "Validade CRC"}};
    for (const auto& [sufixo, rotulo] : itens) {
        const QString coluna = prefixo + QLatin1String(sufixo);
        if (vazio(ds, coluna))
            throw Recusa(mensagem + QStringLiteral("\nFalta preencher: %1 (bloco \"%2\").").arg(QLatin1String(rotulo), bloco),
                         coluna);
    }
}

} // namespace

const std::vector<Column>& columns()
{
    static const std::vector<Column> c = [] {
        std::vector<Column> v{
            {"ID_APURACAO_CONTABIL", T::Integer},
            {"CODIGO_EMPRESA", T::Integer},
            {"DATA_INICIAL", T::Date},
            {"DATA_FINAL", T::Date},
            {"DATA_CRIACAO", T::Date},
            {"USUARIO_CRIACAO", T::Text},
            {"DATA_FECHAMENTO", T::Date},
            {"USUARIO_FECHAMENTO", T::Text},
            {"ULTIMA_DATA_GERACAO_ECD", T::Date},
            {"USUARIO_ECD", T::Text},
            {"ULTIMA_DATA_GERACAO_ECF", T::Date},
            {"USUARIO_ECF", T::Text},
            {"ECF_SIT_ESPECIAL", T::Integer},
            {"ECD_DATA_SIT_ESP", T::Date},
            {"ECF_IND_SIT_INI_PER", T::Integer},
            {"ECF_PAT_REMAN_CIS", T::Decimal},
            {"ECF_ECD_TIPO", T::Integer},
            {"ECF_ECD_COD_SCP", T::Text},
            {"ECF_IND_QTE_SCP", T::Integer},
            {"ECF_FORMA_TRIBUTACAO", T::Integer},
            {"ECF_FORMA_APURACAO", T::Text},
            {"ECF_FORMA_TRIB_PER", T::Text},
            {"ECF_MES_BAL_RED", T::Text},
            {"ECF_COD_QUALIF_PJ", T::Text},
            {"ECF_TIP_ESC_PRE", T::Text},
            {"ECF_IND_AVAL_ESTOQ", T::Integer},
            {"ECF_IND_REC_RECEITA", T::Integer},
            {"ECF_ASSINANTE_COD_QUALIF", T::Integer},
            {"INDICADOR_MUDANCA_PLANO_CONTAS", T::Integer},
            {"CODIGO_PLANO_REFERENCIAL", T::Integer},
            {"INDICADOR_MODALIDADE_ECD", T::Integer},
            {"ESCRITURACAO_CONSOLIDADA", T::Integer},
            {"ECF_JUSTITICATIVA_DIFERENCA", T::Text},
            {"ECF_RETIFICADORA", T::Text},
            {"ECF_NUM_REC", T::Text},
            {"ECD_NUM_REC", T::Text},
            {"FCONT_NUM_REC", T::Text},
            {"ECF_NOME_SOCIO", T::Text},
            {"ECF_CNPJ_SOCIO", T::Text},
            {"ID_ECF_COD_QUALIFICACAO", T::Integer},
            {"ECF_CONTADOR_RESP_LEGAL", T::Text},
            {"ID_ECF_PROC_COD_QUALIFICACAO", T::Integer},
            {"ECF_PROCURADOR_RESP_LEGAL", T::Text},
            {"ECD_FINALIDADE_ESCRITURACAO", T::Integer},
            {"ECD_HASH_ESCRITU_SUBSTITUIDA", T::Text},
            {"CODIGO_MOTIVO_SUBSTITUICAO", T::Text},
            {"ID_ECD_RESP_TERMO_COD_QUALIF", T::Integer},
            {"ECD_NOME_ARQUIVO_RTF", T::Text},
        };
        for (const char* prefix : {"ECF_CONTADOR_", "ECF_PROCURADOR_", "ECD_RESP_TERMO_"}) {
            for (const char* s : {"NOME", "CNPJ_CPF", "COD_QUALIF", "CRC", "CRC_UF", "CRC_DATA", "EMAIL", "FONE"}) {
                const QString n = QLatin1String(prefix) + QLatin1String(s);
                const T type = qstrcmp(s, "COD_QUALIF") == 0 ? T::Integer
                               : qstrcmp(s, "CRC_DATA") == 0 ? T::Date
                                                             : T::Text;
                v.push_back({n, type});
            }
        }
        for (const char* q : {"ECF_OPT_REFIS", "ECF_OPT_PAES", "ECF_OPT_EXT_RTT", "ECF_DIF_FCONT", "ECF_IND_ALIQ_CSLL"})
            v.push_back({QLatin1String(q), T::Text});
        for (const char* q : kQuestionarioCopiado) v.push_back({QLatin1String(q), T::Text});
        for (const char* q : {"ECF_IND_LUC_EXP", "ECF_IND_CAP_INF", "ECF_IND_POLO_AM"}) v.push_back({QLatin1String(q), T::Text});
        for (const char* q : kBeneficios) v.push_back({QLatin1String(q), T::Text});
        return v;
    }();
    return c;
}

const QStringList& copiedColumns()
{
    static const QStringList c = [] {
        QStringList v{
            "ECF_SIT_ESPECIAL",        "ECF_IND_SIT_INI_PER",     "ECF_PAT_REMAN_CIS",   "ECF_IND_QTE_SCP",
            "ECF_FORMA_TRIBUTACAO",    "ECF_FORMA_APURACAO",      "ECF_FORMA_TRIB_PER",  "ECF_MES_BAL_RED",
            "ECF_COD_QUALIF_PJ",       "ECF_IND_AVAL_ESTOQ",      "ESCRITURACAO_CONSOLIDADA",
            "ECF_CONTADOR_COD_QUALIF", "ECF_CONTADOR_CRC",        "ECF_CONTADOR_EMAIL",  "ECF_CONTADOR_FONE",
            "ECF_PROCURADOR_COD_QUALIF", "ECF_PROCURADOR_CRC",    "ECF_PROCURADOR_EMAIL", "ECF_PROCURADOR_FONE",
            "ECF_OPT_REFIS",           "ECF_OPT_PAES",            "ECF_OPT_EXT_RTT",     "ECF_DIF_FCONT",
            "ECF_IND_ALIQ_CSLL",
        };
        for (const char* q : kQuestionarioCopiado) v << QLatin1String(q);
        for (const char* q : kBeneficios) v << QLatin1String(q);
        return v;
    }();
    return c;
}

const QStringList& benefitColumns()
{
    static const QStringList c = [] {
        QStringList v;
        for (const char* q : kBeneficios) v << QLatin1String(q);
        return v;
    }();
    return c;
}

namespace {

// The list's statement with its own filter: the closings of a company, or one closing.
QStringList selectApuracoes(const QString& filtro)
{
    QStringList select;
    for (const Column& c : columns()) {
        const QString n = c.name;
        // An empty benefit answer reads "N".
        if (benefitColumns().contains(n)) select << QStringLiteral("COALESCE(A.%1, 'N') %1").arg(n);
        else select << QStringLiteral("A.") + n;
    }
    // DT_I / DT_F: "dd/mm" of the period's dates.
    const auto diaMes = [](const QString& col) {
        return QStringLiteral("SUBSTR(CAST(A.%1 AS VARCHAR(10)), 9, 2) || '/' || SUBSTR(CAST(A.%1 AS VARCHAR(10)), 6, 2)")
            .arg(col);
    };
    select << diaMes(QStringLiteral("DATA_INICIAL")) + QStringLiteral(" DT_I");
    select << diaMes(QStringLiteral("DATA_FINAL")) + QStringLiteral(" DT_F");
    QStringList linhas{QStringLiteral("SELECT * FROM ("), QStringLiteral(" SELECT")};
    for (int i = 0; i < select.size(); ++i) linhas << QStringLiteral("    ") + select[i] + (i + 1 < select.size() ? "," : "");
    linhas << QStringLiteral("   FROM KORVO_FIS.APURACAO_CONTABIL A") << QStringLiteral("  WHERE ") + filtro
           << QStringLiteral(") X");
    return linhas;
}

} // namespace

QStringList sqlPrincipal()
{
    return selectApuracoes(QStringLiteral("A.CODIGO_EMPRESA = :EMPRESA"))
           << QStringLiteral("/* Clausula WHERE */") << QStringLiteral("/* Clausula ORDER BY */")
           << QStringLiteral("ORDER BY ID_APURACAO_CONTABIL");
}

QStringList sqlInsere()
{
    const QStringList nomes = columnNames();
    QStringList valores;
    for (const QString& n : nomes) valores << u':' + n;
    return {
        QStringLiteral("insert into KORVO_FIS.APURACAO_CONTABIL"),
        QStringLiteral("  (") + nomes.join(QStringLiteral(", ")) + u')',
        QStringLiteral("values"),
        QStringLiteral("  (") + valores.join(QStringLiteral(", ")) + u')',
    };
}

QStringList sqlAltera()
{
    QStringList linhas{QStringLiteral("update KORVO_FIS.APURACAO_CONTABIL"), QStringLiteral("set")};
    QStringList sets;
    for (const Column& c : columns()) {
        const QString n = c.name;
        if (n == kId || n == QLatin1String("CODIGO_EMPRESA")) continue;  // never change
        sets << QStringLiteral("  %1 = :%1").arg(n);
    }
    for (int i = 0; i < sets.size(); ++i) linhas << sets[i] + (i + 1 < sets.size() ? "," : "");
    linhas << QStringLiteral("where") << QStringLiteral("  ID_APURACAO_CONTABIL = :OLD_ID_APURACAO_CONTABIL");
    // The stamps as they were read: a row closed, reopened or stamped by another screen
    // meanwhile is not overwritten (the update finds no row).
    for (const char* d : {"DATA_FECHAMENTO", "ULTIMA_DATA_GERACAO_ECD", "ULTIMA_DATA_GERACAO_ECF"})
        linhas << QStringLiteral("  and COALESCE(CAST(%1 AS VARCHAR(10)), '-') = COALESCE(CAST(:OLD_%1 AS VARCHAR(10)), '-')")
                      .arg(QLatin1String(d));
    for (const char* u : {"USUARIO_FECHAMENTO", "USUARIO_ECD", "USUARIO_ECF"})
        linhas << QStringLiteral("  and COALESCE(%1, '-') = COALESCE(CAST(:OLD_%1 AS VARCHAR(30)), '-')").arg(QLatin1String(u));
    return linhas;
}

QStringList sqlExclui()
{
    // A closing closed since the row was read is not deleted (the delete finds no row).
    return {QStringLiteral("delete from KORVO_FIS.APURACAO_CONTABIL"), QStringLiteral("where"),
            QStringLiteral("  ID_APURACAO_CONTABIL = :OLD_ID_APURACAO_CONTABIL"),
            QStringLiteral("  and DATA_FECHAMENTO is null")};
}

void defineFields(db::Dataset& ds)
{
    for (const Column& c : columns()) ds.defineField(c.name).setType(c.type);
    ds.defineField(QStringLiteral("DT_I")).setType(T::Text);
    ds.defineField(QStringLiteral("DT_F")).setType(T::Text);
    ds.setKeyFields({kId});
}

// ---- ClosingRules ----------------------------------------------------------------------

ClosingRules::ClosingRules(db::Connection& connection, hostdb::Routines& routines)
    : m_c(connection), m_routines(routines)
{
}

std::optional<qint64> ClosingRules::ultimaApuracao(qint64 empresa, qint64 excetoId) const
{
    db::Query q(m_c, QStringList{
                         "SELECT ID_APURACAO_CONTABIL FROM KORVO_FIS.APURACAO_CONTABIL",
                         " WHERE CODIGO_EMPRESA = :empresa AND DATA_INICIAL IS NOT NULL",
                         "   AND ID_APURACAO_CONTABIL <> :exceto",
                         " ORDER BY DATA_INICIAL DESC, ID_APURACAO_CONTABIL DESC",
                     });
    q.bind(QStringLiteral("empresa"), empresa).bind(QStringLiteral("exceto"), excetoId);
    q.open();
    if (!q.next()) return std::nullopt;
    return q.integer(0);
}

qint64 ClosingRules::preencheNova(db::Dataset& ds, const NovaApuracao& nova) const
{
    ds.fieldByName(kId).setValue(nova.id);
    ds.fieldByName(QStringLiteral("CODIGO_EMPRESA")).setValue(nova.empresa);
    ds.fieldByName(QStringLiteral("DATA_CRIACAO")).setValue(nova.dataCriacao);
    ds.fieldByName(QStringLiteral("USUARIO_CRIACAO")).setValue(nova.usuario);
    for (const Padrao& p : padroes()) ds.fieldByName(p.column).setValue(p.value);

    const std::optional<qint64> ultima = ultimaApuracao(nova.empresa, nova.id);
    if (!ultima) return 0;
    db::Query q(m_c, QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id")
                         .arg(copiedColumns().join(QStringLiteral(", "))));
    q.bind(QStringLiteral("id"), *ultima);
    q.open();
    if (!q.next()) return 0;
    for (int i = 0; i < copiedColumns().size(); ++i) {
        const QString& n = copiedColumns()[i];
        QVariant v = q.value(i);
        if (n == QLatin1String("ECF_PROCURADOR_COD_QUALIF") && v.isNull()) continue;
        if (ds.fieldByName(n).type() == T::Decimal && !v.isNull()) v = QVariant::fromValue(q.decimal(i, 4));
        ds.fieldByName(n).setValue(v);
    }
    return *ultima;
}

QDate ClosingRules::dataFinal(const QDate& inicio, int situacao, const QDate& dataSituacao, bool* naoAceita)
{
    if (naoAceita) *naoAceita = false;
    if (!inicio.isValid()) return {};
    QDate fim(inicio.year(), 12, 31);
    if (situacao > 0) {
        // A special situation on the start day itself would end the period before it
        // starts (situation 9 ends it the day before): only a later date is taken.
        if (dataSituacao.isValid() && dataSituacao > inicio) fim = situacao == 9 ? dataSituacao.addDays(-1) : dataSituacao;
        else if (naoAceita) *naoAceita = true;
    }
    return fim;
}

QString ClosingRules::formasTribPerAceitas(qint64 tributacao, const QString& refis, const QString& forma)
{
    return QString::fromLatin1(sped::validate::periodTaxationCodes(tributacao, refis == QLatin1String("S"),
                                                                   forma == QLatin1String("A")));
}

QString ClosingRules::nomeFormaTribPer(QChar codigo)
{
    switch (codigo.unicode()) {
    case u'0': return QStringLiteral("Não Informado");
    case u'R': return QStringLiteral("Real");
    case u'P': return QStringLiteral("Presumido");
    case u'A': return QStringLiteral("Arbitrado");
    case u'E': return QStringLiteral("Real Estimativa");
    case u'S': return QStringLiteral("Tributação Específica do Futebol");
    default: return QString(codigo);
    }
}

void ClosingRules::recusaParametrosEcf(const db::Dataset& ds)
{
    // The taxation parameters of the ECF's opening register (0010) that its validation
    // program refuses together, and the accountant's CRC number that the ECD's signers
    // register turns into the certificate number "UF/ano/número".
    const qint64 tributacao = inteiro(ds, QStringLiteral("ECF_FORMA_TRIBUTACAO"));
    const bool real = tributacao >= 1 && tributacao <= 4;  // the real profit in some period
    const QString forma = texto(ds, QStringLiteral("ECF_FORMA_APURACAO"));
    const QString tribPer = texto(ds, QStringLiteral("ECF_FORMA_TRIB_PER"));
    if (real && texto(ds, QStringLiteral("ECF_TIP_ESC_PRE")) == QLatin1String("L"))
        throw Recusa(QStringLiteral("A Escrituração \"Livro Caixa\" só se aplica ao lucro presumido, arbitrado, imune ou "
                                    "isento: com a Forma de Tributação do lucro real a escrituração é \"Contábil\"!"),
                     QStringLiteral("ECF_TIP_ESC_PRE"));
    if (texto(ds, QStringLiteral("ECF_IND_OP_EXT")) == QLatin1String("N")
        && texto(ds, QStringLiteral("ECF_IND_OP_VINC")) == QLatin1String("S"))
        throw Recusa(QStringLiteral("Operações com pessoa vinculada no exterior são operações com o exterior: com "
                                    "\"Operações com o Exterior\" igual a \"Não\", as operações com pessoa vinculada "
                                    "também são \"Não\"!"),
                     QStringLiteral("ECF_IND_OP_VINC"));
    if (!tribPer.isEmpty()) {
        const QString aceitas = formasTribPerAceitas(tributacao, texto(ds, QStringLiteral("ECF_OPT_REFIS")), forma);
        if (aceitas.isEmpty())
            throw Recusa(QStringLiteral("A Forma de Tributação no Período não se aplica a entidades imunes ou isentas: "
                                        "deixe-a em branco!"),
                         QStringLiteral("ECF_FORMA_TRIB_PER"));
        if (tribPer.size() != 1 || !aceitas.contains(tribPer)) {
            QStringList nomes;
            for (const QChar c : aceitas) nomes << u'"' + nomeFormaTribPer(c) + u'"';
            throw Recusa(QStringLiteral("A Forma de Tributação no Período \"%1\" não é aceita pela ECF com esta Forma de "
                                        "Tributação%2: informe %3!")
                             .arg(nomeFormaTribPer(tribPer.at(0)),
                                  tributacao == 3 || tributacao == 4
                                      ? QStringLiteral(", Forma de Apuração e opção pelo REFIS")
                                      : QString(),
                                  nomes.join(QStringLiteral(" ou "))),
                         QStringLiteral("ECF_FORMA_TRIB_PER"));
        }
    }
    // The referential chart of the ECD agrees with the taxation: the charts of the real
    // profit (1, 3, 4), of the presumed profit (2, 10) and of immune and exempt entities
    // (5 to 9); the mixed forms of taxation take any of them.
    if (!vazio(ds, QStringLiteral("CODIGO_PLANO_REFERENCIAL"))) {
        const qint64 plano = inteiro(ds, QStringLiteral("CODIGO_PLANO_REFERENCIAL"));
        const bool planoReal = plano == 1 || plano == 3 || plano == 4;
        const bool planoPresumido = plano == 2 || plano == 10;
        const bool planoImune = plano >= 5 && plano <= 9;
        const bool recusado = ((tributacao == 1 || tributacao == 2) && !planoReal)
                              || ((tributacao == 5 || tributacao == 7) && !planoPresumido)
                              || ((tributacao == 8 || tributacao == 9) && !planoImune);
        if (recusado)
            throw Recusa(QStringLiteral("O Plano de Contas Referencial informado não corresponde à Forma de Tributação "
                                        "da apuração. Por favor, verifique!"),
                         QStringLiteral("CODIGO_PLANO_REFERENCIAL"));
    }
    const std::pair<const char*, const char*> crcs[] = {{"ECF_CONTADOR_COD_QUALIF", "ECF_CONTADOR_CRC"},
                                                        {"ECF_PROCURADOR_COD_QUALIF", "ECF_PROCURADOR_CRC"},
                                                        {"ECD_RESP_TERMO_COD_QUALIF", "ECD_RESP_TERMO_CRC"}};
    for (const auto& [qualificacao, crc] : crcs) {
        const qint64 q = inteiro(ds, QLatin1String(qualificacao));
        const QString numero = texto(ds, QLatin1String(crc)).trimmed();
        if ((q == 900 || q == 910) && !numero.isEmpty()
            && !std::all_of(numero.begin(), numero.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            throw Recusa(QStringLiteral("O número do CRC \"%1\" deve ter só algarismos: ele forma o número da certidão de "
                                        "regularidade profissional (UF/ano/número). Por favor, verifique!")
                             .arg(numero),
                         QLatin1String(crc));
    }
}

void ClosingRules::checagensDeFechamento(const db::Dataset& ds, const Gravacao& g)
{
    const auto qualif = [&](const char* col) { return inteiro(ds, QLatin1String(col)); };
    const QString contador = QStringLiteral("ECF_CONTADOR_COD_QUALIF");
    const QString procurador = QStringLiteral("ECF_PROCURADOR_COD_QUALIF");
    const QString forma = texto(ds, QStringLiteral("ECF_FORMA_APURACAO"));
    const QString mes = texto(ds, QStringLiteral("ECF_MES_BAL_RED"));
    const QString tribPer = texto(ds, QStringLiteral("ECF_FORMA_TRIB_PER"));
    const QString foco = QStringLiteral("ECF_MES_BAL_RED");
    // The "found in" tests are substring searches, as the host's own checks are.
    const bool realOuEstimativa = !tribPer.isEmpty() && QStringLiteral("|R|E|").contains(tribPer);
    if (forma == QLatin1String("A") && mes.isEmpty())
        throw Recusa(QStringLiteral("Se Forma de Apuração igual \"Anual\" a forma de apuração da estivativa mensal "
                                    "deve ser informada!"),
                     foco);
    if (forma == QLatin1String("T") && !mes.isEmpty())
        throw Recusa(QStringLiteral("Se Forma de Apuração igual \"Trimestral\" a Forma de Apuração da Estivativa "
                                    "Mensal não deve ser informada!"),
                     foco);
    if (forma == QLatin1String("A") && !realOuEstimativa && mes != QLatin1String("0"))
        throw Recusa(QStringLiteral("Se Forma de Apuração igual \"Anual\"\rForma de Tributação no Período diferente "
                                    "\"Real\" ou \"Real Estimativa\"\rForma de Apuração da Estimativa Mensal deve "
                                    "ser \"Fora do Período\"!"),
                     foco);
    if (forma == QLatin1String("A") && realOuEstimativa && (mes.isEmpty() || !QStringLiteral("|0|E|B|").contains(mes)))
        throw Recusa(QStringLiteral("Se Forma de Apuração igual \"Anual\"\rForma de Tributação no Período igual "
                                    "\"Real\" ou \"Real Estimativa\"\rForma de Apuração da Estimativa Mensal deve "
                                    "ser \"Fora do Período\" ou \"Receita Bruta\" ou \"Balanço ou Balancete\"!"),
                     foco);
    recusaParametrosEcf(ds);
    if (!g.contadorResponsavel && !g.procuradorResponsavel)
        throw Recusa(QStringLiteral("Um dos assinantes deve ser o Responsável Legal pela Apuração"));
    if (!vazio(ds, procurador) && qualif("ECF_PROCURADOR_COD_QUALIF") == 900)
        recusaCrcIncompleto(ds, QStringLiteral("ECF_PROCURADOR_"), QStringLiteral("Procurador / Diretor"), kCrcAssinante);
    if (!vazio(ds, contador) && qualif("ECF_CONTADOR_COD_QUALIF") == 900)
        recusaCrcIncompleto(ds, QStringLiteral("ECF_CONTADOR_"), QStringLiteral("Contador"), kCrcAssinante);
    if (inteiro(ds, QStringLiteral("ECD_FINALIDADE_ESCRITURACAO")) == 1) {
        if (vazio(ds, QStringLiteral("ECD_RESP_TERMO_COD_QUALIF")))
            throw Recusa(QStringLiteral("A qualificação do responsável pelo termo de verificação para fins de "
                                        "substituição da ECD não foi informado."),
                         QStringLiteral("ID_ECD_RESP_TERMO_COD_QUALIF"));
        if (qualif("ECD_RESP_TERMO_COD_QUALIF") == 910)
            recusaCrcIncompleto(ds, QStringLiteral("ECD_RESP_TERMO_"), QStringLiteral("Responsável pelo Termo"),
                                QStringLiteral("O responsável pelo termo de verificação para fins de substituição da "
                                               "ECD deverá ter os dados do CRC preenchidos."));
    }
}

void ClosingRules::antesDeGravar(db::Dataset& ds, const Gravacao& g) const
{
    if (vazio(ds, QStringLiteral("DATA_INICIAL")))
        throw Recusa(QStringLiteral("ATENÇÃO! Informe a data inicial."), QStringLiteral("DATA_INICIAL"));

    // The qualification codes chosen in the lookups come first, so the checks below
    // judge the codes being saved.
    const std::pair<const char*, const char*> qualificacoes[] = {
        {"ID_ECF_COD_QUALIFICACAO", "ECF_CONTADOR_COD_QUALIF"},
        {"ID_ECF_PROC_COD_QUALIFICACAO", "ECF_PROCURADOR_COD_QUALIF"},
        {"ID_ECD_RESP_TERMO_COD_QUALIF", "ECD_RESP_TERMO_COD_QUALIF"},
    };
    for (const auto& [idCol, codCol] : qualificacoes) {
        const db::Field& id = ds.fieldByName(QLatin1String(idCol));
        if (id.isNull() || id.asInteger() <= 0) continue;
        db::Query q(m_c, QStringLiteral("SELECT CODIGO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO "
                                        "WHERE ID_ECF_COD_QUALIFICACAO = :id"));
        q.bind(QStringLiteral("id"), id.asInteger());
        const QVariant codigo = q.scalar();
        if (codigo.isValid()) ds.fieldByName(QLatin1String(codCol)).setValue(codigo);
    }

    const auto qualif = [&](const char* col) { return inteiro(ds, QLatin1String(col)); };
    const QString contador = QStringLiteral("ECF_CONTADOR_COD_QUALIF");
    const QString procurador = QStringLiteral("ECF_PROCURADOR_COD_QUALIF");
    if (vazio(ds, contador) || (qualif("ECF_CONTADOR_COD_QUALIF") != 900 && qualif("ECF_CONTADOR_COD_QUALIF") != 910))
        limpa(ds, {"ECF_CONTADOR_CRC_UF", "ECF_CONTADOR_CRC_DATA", "ECF_CONTADOR_CRC"});
    if (!vazio(ds, procurador) && qualif("ECF_PROCURADOR_COD_QUALIF") != 900 && qualif("ECF_PROCURADOR_COD_QUALIF") != 910)
        limpa(ds, {"ECF_PROCURADOR_CRC_UF", "ECF_PROCURADOR_CRC_DATA", "ECF_PROCURADOR_CRC"});
    ds.fieldByName(QStringLiteral("ECF_CONTADOR_RESP_LEGAL")).setValue(g.contadorResponsavel ? "S" : "N");
    ds.fieldByName(QStringLiteral("ECF_PROCURADOR_RESP_LEGAL")).setValue(g.procuradorResponsavel ? "S" : "N");

    // A closed closing is not judged again by the saves that keep it.
    if (sendoFechada(ds)) checagensDeFechamento(ds, g);

    const QDate inicio = ds.fieldByName(QStringLiteral("DATA_INICIAL")).asDate();
    // From layout 7.00 on a substitute ECD names its reason.
    if (vazio(ds, QStringLiteral("CODIGO_MOTIVO_SUBSTITUICAO"))
        && inteiro(ds, QStringLiteral("ECD_FINALIDADE_ESCRITURACAO")) == 1 && versaoEcd(inicio).toDouble() >= 7.0)
        throw Recusa(QStringLiteral("O Motivo Substituição da ECD deve ser prenchido para os casos de Finalidade "
                                    "Escrituração Substituta e versão 7.00 do Layout."),
                     QStringLiteral("CODIGO_MOTIVO_SUBSTITUICAO"));

    if (vazio(ds, QStringLiteral("DATA_FECHAMENTO"))) {
        bool naoAceita = false;
        const QDate fim = dataFinal(inicio, int(inteiro(ds, QStringLiteral("ECF_SIT_ESPECIAL"))),
                                    ds.fieldByName(QStringLiteral("ECD_DATA_SIT_ESP")).asDate(), &naoAceita);
        if (naoAceita && g.aviso)
            g.aviso(QStringLiteral("Data Situação Especial precisa ser maior que Data Inicial! Por favor, verifique!"));
        ds.fieldByName(QStringLiteral("DATA_FINAL")).setValue(fim);
    }

    // Two closings of a company never cover the same day.
    const QDate fim = ds.fieldByName(QStringLiteral("DATA_FINAL")).asDate();
    db::Query outra(m_c, QStringList{
                             "SELECT ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL FROM KORVO_FIS.APURACAO_CONTABIL",
                             " WHERE CODIGO_EMPRESA = :empresa AND ID_APURACAO_CONTABIL <> :id",
                             "   AND DATA_INICIAL IS NOT NULL AND DATA_INICIAL <= :fim",
                             "   AND COALESCE(DATA_FINAL, DATA_INICIAL) >= :inicio",
                             " ORDER BY DATA_INICIAL",
                         });
    outra.bind(QStringLiteral("empresa"), inteiro(ds, QStringLiteral("CODIGO_EMPRESA")))
        .bind(QStringLiteral("id"), inteiro(ds, kId))
        .bind(QStringLiteral("fim"), fim.isValid() ? fim : inicio)
        .bind(QStringLiteral("inicio"), inicio);
    outra.open();
    if (outra.next())
        throw Recusa(QStringLiteral("O período informado coincide com o da apuração %1 (%2 a %3) da mesma empresa. "
                                    "Por favor, verifique!")
                         .arg(outra.integer(0))
                         .arg(dia(outra.date(1)), outra.isNull(2) ? QStringLiteral("?") : dia(outra.date(2))),
                     QStringLiteral("DATA_INICIAL"));

    if (texto(ds, QStringLiteral("ECF_IND_PJ_HAB")) == QLatin1String("S")) {
        bool algum = false;
        for (const QString& b : benefitColumns()) algum = algum || texto(ds, b) == QLatin1String("S");
        if (!algum)
            throw Recusa(QStringLiteral("O campo \"") + kPerguntaPjHab
                         + QStringLiteral("\"\restá valendo 'Sim' e neste caso é necessário que ao menos um dos próximos "
                                          "campos da mesma aba esteja valendo 'Sim' também!"));
    }
}

bool ClosingRules::exclusaoRecusada(qint64 id) const
{
    db::Query q(m_c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id "
                                    "AND DATA_FECHAMENTO IS NOT NULL"));
    q.bind(QStringLiteral("id"), id);
    return q.scalar().toLongLong() > 0;
}

QString ClosingRules::mensagemExclusaoRecusada()
{
    return QStringLiteral("Não é possível excluir o período de apuração contábil pois o mesmo se encontra fechado!");
}

void ClosingRules::apagaDependentes(qint64 id) const
{
    // The books' own procedures remove their rows with the details below them.
    m_routines.apagaperiodoslalur(id, {});
    m_routines.apagaperiodoslacs(id, {});
    m_routines.APAGA_PERIODOS_L210(id, {});
    const QString contasParteB =
        QStringLiteral("SELECT ID_LALUR_CONTAS_PARTEB FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB "
                       "WHERE ID_APURACAO_CONTABIL = :id");
    const QStringList comandos{
        // Amounts of any closing's lines on this closing's part B accounts.
        QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB WHERE ID_APURACAO_LALUR_C_PARTEB IN (%1)")
            .arg(contasParteB),
        QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LACS_LANC_PARTEB WHERE ID_APURACAO_LACS_CONTAS_PARTEB IN (%1)")
            .arg(contasParteB),
        QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB WHERE ID_APURACAO_CONTABIL = :id"),
        QStringLiteral("DELETE FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE ID_APURACAO_CONTABIL = :id"),
        QStringLiteral("DELETE FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id"),
        QStringLiteral("DELETE FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id"),
        QStringLiteral("DELETE FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO WHERE ID_APURACAO_CONTABIL = :id"),
        QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR WHERE ID_APURACAO_CONTABIL = :id"),
    };
    for (const QString& sql : comandos) db::Query(m_c, sql).bind(QStringLiteral("id"), id).exec();
}

bool ClosingRules::ApuracaoFechada(qint64 id) const
{
    db::Query q(m_c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id "
                                    "AND DATA_FECHAMENTO IS NOT NULL AND USUARIO_FECHAMENTO IS NOT NULL"));
    q.bind(QStringLiteral("id"), id);
    return q.scalar().toLongLong() > 0;
}

bool ClosingRules::ExisteApuracaoAnterior(qint64 empresa, qint64 id, const QDate& inicio) const
{
    db::Query q(m_c, QStringList{
                         "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL",
                         " WHERE CODIGO_EMPRESA = :empresa AND ID_APURACAO_CONTABIL <> :id",
                         "   AND DATA_FINAL < :inicio AND DATA_FECHAMENTO IS NULL",
                     });
    q.bind(QStringLiteral("empresa"), empresa).bind(QStringLiteral("id"), id).bind(QStringLiteral("inicio"), inicio);
    return q.scalar().toLongLong() > 0;
}

bool ClosingRules::ExisteApuracaoPosterior(qint64 empresa, qint64 id, const QDate& fim) const
{
    db::Query q(m_c, QStringList{
                         "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL",
                         " WHERE CODIGO_EMPRESA = :empresa AND ID_APURACAO_CONTABIL <> :id",
                         "   AND DATA_INICIAL > :fim AND DATA_FECHAMENTO IS NOT NULL",
                     });
    q.bind(QStringLiteral("empresa"), empresa).bind(QStringLiteral("id"), id).bind(QStringLiteral("fim"), fim);
    return q.scalar().toLongLong() > 0;
}

namespace {

// The closings of the company other than idApuracao that match the condition (on the
// bound date :data), nearest to the one being closed or reopened first, as the user reads
// them.
QString apuracoesNoCaminho(db::Connection& c, qint64 empresa, qint64 idApuracao, const QDate& data, const char* condicao,
                           const char* ordem)
{
    db::Query q(c, QStringList{
                       "SELECT ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL FROM KORVO_FIS.APURACAO_CONTABIL",
                       " WHERE CODIGO_EMPRESA = :empresa AND ID_APURACAO_CONTABIL <> :id",
                       QStringLiteral("   AND %1").arg(QLatin1String(condicao)),
                       QStringLiteral(" ORDER BY %1").arg(QLatin1String(ordem)),
                   });
    q.bind(QStringLiteral("empresa"), empresa).bind(QStringLiteral("id"), idApuracao).bind(QStringLiteral("data"), data);
    q.open();
    QStringList out;
    while (q.next())
        out << QStringLiteral("apuração %1, de %2 a %3").arg(q.text(0), db::formatDate(q.date(1)), db::formatDate(q.date(2)));
    return out.join(QStringLiteral("; "));
}

} // namespace

QString ClosingRules::recusaAnteriorAberta(qint64 empresa, qint64 idApuracao, const QDate& inicio) const
{
    return mensagemAnteriorAberta() + QStringLiteral("\nEm aberto: %1.").arg(apuracoesNoCaminho(
               m_c, empresa, idApuracao, inicio, "DATA_FINAL < :data AND DATA_FECHAMENTO IS NULL", "DATA_FINAL DESC"));
}

QString ClosingRules::recusaPosteriorFechada(qint64 empresa, qint64 idApuracao, const QDate& fim) const
{
    return mensagemPosteriorFechada() + QStringLiteral("\nJá fechada: %1.").arg(apuracoesNoCaminho(
               m_c, empresa, idApuracao, fim, "DATA_INICIAL > :data AND DATA_FECHAMENTO IS NOT NULL", "DATA_INICIAL"));
}

QString ClosingRules::mensagemAnteriorAberta()
{
    return QStringLiteral("Operação não permitida! Existem períodos de apuração anterior ao atual em aberto.");
}

QString ClosingRules::mensagemPosteriorFechada()
{
    return QStringLiteral("Operação não permitida! Existem períodos de apuração posterior ao atual já fechados.");
}

namespace {

bool mesmoValor(db::Field::Type tipo, const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    switch (tipo) {
    // At the column's scale (NUMERIC(12,4)): more places typed are not kept by the engine.
    case T::Decimal: return a.value<db::Decimal>().round(4) == b.value<db::Decimal>().round(4);
    case T::Integer: return a.toLongLong() == b.toLongLong();
    case T::Date: return a.toDate() == b.toDate();
    default: return a.toString() == b.toString();
    }
}

} // namespace

bool ClosingRules::alteradaPorOutro(const db::Dataset& ds) const
{
    const QVariant id = ds.fieldByName(kId).oldValue();
    if (id.isNull()) return false;  // a new row has nothing stored yet
    // The stored row read as the list reads it, so both sides hold the same kinds of value.
    db::Dataset guardada(m_c);
    guardada.setSql(selectApuracoes(QStringLiteral("A.ID_APURACAO_CONTABIL = :ID")));
    defineFields(guardada);
    guardada.bind(QStringLiteral("ID"), id);
    guardada.open();
    if (guardada.isEmpty()) return true;  // deleted elsewhere
    for (const Column& c : columns())
        if (!mesmoValor(c.type, guardada.fieldByName(c.name).value(), ds.fieldByName(c.name).oldValue())) return true;
    return false;
}

void ClosingRules::exigeNaoAlteradaPorOutro(const db::Dataset& ds) const
{
    const QVariant id = ds.fieldByName(kId).oldValue();
    if (id.isNull()) return;
    // An update that changes nothing takes the row's write lock until the save ends: a
    // second save of the same row waits here and then reads what the first one wrote.
    if (m_c.inTransaction()) {
        db::Query trava(m_c, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ID_APURACAO_CONTABIL = "
                                            "ID_APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"));
        trava.bind(QStringLiteral("id"), id).exec();
    }
    if (alteradaPorOutro(ds))
        throw db::DatabaseError(db::changedElsewhereMessage(db::UpdateKind::Modify),
                                QStringLiteral("KORVO_FIS.APURACAO_CONTABIL %1").arg(id.toLongLong()));
}

void exigeApuracaoAberta(db::Connection& c, qint64 id)
{
    db::Query q(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id "
                                  "AND (DATA_FECHAMENTO IS NULL OR USUARIO_FECHAMENTO IS NULL)"));
    q.bind(QStringLiteral("id"), id);
    if (q.scalar().toLongLong() == 0) throw korvo::Error(mensagemApuracaoFechada(id));
}

QString mensagemApuracaoFechada(qint64 id)
{
    return QStringLiteral("Operação não permitida! A apuração contábil %1 foi fechada ou excluída: seus dados não podem "
                          "mais ser alterados.")
        .arg(id);
}

bool ClosingRules::sendoFechada(const db::Dataset& ds)
{
    const db::Field& data = ds.fieldByName(QStringLiteral("DATA_FECHAMENTO"));
    const bool estavaFechada =
        !data.oldValue().isNull() && !ds.fieldByName(QStringLiteral("USUARIO_FECHAMENTO")).oldValue().isNull();
    return !data.isNull() && !estavaFechada;
}

void ClosingRules::livrosAoFechar(const db::Dataset& ds) const
{
    const QString forma = texto(ds, QStringLiteral("ECF_FORMA_TRIB_PER"));
    if (!sendoFechada(ds) || (forma != QLatin1String("R") && forma != QLatin1String("E"))) return;
    taxbooks::prepareForClosing(m_c, m_routines, inteiro(ds, kId));
}

qint64 ClosingRules::livrosSeguemPeriodo(const db::Dataset& ds) const
{
    const db::Field& id = ds.fieldByName(kId);
    const db::Field& inicio = ds.fieldByName(QStringLiteral("DATA_INICIAL"));
    const db::Field& fim = ds.fieldByName(QStringLiteral("DATA_FINAL"));
    const db::Field& forma = ds.fieldByName(QStringLiteral("ECF_FORMA_APURACAO"));
    if (id.oldValue().isNull()) return 0;  // a new closing has no books yet
    const taxbooks::Period antes{inicio.oldValue().toDate(), fim.oldValue().toDate()};
    const taxbooks::Period depois{inicio.asDate(), fim.asDate()};
    // A switch of the assessment deletes the books instead (ValidaOuApagaApuracao).
    if (antes == depois || forma.oldValue().toString() != forma.asString()) return 0;
    const qint64 movidas =
        taxbooks::movePeriods(m_c, id.asInteger(), forma.asString() != QLatin1String("A"), antes, depois);
    if (movidas > 0 && !ApuracaoFechada(id.asInteger())) taxbooks::Totals(m_c).recalculateClosing(id.asInteger());
    return movidas;
}

QList<Livro> ClosingRules::livrosComLinhas(qint64 id) const
{
    QList<Livro> out;
    const std::pair<Livro, const char*> livros[] = {{Livro::Lalur, "KORVO_FIS.APURACAO_LALUR"},
                                                    {Livro::Lacs, "KORVO_FIS.APURACAO_LACS"},
                                                    {Livro::L210, "KORVO_FIS.APURACAO_L210"}};
    for (const auto& [livro, tabela] : livros) {
        db::Query q(m_c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_APURACAO_CONTABIL = :id").arg(QLatin1String(tabela)));
        q.bind(QStringLiteral("id"), id);
        if (q.scalar().toLongLong() > 0) out << livro;
    }
    return out;
}

QString ClosingRules::perguntaPeriodicidade(Livro livro, bool paraTrimestral)
{
    if (paraTrimestral) {
        switch (livro) {
        case Livro::Lalur: return QStringLiteral("Já existe apuração Anual, deseja apagá-la para gerar de forma trimestral para LALUR?");
        case Livro::Lacs: return QStringLiteral("Já existe apuração Anual, deseja apagá-la para gerar de forma trimestral para LACS??");
        case Livro::L210: return QStringLiteral("Já existe apuração Anual, deseja apagá-la para gerar de forma trimestral para L210?");
        }
    }
    switch (livro) {
    case Livro::Lalur: return QStringLiteral("Já existem apurações Trimestrais, deseja apagá-las para gerar de forma anual para LALUR?");
    case Livro::Lacs: return QStringLiteral("Já existem apurações Trimestrais, deseja apagá-las para gerar de forma anual para LACS?");
    case Livro::L210: return QStringLiteral("Já existem apurações Trimestrais, deseja apagá-las para gerar de forma anual para L210?");
    }
    return {};
}

void ClosingRules::apagaLivro(Livro livro, qint64 id, const QDate& dataInicial) const
{
    switch (livro) {
    case Livro::Lalur: m_routines.apagaperiodoslalur(id, dataInicial); break;
    case Livro::Lacs: m_routines.apagaperiodoslacs(id, dataInicial); break;
    case Livro::L210: m_routines.APAGA_PERIODOS_L210(id, dataInicial); break;
    }
}

PerguntaCsll ClosingRules::perguntaCsll(int ano, int limite)
{
    if (ano >= limite)
        return {QStringLiteral("PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%"),
                {{QStringLiteral("9%"), QStringLiteral("1")}, {QStringLiteral("15%"), QStringLiteral("4")},
                 {QStringLiteral("20%"), QStringLiteral("3")}},
                QStringLiteral("1")};
    if (ano >= 2015)
        return {QStringLiteral("PJ Sujeita à Alíquota da CSLL de 9% ou 17% ou 20%"),
                {{QStringLiteral("9%"), QStringLiteral("1")}, {QStringLiteral("17%"), QStringLiteral("2")},
                 {QStringLiteral("20%"), QStringLiteral("3")}},
                QStringLiteral("2")};
    return {QStringLiteral("PJ Sujeita à Alíquota da CSLL de 15%"),
            {{QStringLiteral("Sim"), QStringLiteral("S")}, {QStringLiteral("Não"), QStringLiteral("N")}},
            QStringLiteral("N")};
}

namespace {

bool digitosIguais(const QString& d)
{
    for (QChar c : d)
        if (c != d[0]) return false;
    return true;
}

int digitoModulo11(const QString& d, int n, const QList<int>& pesos)
{
    int soma = 0;
    for (int i = 0; i < n; ++i) soma += d[i].digitValue() * pesos[i];
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

bool cpfValido(const QString& d)
{
    if (digitosIguais(d)) return false;
    const int d1 = digitoModulo11(d, 9, {10, 9, 8, 7, 6, 5, 4, 3, 2});
    const int d2 = digitoModulo11(d, 10, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    return d[9].digitValue() == d1 && d[10].digitValue() == d2;
}

bool cnpjValido(const QString& d)
{
    if (digitosIguais(d)) return false;
    const int d1 = digitoModulo11(d, 12, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    const int d2 = digitoModulo11(d, 13, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    return d[12].digitValue() == d1 && d[13].digitValue() == d2;
}

} // namespace

QString ClosingRules::validaCpfCnpj(const QString& d)
{
    for (QChar c : d)
        if (!c.isDigit()) return QStringLiteral("Atenção! Para CNPJ preencha com 14 digitos, para CPF preencha com 11 digitos.");
    if (d.size() != 11 && d.size() != 14)
        return QStringLiteral("Atenção! Para CNPJ preencha com 14 digitos, para CPF preencha com 11 digitos.");
    if (d.size() == 11 && !cpfValido(d)) return QStringLiteral("Atenção! CPF inválido: confira os dígitos verificadores.");
    if (d.size() == 14 && !cnpjValido(d)) return QStringLiteral("Atenção! CNPJ inválido: confira os dígitos verificadores.");
    return {};
}

QString ClosingRules::versaoEcd(const QDate& d) const { return d.isValid() ? m_routines.BuscaVersaoECD(d) : QString(); }

QString ClosingRules::versaoEcf(const QDate& d, int s) const
{
    return d.isValid() ? m_routines.BuscaVersaoECF(d, s) : QString();
}

LeiauteEcf ClosingRules::leiauteEcf(const QDate& d, int s) const { return closing::leiauteEcf(m_routines, d, s); }

} // namespace closing
