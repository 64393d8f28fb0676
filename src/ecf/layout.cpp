#include "layout.h"

namespace ecf {

namespace {

using C = PeriodChars;
using P = PeriodStyle;
using R = Regimes0021;

// Newest first; a row names only what its layout does differently from the newest one.
const QList<LayoutVersion> kLayouts = {
    {.code = "0012", .worker = "TF_ExportacaoECF_12", .built = true},
    {.code = "0011", .worker = "TF_ExportacaoECF_11", .built = true, .eventoScp = false, .indPrTransf = true, .cebas = false,
     .regimes0021 = R::Revised},
    {.code = "0010", .worker = "TF_ExportacaoECF_10", .built = true, .eventoScp = false, .indPrTransf = true, .cebas = false,
     .regimes0021 = R::Original},
    {.code = "0009", .worker = "TF_ExportacaoECF_9", .built = true, .eventoScp = false, .cebas = false, .regimes0021 = R::Original},
    {.code = "0008", .worker = "TF_ExportacaoECF_8", .built = true, .eventoScp = false, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .mappingEveryPeriod = false, .hasL210 = false},
    {.code = "0007", .worker = "TF_ExportacaoECF_7", .built = true, .eventoScp = false, .has0021 = false, .cebas = false, .regimes0021 = R::Original,
     .qualifThreeDigits = false, .mappingEveryPeriod = false, .hasL210 = false, .m010CreatedIsEnd = true},
    {.code = "0006", .worker = "TF_ExportacaoECF_6", .built = true, .eventoScp = false, .optPaes = true,
     .exportIndicators = true, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false, .closingEntryOncePerRun = true,
     .mappingEveryPeriod = false, .l100AnalyticOnly = false, .l300 = L300Days::LPeriodEnd, .hasL210 = false, .blockM = BlockM::Lalur,
     .m010CreatedIsEnd = true, .m010TributoAlwaysI = true},
    {.code = "0005", .worker = "TF_ExportacaoECF_5", .built = true, .eventoScp = false, .optPaes = true,
     .exportIndicators = true, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false, .closingEntryOncePerRun = true,
     .mappingEveryPeriod = false, .l100AnalyticOnly = false, .l300 = L300Days::LPeriodEnd, .hasL210 = false, .blockM = BlockM::None},
    {.code = "0004", .worker = "TF_ExportacaoECF_4", .built = true, .eventoScp = false, .optPaes = true, .quarterChars = C::UpToEnd,
     .monthChars = C::UpToEnd, .exportIndicators = true, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false,
     .periods = P::FixedUpToEnd, .a00InK030 = true, .closingEntryOncePerRun = true, .k156Movement = false,
     .k356OpeningPlusDay = true, .hasK915K935 = false, .mappingEveryPeriod = false, .l100BalanceSheetOnly = true, .l100AnalyticOnly = false,
     .l100Movement = false, .l300 = L300Days::LPeriodEnd, .hasL210 = false, .blockM = BlockM::None,
     .hasY = false},
    {.code = "0003", .worker = "TF_ExportacaoECF_3", .built = true, .eventoScp = false, .optPaes = true, .quarterChars = C::Every,
     .monthChars = C::Every, .exportIndicators = true, .indDerex = false, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false,
     .periods = P::Fixed, .a00InK030 = true, .closingEntryOncePerRun = true, .k156Movement = false,
     .k356OpeningPlusDay = true, .hasK915K935 = false, .mappingEveryPeriod = false, .l100ForClosing = true, .l100PerAccount = true,
     .l100BalanceSheetOnly = true, .l100AnalyticOnly = false, .l100Movement = false,
     .l300 = L300Days::ClosingEntry, .hasL210 = false, .blockM = BlockM::None, .hasV = false, .hasY = false},
    {.code = "0002", .worker = "TF_ExportacaoECF_2", .built = true, .eventoScp = false, .optPaes = true, .transitionRegime = true, .quarterChars = C::Every,
     .monthChars = C::Every, .exportIndicators = true, .indPaisAPais = false, .indDerex = false, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false,
     .periods = P::Fixed, .a00InK030 = true, .closingEntryOncePerRun = true, .k156Movement = false,
     .k356OpeningPlusDay = true, .hasK915K935 = false, .mappingEveryPeriod = false, .l100ForClosing = true, .l100PerAccount = true,
     .l100BalanceSheetOnly = true, .l100AnalyticOnly = false, .l100Movement = false,
     .l300 = L300Days::ClosingEntry, .hasL210 = false, .blockM = BlockM::None, .hasV = false, .hasW = false,
     .hasY = false},
    {.code = "0001", .worker = "TF_ExportacaoECF", .built = true, .eventoScp = false, .optPaes = true, .transitionRegime = true, .quarterChars = C::Every,
     .monthChars = C::Every, .exportIndicators = true, .indPaisAPais = false, .indDerex = false, .has0021 = false, .cebas = false, .regimes0021 = R::Original, .qualifThreeDigits = false,
     .periods = P::Fixed, .a00InK030 = true, .closingEntryOncePerRun = true, .k156Movement = false,
     .k356OpeningPlusDay = true, .hasK915K935 = false, .mappingEveryPeriod = false, .l100ForClosing = true, .l100PerAccount = true,
     .l100BalanceSheetOnly = true, .l100AnalyticOnly = false, .l100Movement = false,
     .l300 = L300Days::ClosingEntry, .hasL210 = false, .blockM = BlockM::None, .hasV = false, .hasW = false,
     .hasY = false},
};

// Registers of the newest layout, in the order of the 9900 lines, with their fields.
struct Reg { const char* reg; std::initializer_list<const char*> fields; };
const std::initializer_list<Reg> kRegisters = {
    {"0000", {"LECF", "COD_VER", "CNPJ", "NOME", "IND_SIT_INI_PER", "SIT_ESPECIAL", "PAT_REMAN_CIS", "DT_SIT_ESP",
              "DT_INI", "DT_FIN", "RETIFICADORA", "NUM_REC", "TIP_ECF", "COD_SCP", "EVENTO_SCP"}},
    {"0001", {"IND_DAD"}},
    {"0010", {"HASH_ECF_ANTERIOR", "OPT_REFIS", "FORMA_TRIB", "FORMA_APUR", "COD_QUALIF_PJ", "FORMA_TRIB_PER",
              "MES_BAL_RED", "TIP_ESC_PRE", "TIP_ENT", "FORMA_APUR_I", "APUR_CSLL", "IND_REC_RECEITA"}},
    {"0020", {"IND_ALIQ_CSLL", "IND_QTE_SCP", "IND_ADM_FUN_CLU", "IND_PART_CONS", "IND_OP_EXT", "IND_OP_VINC",
              "IND_PJ_ENQUAD", "IND_PART_EXT", "IND_ATIV_RURAL", "IND_LUC_EXP", "IND_RED_ISEN", "IND_FIN",
              "IND_PART_COLIG", "IND_REC_EXT", "IND_ATIV_EXT", "IND_PGTO_EXT", "IND_ECOM_TI", "IND_ROY_REC",
              "IND_ROY_PAG", "IND_REND_SERV", "IND_PGTO_REM", "IND_INOV_TEC", "IND_CAP_INF", "IND_PJ_HAB",
              "IND_POLO_AM", "IND_ZON_EXP", "IND_AREA_COM", "IND_PAIS_A_PAIS", "IND_DEREX", "POSSUI_CEBAS", "CEBAS"}},
    {"0021", {"IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI", "IND_RECINE", "IND_RETID", "IND_OLEO_BUNKER",
              "IND_REPORTO", "IND_RET_II", "IND_RET_PMCMV", "IND_RET_EEI", "IND_EBAS", "IND_REPETRO_INDUSTRIALIZACAO",
              "IND_REPETRO_NACIONAL", "IND_REPETRO_PERMANENTE", "IND_REPETRO_TEMPORARIO", "IND_REDATA"}},
    {"0030", {"COD_NAT", "CNAE_FISCAL", "ENDERECO", "NUM", "COMPL", "BAIRRO", "UF", "COD_MUN", "CEP", "NUM_TEL",
              "EMAIL"}},
    {"0035", {"COD_SCP", "NOME_SCP"}},
    {"0930", {"IDENT_NOM", "IDENT_CPF_CNPJ", "IDENT_QUALIF", "IND_CRC", "EMAIL", "FONE"}},
    {"0990", {"QTD_LIN"}},
    {"J001", {"IND_DAD"}},
    {"J050", {"DT_ALT", "COD_NAT", "IND_CTA", "NIVEL", "COD_CTA", "COD_CTA_SUP", "CTA"}},
    {"J051", {"COD_CCUS", "COD_CTA_REF"}},
    {"J100", {"DT_ALT", "COD_CCUS", "CCUS"}},
    {"J990", {"QTD_LIN"}},
    {"K001", {"IND_DAD"}},
    {"K030", {"DT_INI", "DT_FIN", "PER_APUR"}},
    {"K155", {"COD_CTA", "COD_CCUS", "VL_SLD_INI", "IND_VL_SLD_INI", "VL_DEB", "VL_CRED", "VL_SLD_FIN",
              "IND_VL_SLD_FIN"}},
    {"K156", {"COD_CTA_REF", "VL_SLD_INI", "IND_VL_SLD_INI", "VL_DEB", "VL_CRED", "VL_SLD_FIN", "IND_VL_SLD_FIN"}},
    {"K355", {"COD_CTA", "COD_CCUS", "VL_SLD_FIN", "IND_VL_SLD_FIN"}},
    {"K356", {"COD_CTA_REF", "VL_SLD_FIN", "IND_VL_SLD_FIN"}},
    {"K915", {"PER_APUR", "COD_CTA", "COD_CCUS", "ID_REGRA", "VL_SLD_INI_ESP", "IND_VL_SLD_INI_ESP", "VL_DEB_ESP",
              "VL_CRED_ESP", "VL_SLD_FIN_ESP", "IND_VL_SLD_FIN_ESP", "SLD_INI_PRE", "IND_SLD_INI_PRE", "VL_DEB_PRE",
              "VL_CRED_PRE", "SLD_FIN_PRE", "IND_SLD_FIN_PRE", "JUSTIFICATIVA"}},
    {"K935", {"PER_APUR", "COD_CTA", "COD_CCUS", "ID_REGRA", "VL_SLD_FIN_ESP", "IND_VL_SLD_FIN_ESP", "SLD_FIN_PRE",
              "IND_SLD_FIN_PRE", "JUSTIFICATIVA"}},
    {"K990", {"QTD_LIN"}},
    {"L001", {"IND_DAD"}},
    {"L030", {"DT_INI", "DT_FIN", "PER_APUR"}},
    {"L100", {"CODIGO", "DESCRICAO", "TIPO", "NIVEL", "COD_NAT", "COD_CTA_SUP", "VAL_CTA_REF_INI",
              "IND_VAL_CTA_REF_INI", "VAL_CTA_REF_DEB", "VAL_CTA_REF_CRED", "VAL_CTA_REF_FIN", "IND_VAL_CTA_REF_FIN"}},
    {"L200", {"IND_AVAL_ESTOQ"}},
    {"L210", {"CODIGO", "DESCRICAO", "VALOR"}},
    {"L300", {"CODIGO", "DESCRICAO", "TIPO", "NIVEL", "COD_NAT", "COD_CTA_SUP", "VALOR", "IND_VALOR"}},
    {"L990", {"QTD_LIN"}},
    {"M001", {"IND_DAD"}},
    {"M010", {"COD_CTA_B", "DESC_CTA_LAL", "DT_AP_LAL", "COD_PB_RFB", "DT_LIM_LAL", "COD_TRIBUTO", "VL_SALDO_INI",
              "IND_VL_SALDO_INI", "CNPJ_SIT_ESP"}},
    {"M030", {"DT_INI", "DT_FIN", "PER_APUR"}},
    {"M300", {"CODIGO", "DESCRICAO", "TIPO_LANCAMENTO", "IND_RELACAO", "VALOR", "HIST_LAN_LAL"}},
    {"M305", {"COD_CTA_B", "VL_CTA", "IND_VL_CTA"}},
    {"M310", {"COD_CTA", "COD_CCUS", "VL_CTA", "IND_VL_CTA"}},
    {"M312", {"NUM_LCTO"}},
    {"M350", {"CODIGO", "DESCRICAO", "TIPO_LANCAMENTO", "IND_RELACAO", "VALOR", "HIST_LAN_LAL"}},
    {"M355", {"COD_CTA_B", "VL_CTA", "IND_VL_CTA"}},
    {"M360", {"COD_CTA", "COD_CCUS", "VL_CTA", "IND_VL_CTA"}},
    {"M362", {"NUM_LCTO"}},
    {"M990", {"QTD_LIN"}},
    {"V001", {"IND_DAD"}},
    {"V990", {"QTD_LIN"}},
    {"W001", {"IND_DAD"}},
    {"W990", {"QTD_LIN"}},
    {"Y001", {"IND_DAD"}},
    {"Y990", {"QTD_LIN"}},
    {"9001", {"IND_DAD"}},
    {"9900", {"REG_BLC", "QTD_REG_BLC", "VERSAO", "ID_TAB_DIN"}},
    {"9990", {"QTD_LIN"}},
    {"9999", {"QTD_LIN"}},
};

bool writes(const LayoutVersion& l, QByteArrayView reg)
{
    if (reg == "0021") return l.has0021;
    if (reg == "K915" || reg == "K935") return l.hasK915K935;
    if (reg == "L210") return l.hasL210;
    if (reg.startsWith("M")) {
        if (l.blockM == BlockM::None) return false;
        if (l.blockM == BlockM::Lalur) return !(reg == "M350" || reg == "M355" || reg == "M360" || reg == "M362");
        return true;
    }
    if (reg.startsWith("V")) return l.hasV;
    if (reg.startsWith("W")) return l.hasW;
    if (reg.startsWith("Y")) return l.hasY;
    return true;
}

QList<QByteArray> toList(std::initializer_list<const char*> fields)
{
    QList<QByteArray> list;
    for (const char* f : fields) list << QByteArray(f);
    return list;
}

// The field list of reg in the layout: the newest one's, patched where the row says.
QList<QByteArray> fieldsIn(const LayoutVersion& l, const Reg& r)
{
    QList<QByteArray> f = toList(r.fields);
    const QByteArrayView reg(r.reg);
    if (reg == "0000") {
        if (!l.eventoScp) f.removeAll("EVENTO_SCP");
    } else if (reg == "0010") {
        if (l.optPaes) f.insert(f.indexOf("OPT_REFIS") + 1, "OPT_PAES");
        if (l.transitionRegime) {
            f.removeAll("IND_REC_RECEITA");
            f << "OPT_EXT_RTT" << "DIF_FCONT";
        }
    } else if (reg == "0020") {
        if (!l.cebas) {
            f.removeAll("POSSUI_CEBAS");
            f.removeAll("CEBAS");
        }
        if (l.indPrTransf) f << "IND_PR_TRANSF";
        if (!l.indDerex) f.removeAll("IND_DEREX");
        if (!l.indPaisAPais) f.removeAll("IND_PAIS_A_PAIS");
        if (l.exportIndicators) {
            f.insert(f.indexOf("IND_ATIV_EXT") + 1, "IND_COM_EXP");
            f.insert(f.indexOf("IND_PART_COLIG") + 1, "IND_VEND_EXP");
            f.insert(f.indexOf("IND_FIN") + 1, "IND_DOA_ELEIT");
        }
    } else if (reg == "0021") {
        if (l.regimes0021 == Regimes0021::Original)
            f = toList({"IND_REPES", "IND_RECAP", "IND_PADIS", "IND_PATVD", "IND_REIDI", "IND_REPENEC", "IND_REICOMP",
                        "IND_RETAERO", "IND_RECINE", "IND_RESIDUOS_SOLIDOS", "IND_RECOPA", "IND_COPA_DO_MUNDO",
                        "IND_RETID", "IND_REPNBL_REDES", "IND_REIF", "IND_OLIMPIADAS"});
        else if (l.regimes0021 == Regimes0021::Revised)
            f.removeAll("IND_REDATA");
    } else if (reg == "K156" && !l.k156Movement) {
        for (const char* name : {"VL_SLD_INI", "IND_VL_SLD_INI", "VL_DEB", "VL_CRED"}) f.removeAll(name);
    } else if (reg == "L100" && !l.l100Movement) {
        f.removeAll("VAL_CTA_REF_DEB");
        f.removeAll("VAL_CTA_REF_CRED");
    }
    return f;
}

} // namespace

const QList<LayoutVersion>& layoutVersions() { return kLayouts; }

const LayoutVersion* layoutVersion(QStringView code)
{
    for (const LayoutVersion& l : kLayouts)
        if (code == QLatin1StringView(l.code)) return &l;
    return nullptr;
}

sped::Layout fieldLayout(const LayoutVersion& layout)
{
    sped::Layout result(QStringLiteral("ECF %1").arg(QLatin1StringView(layout.code)));
    for (const Reg& r : kRegisters)
        if (writes(layout, r.reg)) result.add(QByteArray(r.reg), fieldsIn(layout, r));
    return result;
}

QList<QByteArray> registerOrder(const LayoutVersion& layout)
{
    QList<QByteArray> order;
    for (const Reg& r : kRegisters) {
        const QByteArrayView reg(r.reg);
        if (reg == "9900" || reg == "9990" || reg == "9999") continue;  // the writer adds these three itself
        if (writes(layout, reg)) order << QByteArray(r.reg);
    }
    return order;
}

} // namespace ecf
