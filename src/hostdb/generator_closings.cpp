// The accounting closings of the generated host data: for each company of the forms G,
// R, A, B and Z a closed closing of the main year and an open one of the next (with
// olderLayouts, closed closings of earlier and later years too, and for a company with
// later years an open one of the year after them); the consolidation data of the main
// company's closing; an extemporaneous entry; and the tax books (LALUR, LACS, L210 with
// part A details and part B accounts) of the closed closings under the real profit.
#include "generator_model.h"

#include "db/query.h"
#include "routines.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace hostdb::gen {

namespace {

struct ClosingDef {
    qint64 company;
    const char* assessment;     // ECF_FORMA_APURACAO
    int taxation;               // ECF_FORMA_TRIBUTACAO
    const char* periodTaxation; // ECF_FORMA_TRIB_PER
    const char* monthly;        // ECF_MES_BAL_RED (nullptr = empty)
    const char* presumedBooks;  // ECF_TIP_ESC_PRE, asked of the presumed profit only (nullptr = empty)
    bool consolidated;
    bool taxBooks;
};

// Consistent with the ECF's opening block and with what the closing screen clears: the
// kind of bookkeeping is asked of the presumed profit only (which keeps the full books,
// "C"); a company under the real profit has periods "Real" ("R"); assessed yearly, it pays
// monthly estimates, said month by month ("E" on gross revenue, "B" on a suspension
// trial balance); the presumed-profit company is assessed quarterly.
const ClosingDef kClosings[] = {
    {1, "A", 1, "R", "B", nullptr, true, true},
    {2, "T", 1, "R", nullptr, nullptr, false, true},
    {3, "A", 1, "R", "E", nullptr, false, true},
    {4, "A", 1, "R", "E", nullptr, false, true},
    {5, "T", 5, "P", nullptr, "C", false, false},
};

struct Person {
    QString name;
    QString cpf;
};

// The closing's columns, in insert order, with their values.
class Row {
public:
    void set(const char* column, const QVariant& value)
    {
        m_columns << QString::fromLatin1(column);
        m_values.push_back(value);
    }
    void write(db::Connection& c, const QString& table) const
    {
        BulkInsert ins(c, table, m_columns, 1);
        for (const QVariant& v : m_values) ins << v;
        ins.flush();
    }

private:
    QStringList m_columns;
    std::vector<QVariant> m_values;
};

QString digitsOf(Rng& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + static_cast<char16_t>(rng.below(10)));
    return s;
}

qint64 qualificationRow(db::Connection& c, int code)
{
    db::Query q(c, QStringLiteral("SELECT ID_ECF_COD_QUALIFICACAO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO WHERE CODIGO = :c"));
    q.bind(QStringLiteral("c"), code);
    return q.scalar().toLongLong();
}

// Book lines of a catalogue: key and numeric code.
struct Line {
    qint64 id;
    QString code;
    double number;
    QString kind;   // TIPO
    QString role;   // TIPO_LANCAMENTO
};

std::vector<Line> catalogue(db::Connection& c, const QString& table, const QString& key, bool withRole)
{
    db::Query q(c, QStringLiteral("SELECT %1, CODIGO_LANCAMENTO, TIPO, %2 FROM KORVO_FIS.%3 ORDER BY %1")
                       .arg(key, withRole ? QStringLiteral("TIPO_LANCAMENTO") : QStringLiteral("NULL"), table));
    q.open();
    std::vector<Line> out;
    while (q.next()) {
        const QString code = q.text(1).trimmed();
        const auto n = safeToNumber(QString(code).replace(u'.', u','));
        out.push_back({q.integer(0), code, n ? n->toDouble() : -1, q.text(2), q.text(3)});
    }
    return out;
}

