#include "layouts.h"

#include <memory>

namespace ecd {

namespace {

sped::Layout fields900()
{
    sped::Layout l(QStringLiteral("9.00"));
    l.add("0000", {"LECD", "DT_INI", "DT_FIN", "NOME", "CNPJ", "UF", "IE", "COD_MUN", "IM", "IND_SIT_ESP",
                   "IND_SIT_INI_PER", "IND_NIRE", "IND_FIN_ESC", "COD_HASH_SUB", "IND_GRANDE_PORTE", "TIP_ECD",
                   "COD_SCP", "IDENT_MF", "IND_ESC_CONS", "IND_CENTRALIZADA", "IND_MUDANC_PC", "COD_PLAN_REF"});
    l.add("0001", {"IND_DAD"});
    l.add("0007", {"COD_ENT_REF", "COD_INSCR"});
    l.add("0990", {"QTD_LIN_0"});
    l.add("I001", {"IND_DAD"});
    l.add("I010", {"IND_ESC", "COD_VER_LC"});
    l.add("I012", {"NUM_ORD", "NAT_LIVR", "TIPO", "COD_HASH_AUX"});
    l.add("I015", {"COD_CTA_RES"});
    l.add("I030", {"DNRC_ABERT", "NUM_ORD", "NAT_LIVR", "QTD_LIN", "NOME", "NIRE", "CNPJ", "DT_ARQ", "DT_ARQ_CONV",
                   "DESC_MUN", "DT_EX_SOCIAL"});
    l.add("I050", {"DT_ALT", "COD_NAT", "IND_CTA", "NIVEL", "COD_CTA", "COD_CTA_SUP", "CTA"});
    l.add("I051", {"COD_CCUS", "COD_CTA_REF"});
    l.add("I052", {"COD_CCUS", "COD_AGL"});
    l.add("I075", {"COD_HIST", "DESCR_HIST"});
    l.add("I100", {"DT_ALT", "COD_CCUS", "CCUS"});
    l.add("I150", {"DT_INI", "DT_FIN"});
    l.add("I155", {"COD_CTA", "COD_CCUS", "VL_SLD_INI", "IND_DC_INI", "VL_DEB", "VL_CRED", "VL_SLD_FIN", "IND_DC_FIN"});
    l.add("I200", {"NUM_LCTO", "DT_LCTO", "VL_LCTO", "IND_LCTO", "DT_LCTO_EXT"});
    l.add("I250", {"COD_CTA", "COD_CCUS", "VL_DC", "IND_DC", "NUM_ARQ", "COD_HIST_PAD", "HIST", "COD_PART"});
    l.add("I300", {"DT_BCTE"});
    l.add("I310", {"COD_CTA", "COD_CCUS", "VAL_DEBD", "VAL_CREDD"});
    l.add("I350", {"DT_RES"});
    l.add("I355", {"COD_CTA", "COD_CCUS", "VL_CTA", "IND_DC"});
    l.add("I500", {"TAM_FONTE"});
    l.add("I510", {"NM_CAMPO", "DESC_CAMPO", "TIPO_CAMPO", "TAM_CAMPO", "DEC_CAMPO", "COL_CAMPO"});
    // I550 and I555 carry the columns that I510 defines.
    l.add("I550", {"CONTA", "DATA", "OBJETO_CUSTO", "CONTRA_PARTIDA", "DOCUMENTO", "HISTORICO", "DEBITO", "CREDITO",
                   "SALDO", "TIPO"});
    l.add("I555", {"CONTA", "DATA", "OBJETO_CUSTO", "CONTRA_PARTIDA", "DOCUMENTO", "HISTORICO", "DEBITO", "CREDITO",
                   "SALDO", "TIPO"});
    l.add("I990", {"QTD_LIN_I"});
    l.add("J001", {"IND_DAD"});
    l.add("J005", {"DT_INI", "DT_FIN", "ID_DEM", "CAB_DEM"});
    l.add("J100", {"COD_AGL", "IND_COD_AGL", "NIVEL_AGL", "COD_AGL_SUP", "IND_GRP_BAL", "DESCR_COD_AGL", "VL_CTA_INI",
                   "IND_DC_CTA_INI", "VL_CTA_FIN", "IND_DC_CTA_FIN", "NOTA_EXP_REF"});
    l.add("J150", {"NU_ORDEM", "COD_AGL", "IND_COD_AGL", "NIVEL_AGL", "COD_AGL_SUP", "DESCR_COD_AGL", "VL_CTA_INI",
                   "IND_DC_CTA_INI", "VL_CTA_FIN", "IND_DC_CTA_FIN", "IND_GRP_DRE", "NOTA_EXP_REF"});
    l.add("J801", {"TIPO_DOC", "DESC_RTF", "COD_MOT_SUBS", "HASH_RTF", "ARQ_RTF", "IND_FIM_RTF"});
    l.add("J900", {"DNRC_ENCER", "NUM_ORD", "NAT_LIVRO", "NOME", "QTD_LIN", "DT_INI_ESCR", "DT_FIN_ESCR"});
    l.add("J930", {"IDENT_NOM", "IDENT_CPF_CNPJ", "IDENT_QUALIF", "COD_ASSIN", "IND_CRC", "EMAIL", "FONE", "UF_CRC",
                   "NUM_SEQ_CRC", "DT_CRC", "IND_RESP_LEGAL"});
    l.add("J932", {"IDENT_NOM_T", "IDENT_CPF_CNPJ_T", "IDENT_QUALIF_T", "COD_ASSIN_T", "IND_CRC_T", "EMAIL_T", "FONE_T",
                   "UF_CRC_T", "NUM_SEQ_CRC_T", "DT_CRC_T"});
    l.add("J935", {"NI_CPF_CNPJ", "NOME_AUDITOR_FIRMA", "COD_CVM_AUDITOR"});
    l.add("J990", {"QTD_LIN_J"});
    l.add("K001", {"IND_DAD"});
    l.add("K030", {"DT_INI", "DT_FIN"});
    l.add("K100", {"COD_PAIS", "EMP_COD", "CNPJ", "NOME", "PER_PART", "EVENTO", "PER_CONS", "DATA_INI_EMP",
                   "DATA_FIN_EMP"});
    l.add("K200", {"COD_NAT", "IND_CTA", "NIVEL", "COD_CTA", "COD_CTA_SUP", "CTA"});
    l.add("K210", {"COD_EMP", "COD_CTA_EMP"});
    l.add("K300", {"COD_CTA", "VAL_AG", "IND_VAL_AG", "VAL_EL", "IND_VAL_EL", "VAL_CS", "IND_VAL_CS"});
    l.add("K310", {"EMP_COD_PARTE", "VALOR", "IND_VALOR"});
    l.add("K315", {"EMP_COD_CONTRA", "COD_CONTRA", "VALOR", "IND_VALOR"});
    l.add("K990", {"QTD_LIN_K"});
    l.add("9001", {"IND_DAD"});
    l.add("9900", {"REG_BLC", "QTD_REG_BLC"});
    l.add("9990", {"QTD_LIN"});
    l.add("9999", {"QTD_LIN"});
    return l;
}

QList<QByteArray> listOf(std::initializer_list<const char*> names)
{
    QList<QByteArray> list;
    for (const char* n : names) list << QByteArray(n);
    return list;
}

// The field list of reg in a layout: 9.00's, patched where the row says.
QList<QByteArray> fieldsIn(const LayoutTraits& l, const QByteArray& reg, QList<QByteArray> f)
{
    if (reg == "0000") {
        f = f.mid(0, f.indexOf(QByteArray(l.header0000Last)) + 1);
        if (l.replacedNire) f.insert(f.indexOf("COD_HASH_SUB") + 1, "NIRE_SUBST");
    } else if (reg == "I030") {
        if (!l.socialYearEnd) f.removeAll("DT_EX_SOCIAL");
    } else if (reg == "I051") {
        if (l.referentialEntity != ReferentialEntity::None) f.prepend("COD_ENT_REF");
    } else if (reg == "I200") {
        if (!l.extemporaneousEntries) f.removeAll("DT_LCTO_EXT");
    } else if (reg == "J100") {
        if (l.balanceShape == BalanceShape::BalanceSheet) {
            f = listOf({"COD_AGL", "NIVEL_AGL", "IND_GRP_BAL", "DESCR_COD_AGL", "VL_CTA", "IND_DC_BAL"});
            if (l.balanceOpenings) f << "VL_CTA_INI" << "IND_DC_BAL_INI";
            f << "NOTA_EXP_REF";
        }
        if (!l.statementNotes) f.removeAll("NOTA_EXP_REF");
    } else if (reg == "J150") {
        if (l.resultShape == ResultShape::FinalAmount) {
            f = listOf({"COD_AGL", "IND_COD_AGL", "COD_AGL_SUP", "NIVEL_AGL", "DESCR_COD_AGL", "VL_CTA", "IND_DC_CTA",
                        "IND_GRP_DRE", "NOTA_EXP_REF"});
        } else if (l.resultShape == ResultShape::ClosingEntries) {
            f = listOf({"COD_AGL", "NIVEL_AGL", "DESCR_COD_AGL", "VL_CTA", "IND_VL"});
            if (l.resultPreviousAmounts) f << "VL_CTA_ULT_DRE" << "IND_VL_ULT_DRE";
            f << "NOTA_EXP_REF";
        }
        if (!l.statementNotes) f.removeAll("NOTA_EXP_REF");
    } else if (reg == "J801") {
        if (!l.j801Reason) f.removeAll("COD_MOT_SUBS");
    } else if (reg == "J930") {
        if (l.signatoryFields != SignatoryFields::Full) {
            f.removeAll("IND_RESP_LEGAL");
            f.replace(f.indexOf("IDENT_CPF_CNPJ"), "IDENT_CPF");
        }
        if (l.signatoryFields == SignatoryFields::Identity) f = f.mid(0, f.indexOf("IND_CRC") + 1);
    } else if (reg == "J935") {
        if (l.auditorFields == AuditorFields::Name) f = listOf({"NOME_AUDITOR", "COD_CVM_AUDITOR"});
    }
    return f;
}

// Whether the layout has the register at all.
bool has(const LayoutTraits& l, const QByteArray& reg)
{
    if (reg.startsWith('K')) return l.blockK;
    if (reg == "J801") return l.j801;
    if (reg == "J932") return l.j932;
    if (reg == "J935") return l.auditorFields != AuditorFields::None;
    return true;
}

sped::Layout fieldLayout(const LayoutTraits& l)
{
    static const sped::Layout newest = fields900();
    sped::Layout result(l.version);
    for (const QByteArray& reg : newest.registers())
        if (has(l, reg)) result.add(reg, fieldsIn(l, reg, *newest.fields(reg.constData())));
    return result;
}

// One row per layout. The differences of each older layout from the next newer one:
// 8.00  0007 ungrouped, branch companies by key; 9900 of 9900 as "QTD_LIN_9900";
//       I250 HIST without the document.
// 7.00  0000 ends after IND_ESC_CONS; I051 with COD_ENT_REF; J005 current periods only,
//       J150 without order number and openings; J100 of every group.
// 6.00  no keys 20/21, no J932; I050/I075/I200 without extemporaneous entries; I150
//       whole months; J100/J150 of their own shape; J801 without the reason; J935 by name.
// 5.00  no block K, no keys 4/5/6; 0000 simplified; J100/J150 without NOTA_EXP_REF.
// 4.00  inputs of the screen in 0000 (with NIRE_SUBST, up to IDENT_MF), no J801, J930 from
//       the fiscal year and without IND_RESP_LEGAL.
// 3.00  0000 without IDENT_MF; J150 shorter; 9900 placeholder again.
// 1.00  no period check; the accountant checked for forms R and B only; inputs of the
//       institution only; 0000 ends after IND_SIT_ESP; I030 without DT_EX_SOCIAL; I051
//       from the account's own referential column; I100 dated by the cost object; J100
//       without openings; J930 up to IND_CRC; no J935.
std::vector<LayoutTraits> makeTable()
{
    const QDate y2014(2014, 1, 1);
    std::vector<LayoutTraits> t;
    LayoutTraits v9;
    v9.version = QStringLiteral("9.00");
    v9.screen = QStringLiteral("TF_ExportacaoECD_90");
    v9.caption = QStringLiteral("Escrituração Contábil Digital Versão 9.0 - Nova Versão");
    v9.firstDate = y2014;
    t.push_back(v9);

    LayoutTraits v8 = v9;
    v8.version = QStringLiteral("8.00");
    v8.screen = QStringLiteral("TF_ExportacaoECD_80");
    v8.caption = QStringLiteral("Escrituração Contábil Digital Versão 8.0");
    v8.placeholder9900 = true;
    v8.registrations = RegistrationSources::BranchCompanies;
    v8.entryHistory = EntryHistory::Reason;
    t.push_back(v8);

    LayoutTraits v7 = v8;
    v7.version = QStringLiteral("7.00");
    v7.screen = QStringLiteral("TF_ExportacaoECD_70");
    v7.caption = QStringLiteral("Escrituração Contábil Digital Versão 7.0");
    v7.header0000Last = "IND_ESC_CONS";
    v7.referentialEntity = ReferentialEntity::FirstCharacter;
    v7.previousYearPeriod = false;
    v7.resultShape = ResultShape::FinalAmount;
    t.push_back(v7);

    LayoutTraits v6 = v7;
    v6.version = QStringLiteral("6.00");
    v6.screen = QStringLiteral("TF_ExportacaoECD_60");
    v6.caption = QStringLiteral("Escrituração Contábil Digital Versão 6.0");
    v6.dreScratchKeys = false;
    v6.j932 = false;
    v6.entryHistory = EntryHistory::None;
    v6.qualificationByCode = true;
    v6.closingEntriesInI052 = true;
    v6.wholeMonths = true;
    v6.extemporaneousEntries = false;
    v6.balanceShape = BalanceShape::BalanceSheet;
    v6.resultShape = ResultShape::ClosingEntries;
    v6.j801Reason = false;
    v6.auditorFields = AuditorFields::Name;
    t.push_back(v6);

    LayoutTraits v5 = v6;
    v5.version = QStringLiteral("5.00");
    v5.screen = QStringLiteral("TF_ExportacaoECD_50");
    v5.caption = QStringLiteral("Escrituração Contábil Digital Versão 5.0");
    v5.blockK = false;
    v5.consolidatedSelections = false;
    v5.specialSituation = false;
    v5.statementNotes = false;
    t.push_back(v5);

    LayoutTraits v4 = v5;
    v4.version = QStringLiteral("4.00");
    v4.screen = QStringLiteral("TF_ExportacaoECD_40");
    v4.caption = QStringLiteral("Escrituração Contábil Digital Versão 4.0");
    v4.inputs = ScreenInputs::Screen;
    v4.placeholder9900 = false;
    v4.header0000Last = "IDENT_MF";
    v4.replacedNire = true;
    v4.referentialEntity = ReferentialEntity::Whole;
    v4.j801 = false;
    v4.signatoryFields = SignatoryFields::WithoutLegal;
    v4.accountantCheck = AccountantCheck::EveryForm;
    v4.yearSignatories = true;
    t.push_back(v4);

    LayoutTraits v3 = v4;
    v3.version = QStringLiteral("3.00");
    v3.screen = QStringLiteral("TF_ExportacaoECD_30");
    v3.caption = QStringLiteral("Escrituração Contábil Digital Versão 3.0");
    v3.placeholder9900 = true;
    v3.header0000Last = "COD_SCP";
    v3.resultPreviousAmounts = false;
    t.push_back(v3);

    LayoutTraits v1 = v3;
    v1.version = QStringLiteral("1.00");
    v1.screen = QStringLiteral("TF_exportacaoECD");
    v1.caption = QStringLiteral("Escrituração Contábil Digital");
    v1.firstDate = QDate();
    v1.accountantCheck = AccountantCheck::BookForms;
    v1.inputs = ScreenInputs::Institution;
    v1.header0000Last = "IND_SIT_ESP";
    v1.replacedNire = false;
    v1.socialYearEnd = false;
    v1.accountReferentialColumn = true;
    v1.costObjectDates = true;
    v1.balanceOpenings = false;
    v1.signatoryFields = SignatoryFields::Identity;
    v1.auditorFields = AuditorFields::None;
    t.push_back(v1);

    // The field lists live as long as the table (a static of table()).
    static std::vector<std::unique_ptr<sped::Layout>> lists;
    for (LayoutTraits& l : t) {
        lists.push_back(std::make_unique<sped::Layout>(fieldLayout(l)));
        l.fields = lists.back().get();
    }
    return t;
}

const std::vector<LayoutTraits>& table()
{
    static const std::vector<LayoutTraits> t = makeTable();
    return t;
}

} // namespace

const LayoutTraits* layoutFor(const QString& version)
{
    for (const LayoutTraits& l : table())
        if (l.version == version.trimmed()) return &l;
    return nullptr;
}

QList<const LayoutTraits*> layouts()
{
    QList<const LayoutTraits*> r;
    for (const LayoutTraits& l : table()) r << &l;
    return r;
}

const QList<QByteArray>& registerOrder()
{
    static const QList<QByteArray> order = {
        "0000", "0001", "0007", "0990", "I001", "I010", "I012", "I015", "I030", "I050", "I051", "I052",
        "I075", "I100", "I150", "I155", "I200", "I250", "I300", "I310", "I350", "I355", "I500", "I510",
        "I550", "I555", "I990", "J001", "J005", "J100", "J150", "J801", "J900", "J930", "J932", "J935", "J990",
        "K001", "K030", "K100", "K200", "K210", "K300", "K310", "K315", "K990", "9001"};
    return order;
}

QString periodRefusal(const LayoutTraits& layout, QDate start, QDate end)
{
    if (!layout.firstDate.isValid() || !start.isValid() || !end.isValid()) return {};
    if (start >= layout.firstDate && end >= layout.firstDate) return {};
    return QStringLiteral("Período não permitido nesta versão. Para datas até %1 utilizar a versão anterior específica "
                          "para o período!")
        .arg(layout.firstDate.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")));
}

} // namespace ecd
