#include "layout.h"

namespace ecf {

namespace {

using P = PeriodStyle;
using C = PeriodChars;
using L = L100Style;
using S = LPeriodSource;

// clang-format off
const QList<LayoutVersion> kLayouts = {
//   code    worker                 built  0010 rttS   quarters      months                  x0020  pais   derex  0021   q3
//   periods          A00    encOnce k156_4 k356B  K915   l100        l300        l300Day L100             L210   M             m010End tribI  V      W      Y
    {"0001", "TF_ExportacaoECF",   false, 15, false, C::Every,     C::Every,               true,  false, false, false, false,
     P::Fixed,        true,  true,   true,  true,  false, S::Closing, S::Closing, true,   L::PerAccount,   false, BlockM::None,      false, false, false, false, false},
    {"0002", "TF_ExportacaoECF_2", false, 15, true,  C::Every,     C::Every,               true,  false, false, false, false,
     P::Fixed,        true,  true,   true,  true,  false, S::Closing, S::Closing, true,   L::PerAccount,   false, BlockM::None,      false, false, false, false, false},
    {"0003", "TF_ExportacaoECF_3", false, 14, false, C::Every,     C::Every,               true,  true,  false, false, false,
     P::Fixed,        true,  true,   true,  true,  false, S::Closing, S::Closing, true,   L::PerAccount,   false, BlockM::None,      false, false, false, true,  false},
    {"0004", "TF_ExportacaoECF_4", false, 14, false, C::UpToEnd,   C::UpToEnd,             true,  true,  true,  false, false,
     P::FixedUpToEnd, true,  true,   true,  true,  false, S::LPeriod, S::Closing, true,   L::BalanceSheet, false, BlockM::None,      false, false, true,  true,  false},
    {"0005", "TF_ExportacaoECF_5", false, 14, false, C::InClosing, C::InClosing,           true,  true,  true,  false, false,
     P::Closing,      false, true,   false, false, true,  S::LPeriod, S::Closing, true,   L::AnyType,      false, BlockM::None,      false, false, true,  true,  true},
    {"0006", "TF_ExportacaoECF_6", false, 14, false, C::InClosing, C::InClosing,           true,  true,  true,  false, false,
     P::Closing,      false, true,   false, false, true,  S::LPeriod, S::Closing, true,   L::AnyType,      false, BlockM::Lalur,     true,  true,  true,  true,  true},
    {"0007", "TF_ExportacaoECF_7", false, 13, false, C::InClosing, C::InClosing,           false, true,  true,  false, false,
     P::Closing,      false, false,  false, false, true,  S::LPeriod, S::LPeriod, false,  L::Analytic,     false, BlockM::LalurLacs, true,  false, true,  true,  true},
    {"0008", "TF_ExportacaoECF_8", false, 13, false, C::InClosing, C::InClosingOrNothing,  false, true,  true,  false, true,
     P::Closing,      false, false,  false, false, true,  S::LPeriod, S::LPeriod, false,  L::Analytic,     false, BlockM::LalurLacs, false, false, true,  true,  true},
    {"0009", "TF_ExportacaoECF_9", true,  13, false, C::InClosing, C::InClosingOrNothing,  false, true,  true,  true,  true,
     P::Closing,      false, false,  false, false, true,  S::LPeriod, S::LPeriod, false,  L::Analytic,     true,  BlockM::LalurLacs, false, false, true,  true,  true},
};
// clang-format on

// Registers of the newest layout, in the order of the 9900 lines, with their fields.
struct Reg { const char* reg; std::initializer_list<const char*> fields; };
const std::initializer_list<Reg> kRegisters = {
    {"0000", {"LECF", "COD_VER", "CNPJ", "NOME", "IND_SIT_INI_PER", "SIT_ESPECIAL", "PAT_REMAN_CIS", "DT_SIT_ESP",
              "DT_INI", "DT_FIN", "RETIFICADORA", "NUM_REC", "TIP_ECF", "COD_SCP"}},
    {"0001", {"IND_DAD"}},
    {"0010", {"HASH_ECF_ANTERIOR", "OPT_REFIS", "FORMA_TRIB", "FORMA_APUR", "COD_QUALIF_PJ", "FORMA_TRIB_PER",
              "MES_BAL_RED", "TIP_ESC_PRE", "TIP_ENT", "FORMA_APUR_I", "APUR_CSLL", "IND_REC_RECEITA"}},
    {"0020", {"IND_ALIQ_CSLL", "IND_QTE_SCP", "IND_ADM_FUN_CLU", "IND_PART_CONS", "IND_OP_EXT", "IND_OP_VINC",
              "IND_PJ_ENQUAD", "IND_PART_EXT", "IND_ATIV_RURAL", "IND_LUC_EXP", "IND_RED_ISEN", "IND_FIN",
              "IND_PART_COLIG", "IND_REC_EXT", "IND_ATIV_EXT", "IND_PGTO_EXT", "IND_ECOM_TI", "IND_ROY_REC",
              "IND_ROY_PAG", "IND_REND_SERV", "IND_PGTO_REM", "IND_INOV_TEC", "IND_CAP_INF", "IND_PJ_HAB",
              "IND_POLO_AM", "IND_ZON_EXP", "IND_AREA_COM", "IND_PAIS_A_PAIS", "IND_DEREX"}},
    {"0021", {"IND_REPES", "IND_RECAP", "IND_PADIS", "IND_PATVD", "IND_REIDI", "IND_REPENEC", "IND_REICOMP",
              "IND_RETAERO", "IND_RECINE", "IND_RESIDUOS_SOLIDOS", "IND_RECOPA", "IND_COPA_DO_MUNDO", "IND_RETID",
              "IND_REPNBL_REDES", "IND_REIF", "IND_OLIMPIADAS"}},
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

// The field list of reg in an older layout, where it differs from the newest one.
QList<QByteArray> fieldsIn(const LayoutVersion& l, const Reg& r)
{
    QList<QByteArray> f = toList(r.fields);
    const QByteArrayView reg(r.reg);
    if (reg == "0010") {
        if (l.fields0010 >= 14) f.insert(2, "OPT_PAES");
        if (l.fields0010 == 15) {
            f.removeLast();  // IND_REC_RECEITA
            f << "OPT_EXT_RTT" << "DIF_FCONT";
        }
    } else if (reg == "0020") {
        if (!l.indDerex) f.removeLast();
        if (!l.indPaisAPais) f.removeLast();
        if (l.extra0020Columns) {
            f.insert(f.indexOf("IND_ATIV_EXT") + 1, "IND_COM_EXP");
            f.insert(f.indexOf("IND_PART_COLIG") + 1, "IND_VEND_EXP");
            f.insert(f.indexOf("IND_FIN") + 1, "IND_DOA_ELEIT");
        }
    } else if (reg == "K156" && l.k156FourFields) {
        f = {"COD_CTA_REF", "VL_SLD_FIN", "IND_VL_SLD_FIN"};
    } else if (reg == "L100" && (l.l100 == L100Style::PerAccount || l.l100 == L100Style::BalanceSheet)) {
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