// Values of one book period by numeric code (cents), and the totals rule of the closing
// screen's recalculation applied to them.
class BookValues {
public:
    explicit BookValues(const std::vector<Line>& lines, bool lacs) : m_lines(lines), m_lacs(lacs) {}
    qint64& operator[](double code) { return m_values[code]; }
    qint64 v(double code) const
    {
        const auto it = m_values.find(code);
        return it == m_values.end() ? 0 : it->second;
    }
    qint64 sum(double from, double to) const
    {
        qint64 s = 0;
        for (const auto& [code, value] : m_values)
            if (code >= from && code <= to) s += value;
        return s;
    }
    // One pass of the recalculation, in the screen's order; run until nothing changes.
    bool recalculate()
    {
        const auto before = m_values;
        set(93, sum(6, 92.99));
        set(168, sum(95, 167.99));
        set(169, v(2) + v(93) - v(168));
        const qint64 v169 = v(169), v343 = v(343);
        set(170, v169 > 0 && v343 < 0 ? (v169 + v343 > 0 ? -v343 : v169) : 0);
        set(171, v(169) - v(170) + v(344));
        set(175, m_lacs ? v(171) - v(173) - v(174) : v(171) - v(173) + v(174));
        set(267, m_lacs ? sum(181.01, 266.99) : sum(182, 266.01));
        set(342, sum(269, 341.99));
        set(343, v(178) + v(267) - v(342));
        const qint64 w169 = v(169), w343 = v(343);
        set(344, w169 < 0 && w343 > 0 ? (w169 + w343 > 0 ? -w169 : w343) : 0);
        set(345, v(343) - v(344) + v(170));
        set(349, v(345) - v(347) - v(348));
        return before != m_values;
    }

private:
    void set(double code, qint64 value)
    {
        // Lines the catalogue does not have are skipped, as the screen does.
        for (const Line& l : m_lines)
            if (l.number == code) {
                m_values[code] = value;
                return;
            }
    }

    const std::vector<Line>& m_lines;
    bool m_lacs;
    std::map<double, qint64> m_values;
};

qint64 movementOf(const Company& co, const PeriodTotals& p, const char* referentialPrefix)
{
    qint64 s = 0;
    for (size_t i = 0; i < co.accounts.size(); ++i)
        if (co.accounts[i].leaf && co.accounts[i].referential.startsWith(QLatin1String(referentialPrefix)))
            s += p.movement[i];
    return s;
}

qint64 movementOfKind(const Company& co, const PeriodTotals& p, Kind kind)
{
    qint64 s = 0;
    for (int i : co.leaves[static_cast<size_t>(kind)]) s += p.movement[static_cast<size_t>(i)];
    return s;
}

class ClosingWriter {
public:
    ClosingWriter(db::Connection& c, Model& m) : m_c(c), m_m(m), m_rng(m.options.seed, 3) {}
    QList<GeneratedClosing> run();

private:
    qint64 closing(const ClosingDef& def, int year, bool closed);
    // A closing of the year with its auditors, listed in out.
    GeneratedClosing add(const ClosingDef& def, int year, bool closed, QList<GeneratedClosing>& out);
    // The independent auditors of a large company's closing (J935): an audit firm, and
    // for the second company also an individual auditor with the CVM registration the
    // manual asks of a person. Fixed values: the random sequence of the data stays as it was.
    void auditors(qint64 company, qint64 closing, int year)
    {
        bool large = false;
        for (const Company& co : m_m.companies)
            if (co.code == company) large = co.bigCompany == 1;
        if (!large) return;
        BulkInsert a(m_c, QStringLiteral("KORVO_FIS.APURACAO_CONTABIL_AUDITOR"),
                     {"ID_APURACAO_CONTABIL_AUDITOR", "ID_APURACAO_CONTABIL", "CPF_CNPJ", "NOME", "REGISTRO_CVM",
                      "DATA_INICIO", "DATA_FIM"});
        a << next("SQ_APURACAO_CONTABIL_AUDITOR") << closing << cnpjWithDigits(QStringLiteral("612345670001"))
          << QStringLiteral("PAULISTA AUDITORES INDEPENDENTES S/S") << QStringLiteral("10456") << QDate(year, 1, 1)
          << QVariant();
        if (company == 2)
            a << next("SQ_APURACAO_CONTABIL_AUDITOR") << closing << cpfWithDigits(QStringLiteral("281746093"))
              << QStringLiteral("HELENA BRANDÃO COUTINHO") << QStringLiteral("8821") << QDate(year, 1, 1) << QDate(year, 12, 31);
    }

    void consolidation(qint64 closingId, int year);
    void taxBooks(const ClosingDef& def, qint64 closingId, int year);
    void book(const Company& co, qint64 closingId, const PeriodTotals& p, bool lacs, qint64 partBProvision);
    void l210(const Company& co, qint64 closingId, const PeriodTotals& p);
    qint64 next(const char* sequence) { return ++m_keys[sequence]; }

    db::Connection& m_c;
    Model& m_m;
    Rng m_rng;
    std::map<std::string, qint64> m_keys;  // last key per sequence
    std::vector<Line> m_lalur, m_lacs, m_l210;
    std::map<qint64, Person> m_counter, m_director;
};

qint64 ClosingWriter::closing(const ClosingDef& def, int year, bool closed)
{
    const Company& co = *m_m.company(def.company);
    const qint64 id = next("SQ_APURACAO_CONTABIL");
    if (!m_counter.count(def.company)) {
        static const char* const counters[] = {"MARIA APARECIDA DOS SANTOS", "JOÃO CARLOS PEREIRA", "ANA PAULA FERREIRA",
                                               "CARLOS EDUARDO LIMA", "FERNANDA OLIVEIRA COSTA"};
        static const char* const directors[] = {"ROBERTO ALVES MOREIRA", "LUCIANA MARTINS RIBEIRO", "PAULO HENRIQUE SOUZA",
                                                "MARCOS VINÍCIUS ROCHA", "PATRÍCIA GOMES CARVALHO"};
        const size_t i = static_cast<size_t>(def.company - 1) % 5;
        m_counter[def.company] = {QString::fromUtf8(counters[i]), cpfWithDigits(digitsOf(m_rng, 9))};
        m_director[def.company] = {QString::fromUtf8(directors[i]), cpfWithDigits(digitsOf(m_rng, 9))};
    }
    const Person& counter = m_counter[def.company];
    const Person& director = m_director[def.company];
    const City& city = cities()[static_cast<size_t>(co.city)];

    Row r;
    r.set("ID_APURACAO_CONTABIL", id);
    r.set("CODIGO_EMPRESA", co.code);
    r.set("DATA_INICIAL", QDate(year, 1, 1));
    r.set("DATA_FINAL", QDate(year, 12, 31));
    r.set("DATA_CRIACAO", QDate(year + 1, 1, 10));
    r.set("USUARIO_CRIACAO", QStringLiteral("KORVO"));
    r.set("DATA_FECHAMENTO", closed ? QVariant(QDate(year + 1, 3, 15)) : QVariant());
    r.set("USUARIO_FECHAMENTO", closed ? QVariant(QStringLiteral("KORVO")) : QVariant());
    r.set("ECF_SIT_ESPECIAL", 0);
    r.set("ECF_IND_SIT_INI_PER", 0);
    r.set("ECF_ECD_TIPO", 0);
    r.set("ECF_FORMA_TRIBUTACAO", def.taxation);
    r.set("ECF_FORMA_APURACAO", QString::fromLatin1(def.assessment));
    r.set("ECF_FORMA_TRIB_PER", QString::fromLatin1(def.periodTaxation));
    r.set("ECF_MES_BAL_RED", def.monthly ? QVariant(QString::fromLatin1(def.monthly)) : QVariant());
    r.set("ECF_COD_QUALIF_PJ", QStringLiteral("01"));
    r.set("ECF_TIP_ESC_PRE", def.presumedBooks ? QVariant(QString::fromLatin1(def.presumedBooks)) : QVariant());
    r.set("ECF_IND_AVAL_ESTOQ", 1);
    // The revenue recognition criterion is asked only of the taxations that may be
    // assessed on revenue (presumed profit and the mixed forms), as the closing screen
    // clears it for the others.
    const bool revenueCriterion = def.taxation == 3 || def.taxation == 4 || def.taxation == 5 || def.taxation == 7;
    r.set("ECF_IND_REC_RECEITA", revenueCriterion ? QVariant(2) : QVariant());
    r.set("INDICADOR_MUDANCA_PLANO_CONTAS", 0);
    // The referential chart of the taxation: 1 for the real profit, 2 for the presumed one.
    r.set("CODIGO_PLANO_REFERENCIAL", def.taxation == 5 ? 2 : 1);
    r.set("INDICADOR_MODALIDADE_ECD", 0);
    r.set("ESCRITURACAO_CONSOLIDADA", def.consolidated ? 1 : 0);
    if (def.company == 2)
        r.set("ECF_JUSTITICATIVA_DIFERENCA",
              QStringLiteral("SALDOS DA ECF AJUSTADOS PELA RECLASSIFICAÇÃO DE CONTAS APÓS A ENTREGA DA ECD"));
    r.set("ECF_RETIFICADORA", QStringLiteral("N"));
    r.set("ECD_FINALIDADE_ESCRITURACAO", 0);
    // Signers: the accountant (qualification 900, with CRC) and a director who is the
    // legal responsible.
    r.set("ECF_CONTADOR_NOME", counter.name);
    r.set("ECF_CONTADOR_CNPJ_CPF", counter.cpf);
    r.set("ID_ECF_COD_QUALIFICACAO", qualificationRow(m_c, 900));
    r.set("ECF_CONTADOR_COD_QUALIF", 900);
    // The CRC registration number in digits, so that the CRC sequence of the signers
    // (state/year/number) has a number part of digits only.
    r.set("ECF_CONTADOR_CRC", QString::number(100000 + def.company * 7919));
    r.set("ECF_CONTADOR_CRC_UF", QString::fromLatin1(city.uf));
    r.set("ECF_CONTADOR_CRC_DATA", QDate(year + 2, 12, 31));
    r.set("ECF_CONTADOR_EMAIL", QStringLiteral("contador%1@escritoriocontabil.com.br").arg(def.company));
    r.set("ECF_CONTADOR_FONE", QStringLiteral("1133%1").arg(40000 + def.company * 11));
    r.set("ECF_CONTADOR_RESP_LEGAL", QStringLiteral("N"));
    r.set("ECF_PROCURADOR_NOME", director.name);
    r.set("ECF_PROCURADOR_CNPJ_CPF", director.cpf);
    r.set("ID_ECF_PROC_COD_QUALIFICACAO", qualificationRow(m_c, 203));
    r.set("ECF_PROCURADOR_COD_QUALIF", 203);
    r.set("ECF_PROCURADOR_EMAIL", QStringLiteral("diretoria@%1").arg(co.email.section(u'@', 1)));
    r.set("ECF_PROCURADOR_FONE", co.phone);
    r.set("ECF_PROCURADOR_RESP_LEGAL", QStringLiteral("S"));
    // Questionnaire: "N" but for a few answers that make registers appear.
    static const char* const questionnaire[] = {
        "ECF_OPT_REFIS", "ECF_OPT_PAES", "ECF_OPT_EXT_RTT", "ECF_DIF_FCONT", "ECF_IND_ADM_FUN_CLU", "ECF_IND_PART_CONS",
        "ECF_IND_OP_EXT", "ECF_IND_OP_VINC", "ECF_IND_PJ_ENQUAD", "ECF_IND_PART_EXT", "ECF_IND_ATIV_RURAL",
        "ECF_IND_RED_ISEN", "ECF_IND_FIN", "ECF_IND_DOA_ELEIT", "ECF_IND_PART_COLIG", "ECF_IND_VEND_EXP",
        "ECF_IND_REC_EXT", "ECF_IND_ATIV_EXT", "ECF_IND_COM_EXP", "ECF_IND_PGTO_EXT", "ECF_IND_ECOM_TI",
        "ECF_IND_ROY_REC", "ECF_IND_ROY_PAG", "ECF_IND_REND_SERV", "ECF_IND_PGTO_REM", "ECF_IND_INOV_TEC",
        "ECF_IND_PJ_HAB", "ECF_IND_ZON_EXP", "ECF_IND_AREA_COM", "ECF_IND_LUC_EXP", "ECF_IND_CAP_INF",
        "ECF_IND_POLO_AM", "IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI", "IND_RECINE", "IND_RETID", "IND_OUTROS"};
    for (const char* q : questionnaire) {
        const QByteArray name(q);
        bool yes = false;
        // Operations with related persons abroad are operations abroad too (the ECF refuses
        // IND_OP_VINC "S" with IND_OP_EXT "N": REGRA_PREENCHIMENTO_IND_OP_VINC).
        if (def.company == 1 && (name == "ECF_IND_PART_COLIG" || name == "ECF_IND_OP_VINC" || name == "ECF_IND_OP_EXT"))
            yes = true;
        if (def.company == 3 && (name == "ECF_IND_ATIV_RURAL" || name == "ECF_IND_PJ_HAB" || name == "IND_REPES")) yes = true;
        r.set(q, yes ? QStringLiteral("S") : QStringLiteral("N"));
    }
    r.set("ECF_IND_ALIQ_CSLL", QStringLiteral("1"));  // 9 %, the general rate from 2019 on
    r.write(m_c, QStringLiteral("KORVO_FIS.APURACAO_CONTABIL"));
    return id;
}

void ClosingWriter::consolidation(qint64 closingId, int year)
{
    const Company& main = *m_m.company(1);
    const QDate start(year, 1, 1), end(year, 12, 31);
    {
        BulkInsert e(m_c, QStringLiteral("KORVO_FIS.ECD_EMPRESA_CONSOLIDADA"),
                     {"ID_ECD_EMPRESA_CONSOLIDADA", "ID_APURACAO_CONTABIL", "CODIGO_EMPRESA", "DATA_INICIAL", "DATA_FINAL",
                      "PARTICIPACAO", "PERCENTUAL_CONSOLIDACAO"});
        const std::pair<qint64, const char*> members[] = {{1, "100"}, {6, "80"}, {2, "60.5"}};
        for (const auto& [code, share] : members)
            e << next("SQ_ECD_EMPRESA_CONSOLIDADA") << closingId << code << start << end << QString::fromLatin1(share)
              << QStringLiteral("100");
    }
    {
        // Each leaf of the main company is mapped onto the leaf of the same
        // classification of every other consolidated company that has one.
        BulkInsert map(m_c, QStringLiteral("KORVO_FIS.ECD_CONTA_CONSOLIDADA"),
                       {"ID_ECD_CONTA_CONSOLIDADA", "ID_APURACAO_CONTABIL", "CODIGO_CONTA_CONTABIL", "CODIGO_EMPRESA",
                        "CONTA_CONSOLIDADA"});
        for (qint64 other : {qint64(6), qint64(2)}) {
            QHash<QString, qint64> leaves;
            for (const Account& a : m_m.company(other)->accounts)
                if (a.leaf && a.active) leaves.insert(a.cls, a.key);
            for (const Account& a : main.accounts)
                if (a.leaf && a.active && leaves.contains(a.cls))
                    map << next("SQ_ECD_CONTA_CONSOLIDADA") << closingId << a.key << other << leaves.value(a.cls);
        }
    }
    {
        // Intercompany balances: receivables against the related parties' payables, and
        // sales to the subsidiary against their cost. One account has both kinds.
        const auto key = [&](Kind k, size_t i) {
            const auto& v = main.leaves[static_cast<size_t>(k)];
            return main.accounts[static_cast<size_t>(v[std::min(i, v.size() - 1)])].key;
        };
        BulkInsert el(m_c, QStringLiteral("KORVO_FIS.ECD_VALOR_ELIMINADO"),
                      {"ID_ECD_VALOR_ELIMINADO", "ID_APURACAO_CONTABIL", "CODIGO_CONTA_CONTABIL", "EMPRESA_PARTICIPANTE",
                       "CONTRA_PARTIDA", "VALOR", "TIPO"});
        struct Elim { qint64 account; qint64 company; qint64 counterpart; qint64 cents; const char* type; };
        const Elim rows[] = {
            {key(Clientes, 1), 6, key(Fornecedores, 1), 1500000, "C"},
            {key(Clientes, 1), 2, key(Fornecedores, 1), 850000, "C"},
            {key(Clientes, 1), 6, key(Fornecedores, 0), 100000, "D"},
            {key(ReceitaVendas, 0), 6, key(Cmv, 0), 2500000, "D"},
        };
        for (const Elim& row : rows) {
            el << next("SQ_ECD_VALOR_ELIMINADO") << closingId << row.account << row.company << row.counterpart;
            el.cents(row.cents) << QString::fromLatin1(row.type);
        }
    }
}

void ClosingWriter::book(const Company& co, qint64 closingId, const PeriodTotals& p, bool lacs, qint64 partBProvision)
{
    const std::vector<Line>& lines = lacs ? m_lacs : m_lalur;
    BookValues v(lines, lacs);
    // Balance lines, as the totals of the closing screen take them from the entries.
    const qint64 general = movementOf(co, p, "3.01");
    const qint64 csll = movementOf(co, p, "3.02.01.01.01.01");
    const qint64 rural = movementOf(co, p, "3.11");
    const qint64 ruralCsll = movementOf(co, p, "3.12.01.01.01.01");
    if (lacs) {
        v[2] = -general;
        v[178] = 0;
    } else {
        v[2] = -(general + csll);
        v[9] = std::max<qint64>(0, csll);
        v[178] = std::llabs(rural + ruralCsll);
        v[184] = std::max<qint64>(0, ruralCsll);
    }
    // Adjustments: fines (from their account), a provision carried to part B, gifts,
    // and the reversal of last year's provision.
    const qint64 fines = std::llabs(p.flaggedCents);
    const qint64 provision = std::llabs(general) / 100 + 100000;
    const qint64 gifts = std::llabs(movementOfKind(co, p, DespCom)) / 50;
    const qint64 reversal = partBProvision / 4;
    const double fineLine = lacs ? 92 : 32;
    v[fineLine] = fines;
    v[56] = provision;
    v[17] = gifts;
    v[103] = reversal;
    for (int i = 0; i < 4 && v.recalculate(); ++i) {
    }

    const char* table = lacs ? "APURACAO_LACS" : "APURACAO_LALUR";
    const char* typeKey = lacs ? "ID_TIPO_LANCAMENTO_LACS" : "ID_TIPO_LANCAMENTO_LALUR";
    const char* key = lacs ? "ID_APURACAO_LACS" : "ID_APURACAO_LALUR";
    std::map<double, qint64> rowOf;
    {
        BulkInsert rows(m_c, QStringLiteral("KORVO_FIS.%1").arg(QLatin1String(table)),
                        {key, "ID_APURACAO_CONTABIL", "DATA_INICIAL", "DATA_FINAL", typeKey, "VALOR", "HISTORICO"});
        for (const Line& l : lines) {
            const qint64 id = next(lacs ? "SQ_APURACAO_LACS" : "SQ_APURACAO_LALUR");
            rowOf[l.number] = id;
            QVariant history;
            if (l.number == fineLine && fines) history = QStringLiteral("MULTAS POR INFRAÇÕES FISCAIS DO PERÍODO");
            if (l.number == 56) history = QStringLiteral("PROVISÃO PARA CONTINGÊNCIAS TRABALHISTAS");
            if (l.number == 103 && reversal) history = QStringLiteral("REVERSÃO PARCIAL DA PROVISÃO PARA CONTINGÊNCIAS");
            rows << id << closingId << p.start << p.end << l.id;
            rows.cents(v.v(l.number)) << history;
        }
    }
    // Part A details: the fines' account with its entries (M310/M312, M360/M362) and
    // the provisions' part B account (M305/M355).
    const QString prefix = lacs ? QStringLiteral("APURACAO_LACS") : QStringLiteral("APURACAO_LALUR");
    if (fines) {
        const qint64 accountRow = next(lacs ? "SQ_APURACAO_LACS_CONTAS" : "SQ_APURACAO_LALUR_CONTAS");
        {
            BulkInsert acc(m_c, QStringLiteral("KORVO_FIS.%1_CONTAS").arg(prefix),
                           {QStringLiteral("ID_%1_CONTAS").arg(prefix), QStringLiteral("ID_%1").arg(prefix),
                            QStringLiteral("CODIGO_CONTA_CONTABIL"), QStringLiteral("VALOR"), QStringLiteral("TIPO")});
            acc << accountRow << rowOf[fineLine] << co.accounts[static_cast<size_t>(co.nonDeductibleLeaf)].key;
            acc.cents(fines) << (p.flaggedCents < 0 ? QStringLiteral("C") : QStringLiteral("D"));
        }
        BulkInsert entries(m_c, QStringLiteral("KORVO_FIS.%1_LANCAMENTOS").arg(prefix),
                           {QStringLiteral("ID_%1_LANCAMENTOS").arg(prefix), QStringLiteral("ID_%1_CONTAS").arg(prefix),
                            QStringLiteral("NUMERO_LANCAMENTO")});
        for (qint64 entry : p.flaggedEntries)
            entries << next(lacs ? "SQ_APURACAO_LACS_LANCAMENTOS" : "SQ_APURACAO_LALUR_LANCAMENTOS") << accountRow << entry;
    }
    {
        BulkInsert link(m_c, QStringLiteral("KORVO_FIS.%1_LANC_PARTEB").arg(prefix),
                        {QStringLiteral("ID_%1_LANC_PARTEB").arg(prefix), QStringLiteral("ID_%1").arg(prefix),
                         lacs ? QStringLiteral("ID_APURACAO_LACS_CONTAS_PARTEB") : QStringLiteral("ID_APURACAO_LALUR_C_PARTEB"),
                         QStringLiteral("VALOR"), QStringLiteral("TIPO")});
        const qint64 partB = m_keys[lacs ? "PARTEB_C" : "PARTEB_I"];
        link << next(lacs ? "SQ_APURACAO_LACS_LANC_PARTEB" : "SQ_APURACAO_LALUR_LANC_PARTEB") << rowOf[56] << partB;
        link.cents(provision) << QStringLiteral("D");
        if (reversal) {
            link << next(lacs ? "SQ_APURACAO_LACS_LANC_PARTEB" : "SQ_APURACAO_LALUR_LANC_PARTEB") << rowOf[103] << partB;
            link.cents(reversal) << QStringLiteral("C");
        }
    }
}

void ClosingWriter::l210(const Company& co, qint64 closingId, const PeriodTotals& p)
{
    // Cost of goods sold as the inventory equation: opening stock + purchases - closing
    // stock = the cost booked; services at their booked cost.
    std::map<double, qint64> v;
    const qint64 cmv = std::max<qint64>(0, movementOfKind(co, p, Cmv));
    const qint64 services = std::max<qint64>(0, movementOfKind(co, p, CustoServicos));
    v[71] = cmv / 3 + 1000000;
    v[95] = cmv / 4 + 800000;
    v[72] = cmv - v[71] + v[95];
    v[73] = services;
    const auto sum = [&](double from, double to) {
        qint64 s = 0;
        for (const auto& [code, value] : v)
            if (code >= from && code <= to) s += value;
        return s;
    };
    const auto at = [&](double code) { return v.count(code) ? v[code] : 0; };
    const qint64 c31 = sum(2, 29) - at(30), c37 = sum(33, 35) - at(36), c66 = sum(39, 64) - at(65), c6768 = sum(67, 68);
    const qint64 c98 = sum(71, 93) - sum(94, 96) + at(97);
    v[31] = c31;
    v[37] = c37;
    v[66] = c66;
    v[69] = c31 + c37 + c66 + c6768;
    v[98] = c98;
    v[99] = v[69] + c98;
    BulkInsert rows(m_c, QStringLiteral("KORVO_FIS.APURACAO_L210"),
                    {"ID_APURACAO_L210", "ID_APURACAO_CONTABIL", "ID_TIPO_LANCAMENTO_L210", "VALOR", "DATA_INICIAL", "DATA_FINAL"});
    for (const Line& l : m_l210) {
        rows << next("SQ_APURACAO_L210") << closingId << l.id;
        rows.cents(v.count(l.number) ? v[l.number] : 0) << p.start << p.end;
    }
}

void ClosingWriter::taxBooks(const ClosingDef& def, qint64 closingId, int year)
{
    const Company& co = *m_m.company(def.company);
    // Part B accounts: a provision to be reversed later and a loss balance, per book.
    const qint64 provisionBalance = 1200000 + def.company * 100000;
    const auto rfb = [&](const char* code) {
        db::Query q(m_c, QStringLiteral("SELECT ID_APURACAO_LALUR_TABELA_RFB FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB "
                                        "WHERE CODIGO_TABELA_RFB = :c"));
        q.bind(QStringLiteral("c"), QString::fromLatin1(code));
        return q.scalar();
    };
    {
        BulkInsert pb(m_c, QStringLiteral("KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"),
                      {"ID_LALUR_CONTAS_PARTEB", "ID_APURACAO_CONTABIL", "CODIGO_CONTA", "DESCRICAO", "DATA_CRIACAO",
                       "ID_APURACAO_LALUR_TABELA_RFB", "DATA_LIMITE", "SALDO_INICIAL", "TIPO", "CNPJ", "TIPO_TRIBUTO"});
        struct PartB { const char* code; const char* description; const char* rfb; const char* tax; qint64 balance; const char* type; };
        const PartB accounts[] = {
            {"PB-PROV-IRPJ", "PROVISÕES NÃO DEDUTÍVEIS A REVERTER - IRPJ", "3000", "I", provisionBalance, "D"},
            {"PB-PREJ-FISCAL", "PREJUÍZO FISCAL OPERACIONAL A COMPENSAR", "1000", "I", 0, "D"},
            {"PB-PROV-CSLL", "PROVISÕES NÃO DEDUTÍVEIS A REVERTER - CSLL", "3000", "C", provisionBalance, "D"},
            {"PB-BCN-CSLL", "BASE DE CÁLCULO NEGATIVA DA CSLL A COMPENSAR", "1003", "C", 0, "D"},
        };
        for (const PartB& a : accounts) {
            const qint64 id = next("SQ_APURACAO_LALUR_CONTAS");  // the part B accounts' sequence
            if (QByteArray(a.code) == "PB-PROV-IRPJ") m_keys["PARTEB_I"] = id;
            if (QByteArray(a.code) == "PB-PROV-CSLL") m_keys["PARTEB_C"] = id;
            pb << id << closingId << QString::fromLatin1(a.code) << QString::fromUtf8(a.description) << QDate(2020, 1, 1)
               << rfb(a.rfb) << QVariant();
            pb.cents(a.balance) << QString::fromLatin1(a.type) << QVariant() << QString::fromLatin1(a.tax);
        }
    }
    for (PeriodTotals p : m_m.bookPeriods.value(co.code)) {
        // An earlier or later year's books take the main year's figures for its own
        // dates, without the entries behind the fines (they belong to the main year).
        if (year != kMainYear) {
            p.start = p.start.addYears(year - kMainYear);
            p.end = p.end.addYears(year - kMainYear);
            p.flaggedEntries.clear();
            p.flaggedCents = 0;
        }
        book(co, closingId, p, false, provisionBalance);
        book(co, closingId, p, true, provisionBalance);
        l210(co, closingId, p);
    }
}

GeneratedClosing ClosingWriter::add(const ClosingDef& def, int year, bool closed, QList<GeneratedClosing>& out)
{
    GeneratedClosing g;
    g.id = closing(def, year, closed);
    g.company = def.company;
    g.start = QDate(year, 1, 1);
    g.end = QDate(year, 12, 31);
    g.closed = closed;
    g.assessment = QString::fromLatin1(def.assessment);
    g.consolidated = def.consolidated;
    g.ecdLayout = versaoEcd(g.start);
    g.ecfLayout = versaoEcf(g.start, 0);
    out << g;
    // Open closings have theirs too: a draft of the book is generated from them.
    auditors(def.company, g.id, year);
    return g;
}

QList<GeneratedClosing> ClosingWriter::run()
{
    m_lalur = catalogue(m_c, QStringLiteral("TIPO_LANCAMENTO_LALUR"), QStringLiteral("ID_TIPO_LANCAMENTO_LALUR"), true);
    m_lacs = catalogue(m_c, QStringLiteral("TIPO_LANCAMENTO_LACS"), QStringLiteral("ID_TIPO_LANCAMENTO_LACS"), true);
    m_l210 = catalogue(m_c, QStringLiteral("TIPO_LANCAMENTO_L210"), QStringLiteral("ID_TIPO_LANCAMENTO_L210"), false);
    QList<GeneratedClosing> out;
    std::vector<std::pair<qint64, qint64>> carried;  // consolidated closing -> the next one
    // The closing of the year after the main one is closed for a company with later
    // years; its books are written with theirs, after all others.
    std::map<qint64, qint64> nextYearClosing;  // company -> that closing
    for (const ClosingDef& def : kClosings) {
        const std::vector<int> later = laterYears(m_m.options, def.company);
        for (int year : {kMainYear, kMainYear + 1}) {
            const bool closed = year == kMainYear || std::find(later.begin(), later.end(), year) != later.end();
            const qint64 id = add(def, year, closed, out).id;
            if (year != kMainYear) nextYearClosing[def.company] = id;
            if (!closed) {
                if (def.consolidated) carried.emplace_back(out[out.size() - 2].id, id);
                continue;
            }
            if (year != kMainYear) continue;
            if (def.consolidated) consolidation(id, year);
            if (def.taxBooks) taxBooks(def, id, year);
            if (def.company == 1 && m_m.extemporaneousEntry) {
                BulkInsert x(m_c, QStringLiteral("KORVO_FIS.LANCAMENTO_EXTEMPORANEO"),
                             {"ID_LANCAMENTO_EXTEMPORANEO", "ID_APURACAO_CONTABIL", "ID_LANCAMENTO_CONTABIL", "MOTIVO"});
                x << next("SQ_LANCAMENTO_EXTEMPORANEO") << id << m_m.extemporaneousEntry
                  << QStringLiteral("NOTA FISCAL DE DEZEMBRO RECEBIDA APÓS O ENCERRAMENTO DO EXERCÍCIO ANTERIOR");
            }
        }
    }
    // Closed closings of the earlier years, for the older ECF and ECD layouts; tax
    // books from the first year of block M (layout 0006) on, the consolidation of the
    // consolidating company's books every year (only layouts 6.00 on write it).
    for (const ClosingDef& def : kClosings) {
        for (int year : earlierYears(m_m.options, def.company)) {
            const GeneratedClosing g = add(def, year, true, out);
            if (def.consolidated) consolidation(g.id, year);
            if (def.taxBooks && g.ecfLayout >= QLatin1String("0006")) taxBooks(def, g.id, year);
        }
    }
    // Then those of the later years, for the newer ECF layouts (the first is the closing
    // of the year after the main one, above), built like the earlier years'; and last
    // the open closing of the year after them, which has no ECF layout.
    for (const ClosingDef& def : kClosings) {
        for (int year : laterYears(m_m.options, def.company)) {
            const qint64 id = year == kMainYear + 1 ? nextYearClosing.at(def.company) : add(def, year, true, out).id;
            if (def.taxBooks) taxBooks(def, id, year);
        }
    }
    for (const ClosingDef& def : kClosings)
        if (openYear(m_m.options, def.company) != kMainYear + 1) add(def, openYear(m_m.options, def.company), false, out);
    for (const auto& [sequence, last] : m_keys)
        if (QByteArray(sequence.c_str()).startsWith("SQ_"))
            moveSequencePast(m_c, QStringLiteral("KORVO_FIS.%1").arg(QString::fromStdString(sequence)), last);
    // The next closing of a consolidated one takes over its companies and mapping, as
    // the host does when that closing is created.
    LocalRoutines host(m_c);
    for (const auto& [previous, next] : carried)
        host.geranovoregistro(previous, next, QDate(kMainYear + 1, 1, 1), QDate(kMainYear + 1, 12, 31));
    return out;
}

} // namespace

QList<GeneratedClosing> writeClosings(db::Connection& c, Model& m)
{
    return ClosingWriter(c, m).run();
}

} // namespace hostdb::gen
