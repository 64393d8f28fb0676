// The companies, charts of accounts and fiscal periods of the generated host data, and
// the rows that describe them (postal codes, cost objects, history texts, companies,
// branches, accounts with their referential mapping, fiscal years).
#include "generator_model.h"

#include "db/query.h"
#include "routines.h"

#include <algorithm>
#include <cmath>

namespace hostdb::gen {

namespace {

// One row describes a third-level group of the chart and everything generated below it. buildChart
// decides how many subgroups and leaves the group gets from weight, and addGroup turns the row
// into accounts. The descriptive texts hold accented characters and are read as UTF-8, while the
// codes are plain ASCII and are read as Latin-1.
struct KindDef {
    // Also the index into Company::leaves under which the positions of this group's leaves are
    // collected.
    Kind kind;
    const char* cls3;         // classification of the third-level group
    const char* description;  // of the group
    int group;                // GRUPO_CONTAS
    const char* tipo;         // TIPO_CLASSIFICACAO of result accounts ("R" revenue, "D" expense)
    const char* origem;       // ORIGEM_ANALITICA of the leaves
    const char* referential;  // referential code of the leaves
    int weight;               // share of the leaves of a chart
    // Must hold at least one name, because addGroup takes the leaf index modulo the length of this
    // list. A group with more leaves than names starts the list again with a numeric suffix.
    std::initializer_list<const char*> leafNames;
};

// The first two levels of each cls3 must exist in kSynthetic: buildChart finds a group by that
// prefix, and a row without a matching parent would produce no accounts. Rows under the same
// parent are kept in rising cls3 order, since they are built in table order. The weights add up to
// 66, so a row of weight 6 receives 6/66 of the spare accounts.
const KindDef kKinds[] = {
    {Disponivel, "1.1.01", "DISPONÍVEL", 1, nullptr, "B", "1.01.01.02.01", 3,
     {"BANCO DO BRASIL C/C", "CAIXA ECONÔMICA FEDERAL C/C", "BANCO ITAÚ C/C", "BANCO BRADESCO C/C", "BANCO SANTANDER C/C", "SICOOB C/C"}},
    {Aplicacoes, "1.1.02", "APLICAÇÕES FINANCEIRAS DE LIQUIDEZ IMEDIATA", 1, nullptr, nullptr, "1.01.01.03.01", 1,
     {"CDB", "FUNDO DE RENDA FIXA", "POUPANÇA"}},
    {Clientes, "1.1.03", "CLIENTES", 1, nullptr, "C", "1.01.02.01.01", 6,
     {"CLIENTES NACIONAIS", "CLIENTES - PARTES RELACIONADAS", "CARTÕES DE CRÉDITO A RECEBER", "DUPLICATAS A RECEBER", "CHEQUES A RECEBER"}},
    {Estoques, "1.1.04", "ESTOQUES", 1, nullptr, nullptr, "1.01.03.01.01", 3,
     {"MERCADORIAS PARA REVENDA", "PRODUTOS ACABADOS", "MATERIAIS DE EMBALAGEM", "ALMOXARIFADO"}},
    {TribRecuperar, "1.1.05", "TRIBUTOS A RECUPERAR", 1, nullptr, nullptr, "1.01.02.05.01", 2,
     {"ICMS A RECUPERAR", "PIS A RECUPERAR", "COFINS A RECUPERAR", "IPI A RECUPERAR", "IRRF A COMPENSAR"}},
    {Adiantamentos, "1.1.06", "ADIANTAMENTOS", 1, nullptr, nullptr, "1.01.02.01.01", 1,
     {"ADIANTAMENTOS A FORNECEDORES", "ADIANTAMENTOS A EMPREGADOS", "ADIANTAMENTOS DE VIAGEM"}},
    {RealizavelLP, "1.2.01", "REALIZÁVEL A LONGO PRAZO", 1, nullptr, nullptr, "1.02.01.01.01", 1,
     {"DEPÓSITOS JUDICIAIS", "EMPRÉSTIMOS A COLIGADAS", "TÍTULOS A RECEBER LONGO PRAZO"}},
    {Investimentos, "1.2.02", "INVESTIMENTOS", 1, nullptr, nullptr, "1.02.02.01.01", 1,
     {"PARTICIPAÇÕES EM CONTROLADAS", "PARTICIPAÇÕES EM COLIGADAS"}},
    {Imobilizado, "1.2.03", "IMOBILIZADO", 1, nullptr, nullptr, "1.02.03.01.01", 2,
     {"MÁQUINAS E EQUIPAMENTOS", "MÓVEIS E UTENSÍLIOS", "VEÍCULOS", "COMPUTADORES E PERIFÉRICOS", "EDIFICAÇÕES", "TERRENOS"}},
    {Intangivel, "1.2.04", "INTANGÍVEL", 1, nullptr, nullptr, "1.02.04.01.01", 1,
     {"SOFTWARES", "MARCAS E PATENTES"}},
    {Depreciacao, "1.2.05", "(-) DEPRECIAÇÃO ACUMULADA", 1, nullptr, nullptr, "1.02.03.02.01", 1,
     {"(-) DEPRECIAÇÃO DE MÁQUINAS", "(-) DEPRECIAÇÃO DE MÓVEIS", "(-) DEPRECIAÇÃO DE VEÍCULOS"}},
    {Fornecedores, "2.1.01", "FORNECEDORES", 2, nullptr, "F", "2.01.01.01.01", 6,
     {"FORNECEDORES NACIONAIS", "FORNECEDORES - PARTES RELACIONADAS", "FORNECEDORES ESTRANGEIROS", "FRETES A PAGAR"}},
    {ObrigTrab, "2.1.02", "OBRIGAÇÕES TRABALHISTAS", 2, nullptr, nullptr, "2.01.01.03.01", 2,
     {"SALÁRIOS A PAGAR", "INSS A RECOLHER", "FGTS A RECOLHER", "FÉRIAS A PAGAR", "13º SALÁRIO A PAGAR"}},
    {ObrigTrib, "2.1.03", "OBRIGAÇÕES TRIBUTÁRIAS", 2, nullptr, nullptr, "2.01.01.04.01", 2,
     {"ICMS A RECOLHER", "PIS A RECOLHER", "COFINS A RECOLHER", "IRPJ A RECOLHER", "CSLL A RECOLHER", "ISS A RECOLHER"}},
    {EmprestimosCP, "2.1.04", "EMPRÉSTIMOS E FINANCIAMENTOS", 2, nullptr, nullptr, "2.01.01.02.01", 1,
     {"CAPITAL DE GIRO", "CONTA GARANTIDA", "FINAME"}},
    {OutrasCP, "2.1.05", "OUTRAS OBRIGAÇÕES", 2, nullptr, nullptr, "2.01.01.09.01", 2,
     {"CONTAS A PAGAR", "ALUGUÉIS A PAGAR", "ENERGIA ELÉTRICA A PAGAR", "SEGUROS A PAGAR"}},
    {EmprestimosLP, "2.2.01", "EMPRÉSTIMOS E FINANCIAMENTOS A LONGO PRAZO", 2, nullptr, nullptr, "2.02.01.01.01", 1,
     {"FINANCIAMENTOS BNDES", "DEBÊNTURES"}},
    {Capital, "2.3.01", "CAPITAL SOCIAL", 3, nullptr, nullptr, "2.03.01.01.01", 1,
     {"CAPITAL SUBSCRITO", "(-) CAPITAL A INTEGRALIZAR"}},
    {Reservas, "2.3.02", "RESERVAS", 3, nullptr, nullptr, "2.03.04.01.01", 1,
     {"RESERVA LEGAL", "RESERVA DE LUCROS A REALIZAR"}},
    {LucrosAcum, "2.3.03", "LUCROS OU PREJUÍZOS ACUMULADOS", 3, nullptr, nullptr, "2.03.05.01.01", 1,
     {"LUCROS OU PREJUÍZOS ACUMULADOS", "AJUSTES DE EXERCÍCIOS ANTERIORES"}},
    {ReceitaVendas, "4.1.01", "RECEITA BRUTA DE VENDAS", 4, "R", nullptr, "3.01.01.01.01.01", 3,
     {"VENDA DE MERCADORIAS", "VENDA DE PRODUTOS", "VENDAS PARA EXPORTAÇÃO"}},
    {ReceitaServicos, "4.1.02", "RECEITA DE SERVIÇOS", 4, "R", nullptr, "3.01.01.01.01.01", 1,
     {"SERVIÇOS PRESTADOS", "SERVIÇOS DE TRANSPORTE"}},
    {Deducoes, "4.1.03", "(-) DEDUÇÕES DA RECEITA BRUTA", 4, "D", nullptr, "3.01.01.01.01.02", 2,
     {"(-) ICMS SOBRE VENDAS", "(-) PIS SOBRE VENDAS", "(-) COFINS SOBRE VENDAS", "(-) DEVOLUÇÕES DE VENDAS"}},
    {Cmv, "4.2.01", "CUSTO DAS MERCADORIAS VENDIDAS", 4, "D", nullptr, "3.01.01.03.01.01", 2,
     {"CUSTO DAS MERCADORIAS VENDIDAS", "CUSTO DOS PRODUTOS VENDIDOS"}},
    {CustoServicos, "4.2.02", "CUSTO DOS SERVIÇOS PRESTADOS", 4, "D", nullptr, "3.01.01.03.01.01", 1,
     {"MÃO DE OBRA APLICADA", "MATERIAIS APLICADOS"}},
    {DespAdm, "4.3.01", "DESPESAS ADMINISTRATIVAS", 4, "D", nullptr, "3.01.01.05.01.01", 5,
     {"ALUGUÉIS", "ENERGIA ELÉTRICA", "TELEFONE E INTERNET", "MATERIAL DE ESCRITÓRIO", "HONORÁRIOS CONTÁBEIS",
      "SERVIÇOS DE TERCEIROS", "DEPRECIAÇÃO", "SEGUROS", "VIAGENS E ESTADAS"}},
    {DespCom, "4.3.02", "DESPESAS COMERCIAIS", 4, "D", nullptr, "3.01.01.05.01.01", 3,
     {"PROPAGANDA E PUBLICIDADE", "COMISSÕES SOBRE VENDAS", "FRETES SOBRE VENDAS", "BRINDES"}},
    {DespPessoal, "4.3.03", "DESPESAS COM PESSOAL", 4, "D", nullptr, "3.01.01.05.01.01", 3,
     {"SALÁRIOS E ORDENADOS", "INSS PATRONAL", "FGTS", "FÉRIAS", "13º SALÁRIO", "VALE-TRANSPORTE", "ASSISTÊNCIA MÉDICA"}},
    {DespTrib, "4.3.04", "DESPESAS TRIBUTÁRIAS", 4, "D", nullptr, "3.01.01.05.01.01", 1,
     {"IPTU", "IPVA", "TAXAS DIVERSAS"}},
    {DespFin, "4.4.01", "DESPESAS FINANCEIRAS", 4, "D", nullptr, "3.01.01.07.01.01", 1,
     {"JUROS PASSIVOS", "TARIFAS BANCÁRIAS", "IOF"}},
    {RecFin, "4.4.02", "RECEITAS FINANCEIRAS", 4, "R", nullptr, "3.01.01.07.01.01", 1,
     {"RENDIMENTOS DE APLICAÇÕES", "JUROS ATIVOS", "DESCONTOS OBTIDOS"}},
    {OutrasRec, "4.5.01", "OUTRAS RECEITAS OPERACIONAIS", 4, "R", nullptr, "3.01.01.07.01.01", 1,
     {"GANHO NA VENDA DE IMOBILIZADO", "RECUPERAÇÃO DE DESPESAS"}},
    {ProvIrCsll, "4.6.01", "PROVISÃO PARA IRPJ E CSLL", 4, "D", nullptr, "3.02.01.01.01.01", 1,
     {"PROVISÃO PARA CSLL", "PROVISÃO PARA IRPJ"}},
    {RuralResultado, "4.7.01", "RESULTADO DA ATIVIDADE RURAL", 4, "R", nullptr, "3.11.01.01.01.01", 1,
     {"RECEITA DA ATIVIDADE RURAL", "CUSTO DA ATIVIDADE RURAL"}},
    {RuralProvisao, "4.7.02", "PROVISÃO PARA CSLL - ATIVIDADE RURAL", 4, "D", nullptr, "3.12.01.01.01.01", 1,
     {"PROVISÃO PARA CSLL - ATIVIDADE RURAL"}},
};

// A fixed account of the first or second level. It takes no entries itself; it is there to be the
// parent of the groups that KindDef describes.
struct SyntheticDef {
    // The number of dots gives the level: "4" is a top line, and "4.1" is a second-level group
    // under which buildChart hangs the kinds.
    const char* cls;
    const char* description;
    int group;
    const char* tipo;
    const char* referential;  // result groups are mapped to the referential synthetic lines
};

// A parent has to stand before its children, because buildChart looks up the parent's key among
// the accounts it has already added. A child listed too early would get parent 0 and be written as
// a top-level account.
const SyntheticDef kSynthetic[] = {
    {"1", "ATIVO", 1, nullptr, nullptr},
    {"1.1", "ATIVO CIRCULANTE", 1, nullptr, nullptr},
    {"1.2", "ATIVO NÃO CIRCULANTE", 1, nullptr, nullptr},
    {"2", "PASSIVO", 2, nullptr, nullptr},
    {"2.1", "PASSIVO CIRCULANTE", 2, nullptr, nullptr},
    {"2.2", "PASSIVO NÃO CIRCULANTE", 2, nullptr, nullptr},
    // Equity under the liabilities, as the balance sheet of the books has it: two top
    // lines, assets and liabilities with equity.
    {"2.3", "PATRIMÔNIO LÍQUIDO", 3, nullptr, nullptr},
    {"4", "RESULTADO DO EXERCÍCIO", 4, "R", "3"},
    {"4.1", "RECEITAS OPERACIONAIS", 4, "R", "3.01"},
    {"4.2", "CUSTOS DAS VENDAS", 4, "D", "3.01"},
    {"4.3", "DESPESAS OPERACIONAIS", 4, "D", "3.01"},
    {"4.4", "RESULTADO FINANCEIRO", 4, "D", "3.01"},
    {"4.5", "OUTRAS RECEITAS E DESPESAS OPERACIONAIS", 4, "R", "3.01"},
    {"4.6", "PROVISÃO PARA IRPJ E CSLL", 4, "D", "3.02"},
    {"4.7", "RESULTADO DA ATIVIDADE RURAL", 4, "R", "3.11"},
};


// Letters and digits of a name without accents or blanks, for e-mail addresses.
QString asciiWord(const QString& text)
{
    QString out;
    // Form D splits an accented letter into its base letter and a combining mark. The mark lies
    // above 127 and is dropped, while the letter stays: "NORDESTE TÊXTIL" becomes
    // "nordestetextil", and the hyphen and blank of "KORVO CENTRO-OESTE" vanish as well.
    for (QChar ch : text.normalized(QString::NormalizationForm_D))
        if (ch.unicode() < 128 && ch.isLetterOrNumber()) out += ch.toLower();
    return out;
}

QString digits(Rng& rng, int n)
{
    // The result is text and not a number, so leading zeros survive and the length is exactly n.
    // Each call takes n draws from the generator, which shifts every value drawn after it.
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + static_cast<char16_t>(rng.below(10)));
    return s;
}

// Level 4 and 5 of one third-level group: m4 subgroups of m5 leaves each.
void addGroup(Company& co, Model& m, const KindDef& k, int m4, int m5, qint64 groupKey)
{
    const auto names = std::vector<const char*>(k.leafNames);
    // Runs on across the subgroups instead of restarting in each one, so that the names are spread
    // over the whole group and the parity tests below see one continuous numbering.
    int leafIndex = 0;
    for (int g = 1; g <= m4; ++g) {
        Account sub;
        sub.key = m.nextAccountKey++;
        // The zero padding, three digits here and four for the leaves, makes string order equal to
        // numeric order. buildChart sorts the classifications as strings and depends on it.
        sub.cls = QStringLiteral("%1.%2").arg(QLatin1String(k.cls3)).arg(g, 3, 10, QChar(u'0'));
        // A single subgroup simply repeats the name of its group; only when there are several does
        // each carry its number, as in "CLIENTES - GRUPO 02".
        sub.description = m4 == 1 ? QString::fromUtf8(k.description)
                                  : QStringLiteral("%1 - GRUPO %2").arg(QString::fromUtf8(k.description)).arg(g, 2, 10, QChar(u'0'));
        sub.parent = groupKey;
        sub.group = k.group;
        sub.tipoClassificacao = k.tipo ? QString::fromLatin1(k.tipo) : QString();
        sub.created = QDate(2015, 1, 2);
        co.accounts.push_back(sub);
        for (int l = 1; l <= m5; ++l, ++leafIndex) {
            Account a;
            a.key = m.nextAccountKey++;
            a.cls = QStringLiteral("%1.%2").arg(sub.cls).arg(l, 4, 10, QChar(u'0'));
            // Counts how often the name list has been used up. With the four names of ESTOQUES,
            // leaf index 5 gives cycle 1 and name 1, so the account is called "PRODUTOS ACABADOS
            // 02"; the first four leaves have no suffix.
            const int cycle = leafIndex / static_cast<int>(names.size());
            a.description = QString::fromUtf8(names[static_cast<size_t>(leafIndex) % names.size()]);
            if (cycle > 0) a.description += QStringLiteral(" %1").arg(cycle + 1, 2, 10, QChar(u'0'));
            a.parent = sub.key;
            a.group = k.group;
            a.tipoClassificacao = sub.tipoClassificacao;
            a.origemAnalitica = k.origem ? QString::fromLatin1(k.origem) : QString();
            a.created = QDate(2015, 1, 2);
            a.kind = k.kind;
            a.leaf = true;
            a.referential = QString::fromLatin1(k.referential);
            // The first leaf of the group is the cash account, not a bank account, so it drops the
            // "B" origin and takes its own referential code. The first bank name of the list
            // therefore appears only from leaf index 6 on, already with the suffix 02.
            if (k.kind == Disponivel && leafIndex == 0) {
                a.description = QStringLiteral("CAIXA GERAL");
                a.origemAnalitica.clear();
                a.referential = QStringLiteral("1.01.01.01.01");
            }
            // The group has two leaf names, so an odd index always falls on the IRPJ name and an
            // even one on the CSLL name. The two taxes map to different referential lines. A third
            // name in the list would break this pairing.
            if (k.kind == ProvIrCsll && leafIndex % 2 == 1) a.referential = QStringLiteral("3.02.01.01.01.02");
            // By the same parity the odd leaves are the costs of the rural activity. They become
            // expense accounts although their subgroup is classified as revenue.
            if (k.kind == RuralResultado && leafIndex % 2 == 1) a.tipoClassificacao = QStringLiteral("D");
            // The size before the push is the position the account is about to take. These
            // positions hold only until buildChart sorts the accounts, after which it collects
            // them again.
            co.leaves[static_cast<size_t>(k.kind)].push_back(static_cast<int>(co.accounts.size()));
            co.accounts.push_back(a);
        }
    }
}

// Fills co.accounts in four steps: the fixed groups with their kinds, one deactivated account, the
// sort by classification, and then the numbering with the leaf positions. The target is
// approximate. Every kind gets at least one subgroup and one leaf, and three kinds get two leaves,
// so a chart never has fewer than 124 accounts: 15 fixed, 35 groups, 35 subgroups, 38 leaves and
// the deactivated one.
void buildChart(Company& co, Model& m, int target)
{
    co.accounts.clear();
    for (auto& l : co.leaves) l.clear();
    // Maps a classification to its account key for the first three levels. The levels below are
    // not entered, since addGroup receives the key of its parent directly.
    QHash<QString, qint64> keyOf;
    const int fixed = static_cast<int>(std::size(kSynthetic) + std::size(kKinds));
    int weights = 0;
    for (const KindDef& k : kKinds) weights += k.weight;
    // What remains of the target after the 50 accounts of the first three levels. A target below
    // 50 gives 0, and each kind then falls back on the minimum budget of 2.
    const int spare = std::max(0, target - fixed);
    auto addSynthetic = [&](const QString& cls, const QString& description, int group, const char* tipo,
                            const char* referential) {
        Account a;
        a.key = m.nextAccountKey++;
        a.cls = cls;
        a.description = description;
        const int dot = cls.lastIndexOf(u'.');
        // Cutting at the last dot gives the parent's classification: "1.1.03" looks up "1.1". A
        // top line has no dot and gets 0, which writeReferenceData turns into a null parent.
        a.parent = dot < 0 ? 0 : keyOf.value(cls.left(dot));
        a.group = group;
        a.tipoClassificacao = tipo ? QString::fromLatin1(tipo) : QString();
        a.created = QDate(2015, 1, 2);
        a.referential = referential ? QString::fromLatin1(referential) : QString();
        keyOf.insert(cls, a.key);
        co.accounts.push_back(a);
        return a.key;
    };
    for (const SyntheticDef& s : kSynthetic) {
        // Each second-level group is followed by its third-level groups and their trees,
        // so that the accounts come in classification order.
        addSynthetic(QString::fromLatin1(s.cls), QString::fromUtf8(s.description), s.group, s.tipo, s.referential);
        // Kinds hang only under second-level groups, which have exactly one dot. The top lines
        // "1", "2" and "4" go on to the next row.
        if (QString::fromLatin1(s.cls).count(u'.') != 1) continue;
        for (const KindDef& k : kKinds) {
            const QString cls3 = QString::fromLatin1(k.cls3);
            if (!cls3.startsWith(QString::fromLatin1(s.cls) + u'.')) continue;
            const qint64 groupKey = addSynthetic(cls3, QString::fromUtf8(k.description), k.group, k.tipo, nullptr);
            // The share of the spare accounts that falls to this kind, subgroups and leaves
            // together. With a target of 1000 the spare is 950, and a kind of weight 6 gets 950 *
            // 6 / 66, about 86.4.
            const double budget = std::max(2.0, static_cast<double>(spare) * k.weight / weights);
            // Growing with the square root lets the subgroups and their leaves increase together.
            // A budget of 86.4 gives sqrt 9.29 / 1.5 = 6.2, so 6 subgroups.
            int m4 = std::max(1, static_cast<int>(std::floor(std::sqrt(budget) / 1.5)));
            // The subtracted 1 is the subgroup's own account. For a budget of 86.4 and 6 subgroups
            // this is round(14.4) - 1 = 13 leaves, and 6 * (13 + 1) = 84 accounts in all.
            int m5 = std::max(1, static_cast<int>(std::lround(budget / m4)) - 1);
            // These kinds need both an even and an odd leaf: the two taxes, rural revenue and
            // cost, and cash next to at least one bank account. A small budget alone would leave
            // them with one leaf.
            if (k.kind == ProvIrCsll || k.kind == RuralResultado || k.kind == Disponivel) m5 = std::max(m5, 2);
            addGroup(co, m, k, m4, m5, groupKey);
        }
    }
    // One account that was switched off long ago: it takes no entries.
    const auto& others = co.leaves[OutrasCP];
    // A copy, not a reference, because the account is changed and then appended to the same
    // vector. It keeps the parent, group and creation date of the leaf, and so becomes a sibling
    // of it.
    Account off = co.accounts[static_cast<size_t>(others.back())];
    off.key = m.nextAccountKey++;
    const int dot = off.cls.lastIndexOf(u'.');
    off.cls = off.cls.left(dot) + QStringLiteral(".9999");
    off.description = QStringLiteral("CONTA DESATIVADA");
    off.active = false;
    // The account keeps leaf set, so it is the negative kind that stops the loop below from
    // listing it in co.leaves, where it could be picked for entries.
    off.kind = -1;
    co.accounts.push_back(off);
    // A few accounts of the main company carry no creation date (older registrations).
    if (co.code == 1)
        for (size_t i = 0; i < co.accounts.size(); i += 37) co.accounts[i].created = QDate();
    // The account behind the LALUR addition for fines: the last administrative leaf.
    const auto& adm = co.leaves[DespAdm];
    co.nonDeductibleLeaf = adm.back();
    co.accounts[static_cast<size_t>(co.nonDeductibleLeaf)].description = QStringLiteral("MULTAS POR INFRAÇÕES FISCAIS");
    // Account numbers follow the classification order.
    std::sort(co.accounts.begin(), co.accounts.end(), [](const Account& a, const Account& b) { return a.cls < b.cls; });
    for (auto& l : co.leaves) l.clear();
    for (size_t i = 0; i < co.accounts.size(); ++i) {
        Account& a = co.accounts[i];
        // The number is the position plus one and starts again at 1 in each company, whereas the
        // key was given out when the account was created and is unique across the companies.
        a.number = static_cast<int>(i) + 1;
        if (a.leaf && a.kind >= 0) co.leaves[static_cast<size_t>(a.kind)].push_back(static_cast<int>(i));
        if (a.description == QLatin1String("MULTAS POR INFRAÇÕES FISCAIS")) co.nonDeductibleLeaf = static_cast<int>(i);
    }
}

// The fixed facts of one company that keeps its own books. buildModel adds the generated ones,
// such as registration numbers, address number and chart.
struct CompanyDef {
    qint64 code;
    const char* name;
    const char* shortName;
    const char* form;
    const char* role;
    // Position in cities(), counted from 0, not the city's id, which starts at 1: city 0 is the
    // row with id 1.
    int city;
    const char* natureza;
    const char* cnae;
    int bigCompany;
};

// The codes are used as literals elsewhere in this code: 1 is the main company with the full
// volume, 2 has quarterly periods, 3 and 5 can have later years, 4 is exempt from state
// registration and 7 is the affiliate. Renumbering a row means changing those places too. The
// first six rows also receive branches by their position.
const CompanyDef kCompanies[] = {
    {1, "KORVO INDÚSTRIA E COMÉRCIO DE ALIMENTOS LTDA", "KORVO ALIMENTOS", "G",
     "diário geral; controladora com escrituração consolidada", 0, "2062", "1099699", 1},
    {2, "BRASLOG DISTRIBUIDORA S.A.", "BRASLOG", "R", "diário resumido; apuração trimestral; consolidada na 1", 1, "2054",
     "4639701", 1},
    {3, "AGROVALE COMÉRCIO DE INSUMOS AGRÍCOLAS LTDA", "AGROVALE", "A", "diário auxiliar", 2, "2062", "4683400", 0},
    {4, "SULTECH SERVIÇOS DE TECNOLOGIA LTDA", "SULTECH", "B", "balancetes diários e balanços", 3, "2062", "6204000", 0},
    {5, "NORDESTE TÊXTIL LTDA", "NORDESTE TÊXTIL", "Z", "razão auxiliar; lucro presumido", 4, "2062", "1321900", 0},
    {6, "KORVO LOGÍSTICA S.A.", "KORVO LOGÍSTICA", "G", "controlada consolidada na 1", 5, "2054", "4930202", 0},
    {7, "KORVO ALIMENTOS DO CENTRO-OESTE LTDA", "KORVO CENTRO-OESTE", "G", "coligada da 1", 6, "2062", "1099699", 0},
};

// The position plus one becomes the id of the text, and the reversal ids 1, 2 and 3 are written as
// literals in writeReferenceData. New texts belong at the end: one inserted earlier would renumber
// the ones after it and change which of them get the general reversal.
const char* const kHistories[] = {
    // Reversal texts first: the others point to them.
    "ESTORNO DE LANÇAMENTO DE VENDA",
    "ESTORNO DE LANÇAMENTO DE COMPRA",
    "ESTORNO DE LANÇAMENTO",
    "VENDA DE MERCADORIAS CONFORME NOTA FISCAL",
    "PRESTAÇÃO DE SERVIÇOS CONFORME NFS-E",
    "TRIBUTOS INCIDENTES SOBRE AS VENDAS",
    "BAIXA DO CUSTO DAS MERCADORIAS VENDIDAS",
    "COMPRA DE MERCADORIAS CONFORME NOTA FISCAL",
    "CRÉDITO DE TRIBUTOS SOBRE COMPRAS",
    "PAGAMENTO A FORNECEDOR",
    "RECEBIMENTO DE CLIENTE",
    "PAGAMENTO DE DESPESAS ADMINISTRATIVAS",
    "PROVISÃO DE DESPESAS COMERCIAIS",
    "APROPRIAÇÃO DA FOLHA DE PAGAMENTO",
    "PAGAMENTO DE SALÁRIOS E ENCARGOS",
    "APROPRIAÇÃO DE TRIBUTOS",
    "RECOLHIMENTO DE TRIBUTOS",
    "JUROS SOBRE EMPRÉSTIMOS",
    "RENDIMENTO DE APLICAÇÃO FINANCEIRA",
    "AQUISIÇÃO DE BENS DO IMOBILIZADO",
    "CAPTAÇÃO DE EMPRÉSTIMO",
    "SUPRIMENTO DE CAIXA",
    "ADIANTAMENTO A FORNECEDOR",
    "PROVISÃO PARA IRPJ E CSLL",
    "DEPRECIAÇÃO DO PERÍODO",
    "RESULTADO DA ATIVIDADE RURAL",
    "MULTA POR INFRAÇÃO FISCAL",
    "INTEGRALIZAÇÃO DE CAPITAL",
    "APLICAÇÃO FINANCEIRA",
    "ENCERRAMENTO DO EXERCÍCIO",
    "APURAÇÃO DO RESULTADO DO TRIMESTRE",
};

} // namespace

// Built once, on the first call, and shared by reference. Companies store positions in this list,
// so reordering it moves companies to other cities, and the postal code of each row also serves as
// the address of the companies placed there.
const std::vector<City>& cities()
{
    static const std::vector<City> list = {
        {1, "São Paulo", "SP", 3550308, "01310-100", "AVENIDA PAULISTA", "BELA VISTA"},
        {2, "Rio de Janeiro", "RJ", 3304557, "20040-020", "AVENIDA RIO BRANCO", "CENTRO"},
        {3, "Belo Horizonte", "MG", 3106200, "30130-010", "AVENIDA AFONSO PENA", "CENTRO"},
        {4, "Porto Alegre", "RS", 4314902, "90010-150", "RUA DOS ANDRADAS", "CENTRO HISTÓRICO"},
        {5, "Recife", "PE", 2611606, "50030-230", "AVENIDA GUARARAPES", "SANTO ANTÔNIO"},
        {6, "Curitiba", "PR", 4106902, "80010-000", "RUA XV DE NOVEMBRO", "CENTRO"},
        {7, "Goiânia", "GO", 5208707, "74003-010", "AVENIDA GOIÁS", "SETOR CENTRAL"},
        {8, "Campinas", "SP", 3509502, "13010-111", "RUA BARÃO DE JAGUARA", "CENTRO"},
        {9, "Salvador", "BA", 2927408, "40020-000", "AVENIDA SETE DE SETEMBRO", "CENTRO"},
        {10, "Fortaleza", "CE", 2304400, "60060-170", "RUA MAJOR FACUNDO", "CENTRO"},
        {11, "Florianópolis", "SC", 4205407, "88010-400", "RUA FELIPE SCHMIDT", "CENTRO"},
        {12, "Manaus", "AM", 1302603, "69005-040", "AVENIDA EDUARDO RIBEIRO", "CENTRO"},
        {13, "Ribeirão Preto", "SP", 3543402, "14010-060", "RUA GENERAL OSÓRIO", "CENTRO"},
        {14, "Uberlândia", "MG", 3170206, "38400-076", "AVENIDA AFONSO PENA", "CENTRO"},
        {15, "Joinville", "SC", 4209102, "89201-000", "RUA DO PRÍNCIPE", "CENTRO"},
        {16, "Vitória", "ES", 3205309, "29010-120", "AVENIDA JERÔNIMO MONTEIRO", "CENTRO"},
        {17, "Brasília", "DF", 5300108, "70040-010", "SETOR BANCÁRIO SUL", "ASA SUL"},
        {18, "Natal", "RN", 2408102, "59025-000", "AVENIDA RIO BRANCO", "CIDADE ALTA"},
    };
    return list;
}

// Years before the main ones for which a company has books, in rising order; empty without
// olderLayouts or for other companies. For 3 and 5 the list runs up to kMainYear - 1, a year that
// every head company has anyway, so buildModel has to skip it when it adds periods.
std::vector<int> earlierYears(const GeneratorOptions& o, qint64 company)
{
    std::vector<int> years;
    if (!o.olderLayouts) return years;
    if (company == 3 || company == 5)
        for (int year = kFirstEcfYear; year < kMainYear; ++year) years.push_back(year);
    if (company == 1 || company == 2) {
        // 2012 stands alone and 2013 is left out on purpose of the list: the years of companies 1
        // and 2 are not continuous, so a caller can't assume that the year before an entry exists.
        years.push_back(2012);
        for (int year = 2014; year <= 2019; ++year) years.push_back(year);
    }
    return years;
}

// Closed years after kMainYear, up to the last one that anosEcf() knows. Only companies 3 and 5
// have them, and the list is empty if that last year is not beyond kMainYear.
std::vector<int> laterYears(const GeneratorOptions& o, qint64 company)
{
    std::vector<int> years;
    if (!o.olderLayouts || (company != 3 && company != 5)) return years;
    for (int year = kMainYear + 1; year <= anosEcf().last; ++year) years.push_back(year);
    return years;
}

// The first year still open for entries, directly after the last closed one. If the later years
// end at kMainYear + 2, the result is kMainYear + 3; without later years it is kMainYear + 1.
int openYear(const GeneratorOptions& o, qint64 company)
{
    const std::vector<int> later = laterYears(o, company);
    return later.empty() ? kMainYear + 1 : later.back() + 1;
}

// Searches by code, for branches as well as heads, and returns null for an unknown code. The
// pointer leads into the companies vector and is invalid once that vector grows.
Company* Model::company(qint64 code)
{
    for (Company& c : companies)
        if (c.code == code) return &c;
    return nullptr;
}

// Builds the whole model in memory without touching the database. The order matters twice: ids for
// accounts, branches and periods are counted up as the objects are made, and nearly every
// generated digit comes from the single generator below. Adding, removing or moving a draw changes
// all values drawn later for the same seed.
Model buildModel(const GeneratorOptions& options)
{
    Model m;
    m.options = options;
    Rng rng(options.seed, 1);
    // The volume of each company other than the main one: an eighth of the requested items,
    // between 40 and 20000. 100000 items give 12500, while 1000000 would give 125000 and are held
    // at 20000.
    const qint64 share = std::clamp<qint64>(options.items / 8, 40, 20000);
    // A sixth of the main chart, between 90 and 400: 1200 accounts give 200, and 300 give the
    // lower limit of 90.
    const int smallChart = std::clamp(options.accounts / 6, 90, 400);

    // Shared by heads and branches. A branch passes no definition, and its caller then copies the
    // legal nature and activity code from the head.
    auto fillIdentity = [&](Company& co, const CompanyDef* def, int cityIndex) {
        const City& city = cities()[static_cast<size_t>(cityIndex)];
        co.city = cityIndex;
        co.cep = QString::fromLatin1(city.cep);
        co.street = QString::fromUtf8(city.street);
        co.district = QString::fromUtf8(city.district);
        co.streetNumber = QString::number(rng.range(10, 2999));
        co.im = digits(rng, 8);
        if (def) {
            co.natureza = QString::fromLatin1(def->natureza);
            co.cnae = QString::fromLatin1(def->cnae);
            co.bigCompany = def->bigCompany;
        }
        // Twelve digits are drawn at once and cut into groups of three, as in 123.456.789.012.
        const QString ie = digits(rng, 12);
        co.ie = QStringLiteral("%1.%2.%3.%4").arg(ie.mid(0, 3), ie.mid(3, 3), ie.mid(6, 3), ie.mid(9, 3));
    };

    for (const CompanyDef& def : kCompanies) {
        Company co;
        co.code = def.code;
        co.name = QString::fromUtf8(def.name);
        co.shortName = QString::fromUtf8(def.shortName);
        co.form = QString::fromLatin1(def.form);
        co.role = QString::fromUtf8(def.role);
        // The first eight digits are the root and 0001 is the order number of the head office. The
        // branches below reuse the root with other order numbers.
        co.cnpj = cnpjWithDigits(digits(rng, 8) + QStringLiteral("0001"));
        fillIdentity(co, &def, def.city);
        const City& city = cities()[static_cast<size_t>(def.city)];
        // Must cover the state of every city used in kCompanies. For a missing state the lookup
        // gives an empty prefix, and the number would have 9 digits instead of 11.
        static const QHash<QString, QString> nireState{{"SP", "35"}, {"RJ", "33"}, {"MG", "31"}, {"RS", "43"},
                                                       {"PE", "26"}, {"PR", "41"}, {"GO", "52"}};
        co.nire = nireState.value(QString::fromLatin1(city.uf)) + digits(rng, 9);
        // Replaced only after fillIdentity has drawn the digits, so the exemption does not disturb
        // the values that follow.
        if (co.code == 4) co.ie = QStringLiteral("ISENTO");
        // Derived from the code to give each company a different date: company 1 gets 11 February
        // 2009 and company 7 gets 17 August 2015. Codes above 11 would no longer give a valid
        // month.
        co.registered = QDate(2008 + static_cast<int>(co.code), 1 + static_cast<int>(co.code), 10 + static_cast<int>(co.code));
        co.email = QStringLiteral("contabilidade@%1.com.br").arg(asciiWord(co.shortName));
        co.phone = QStringLiteral("11%1").arg(digits(rng, 8));
        co.quarterlyYears = co.code == 2;
        co.items = co.code == 1 ? options.items : share;
        // About one twenty-fourth of the company's items, but between 20 and 20000: 12500 items
        // give 520.
        co.warmupItems = std::max<qint64>(20, std::min<qint64>(co.items / 24, 20000));
        buildChart(co, m, co.code == 1 ? options.accounts : smallChart);
        m.companies.push_back(std::move(co));
    }

    // Branch companies: same CNPJ root, order 0002 on; they keep no books of their own.
    qint64 nextBranchCompany = 100;
    // Collected apart because the loop holds a reference to the head inside m.companies, and
    // appending there could reallocate the vector and leave that reference dangling.
    std::vector<Company> branchCompanies;
    // Covers the companies 1 to 6, the first six rows of kCompanies. The seventh is the affiliate,
    // which gets its branch row separately.
    for (size_t h = 0; h < 6; ++h) {
        Company& head = m.companies[h];
        const int active = head.code == 1 ? std::max(1, options.branches) : 1;
        const int rows = head.code == 1 ? active + 1 : active;  // the main company also has a closed branch
        // Branch codes are built from the head's code: company 1 has 101, 102 and so on, and
        // company 2 has 201. That leaves room for 100 branches of company 1 before its codes meet
        // those of company 2.
        nextBranchCompany = head.code * 100;
        for (int b = 1; b <= rows; ++b) {
            Company br;
            br.head = false;
            br.code = ++nextBranchCompany;
            br.name = QStringLiteral("%1 - FILIAL %2").arg(head.name).arg(b, 2, 10, QChar(u'0'));
            br.shortName = QStringLiteral("%1 FILIAL %2").arg(head.shortName).arg(b);
            br.form = head.form;
            br.role = QStringLiteral("filial da %1").arg(head.code);
            // The head holds order 0001, so branch b gets b + 1: branch 1 is 0002. The check
            // digits are worked out again, because they depend on the order number.
            br.cnpj = cnpjWithDigits(head.cnpj.left(8) + QStringLiteral("%1").arg(b + 1, 4, 10, QChar(u'0')));
            // Spreads the branches over the list of 18 cities and wraps around at its end: for
            // company 1, branch 1 is at position 10 and branch 4 at 19 % 18 = 1.
            fillIdentity(br, nullptr, static_cast<int>((static_cast<size_t>(head.city) + static_cast<size_t>(b) * 3 + 7) % cities().size()));
            br.natureza = head.natureza;
            br.cnae = head.cnae;
            br.nire = head.nire;
            br.registered = head.registered.addYears(1);
            br.email = head.email;
            br.phone = head.phone;
            Branch row;
            row.id = m.nextBranchId++;
            row.company = br.code;
            row.code = b;
            // With three branches, company 1 gets four rows, and the fourth exceeds active and is
            // the closed one.
            row.active = b <= active;
            head.branches.push_back(row);
            branchCompanies.push_back(std::move(br));
        }
    }
    // Appended after all heads, so that the heads keep their positions at the front of the vector.
    for (Company& br : branchCompanies) m.companies.push_back(std::move(br));
    // The affiliate keeps its own books; its entries carry its affiliate row as branch.
    Company& affiliate = *m.company(7);
    Branch aff;
    aff.id = m.nextBranchId++;
    // The row points to the affiliate itself and is kept in its own list of branches;
    // writeReferenceData puts it under company 1 when it writes the table.
    aff.company = 7;
    aff.code = 50;
    aff.affiliated = true;
    affiliate.branches.push_back(aff);
    affiliate.headOfficeItems = false;

    // Has to agree with the list of names in writeReferenceData, which is read by index up to this
    // count.
    m.costObjects = 12;
    for (int i = 0; i < static_cast<int>(std::size(kHistories)); ++i)
        m.histories.emplace_back(i + 1, QString::fromUtf8(kHistories[i]));

    // Fiscal periods: years (quarters for company 2) from 2021 to 2023; 2021 and 2022 done,
    // and 2023 for a company with later years.
    qint64 nextConfig = 1;
    // Ids run on across companies: company 1 takes 1 to 3 and company 2, with four quarters in
    // each of three years, takes 4 to 15. As the older and later years are appended afterwards,
    // co.periods is in id order and not in date order.
    for (Company& co : m.companies) {
        if (!co.head) continue;
        const std::vector<int> later = laterYears(options, co.code);
        for (int year = kMainYear - 1; year <= kMainYear + 1; ++year) {
            const int parts = co.quarterlyYears ? 4 : 1;
            for (int p = 0; p < parts; ++p) {
                FiscalPeriod f;
                f.id = nextConfig++;
                // For quarters the months are 1, 4, 7 and 10: p = 2 gives 1 + 24 / 4 = 7. The end
                // is the day before the next period starts, here 30 September, whatever the length
                // of the month.
                f.start = QDate(year, 1 + p * 12 / parts, 1);
                f.end = f.start.addMonths(12 / parts).addDays(-1);
                // The year after kMainYear is closed only for a company that has later years; for
                // the others it is the open one.
                f.closed = year <= kMainYear || std::find(later.begin(), later.end(), year) != later.end();
                co.periods.push_back(f);
            }
        }
    }
    // The earlier years, closed, after every other fiscal period (their keys follow).
    for (Company& co : m.companies) {
        if (!co.head) continue;
        for (int year : earlierYears(options, co.code)) {
            // Prevents a second period for kMainYear - 1, which earlierYears includes for
            // companies 3 and 5.
            if (year >= kMainYear - 1) continue;  // kept by every company
            FiscalPeriod f;
            f.id = nextConfig++;
            f.start = QDate(year, 1, 1);
            f.end = QDate(year, 12, 31);
            f.closed = true;
            co.periods.push_back(f);
        }
    }
    // Then those of the later years, closed, and the open year after them.
    for (Company& co : m.companies) {
        if (!co.head) continue;
        std::vector<int> years = laterYears(options, co.code);
        if (years.empty()) continue;
        years.push_back(openYear(options, co.code));
        for (int year : years) {
            // kMainYear + 1 is the first of the later years and already has its period from the
            // loop over the main years.
            if (year <= kMainYear + 1) continue;  // kept by every company
            FiscalPeriod f;
            f.id = nextConfig++;
            f.start = QDate(year, 1, 1);
            f.end = QDate(year, 12, 31);
            f.closed = year < openYear(options, co.code);
            co.periods.push_back(f);
        }
    }
    // The highest id given out; the database sequence is moved past it once the rows are written.
    m.lastConfiguration = nextConfig - 1;
    return m;
}

// Writes the tables in the order in which their rows refer to each other: companies before
// branches and accounts, accounts before their referential mapping, periods before their closings.
// It also completes the model, filling in referentialIds and lastYearEnd, so those two are
// available only after this call. The referential chart must already be in the database.
void writeReferenceData(db::Connection& c, Model& m)
{
    {
        BulkInsert city(c, QStringLiteral("KORVO_FIN.CIDADE"), {"ID_CIDADE", "NOME", "UF", "CODIGO_MUNICIPIO_IBGE"});
        for (const City& ci : cities())
            city << ci.id << QString::fromUtf8(ci.name) << QString::fromLatin1(ci.uf) << ci.ibge;
    }
    {
        BulkInsert cep(c, QStringLiteral("KORVO_FIN.CEP"), {"CEP", "CODIGO_CIDADE", "LOGRADOURO", "BAIRRO"});
        for (const City& ci : cities())
            cep << QString::fromLatin1(ci.cep) << ci.id << QString::fromUtf8(ci.street) << QString::fromUtf8(ci.district);
    }
    {
        static const char* const names[] = {"ADMINISTRAÇÃO", "COMERCIAL", "PRODUÇÃO", "LOGÍSTICA", "TECNOLOGIA DA INFORMAÇÃO",
                                            "RECURSOS HUMANOS", "FINANCEIRO", "MANUTENÇÃO", "QUALIDADE", "MARKETING",
                                            "PROJETO EXPANSÃO NORTE", "CENTRO DE DISTRIBUIÇÃO NOVO"};
        BulkInsert obj(c, QStringLiteral("KORVO_GER.OBJETO_CUSTO"), {"CODIGO_OBJETO_CUSTO", "DESCRICAO", "DATA_CRIACAO", "ATIVO"});
        for (int i = 0; i < m.costObjects; ++i) {
            // The last two: one never dated, one created after the closed year.
            const QVariant created = i == 10 ? QVariant() : QVariant(i == 11 ? QDate(2023, 3, 1) : QDate(2015, 1, 2));
            obj << i + 1 << QString::fromUtf8(names[i]) << created << 1;
        }
    }
    {
        BulkInsert h(c, QStringLiteral("KORVO_FIS.HISTORICO"),
                     {"ID_HISTORICO", "CODIGO_HISTORICO", "DESCRICAO", "TIPO", "PERMITE_PARTIDA_SIMPLES",
                      "ID_HISTORICO_ESTORNO", "ENVIA_NUM_LANC_ECD"},
                     1);
        for (const auto& [code, text] : m.histories) {
            // Stays null for texts without a reversal. The order of the tests matters: code 8 is a
            // purchase and gets reversal 2, although 8 % 4 == 0 would otherwise give it the
            // general reversal 3, as happens with code 12.
            QVariant reversal;
            if (text.startsWith(QLatin1String("VENDA"))) reversal = 1;
            else if (text.startsWith(QLatin1String("COMPRA"))) reversal = 2;
            else if (code > 3 && code % 4 == 0) reversal = 3;
            // Sales and purchases send the entry's document number to the ECD.
            const int sendsDocument = text.contains(QLatin1String("NOTA FISCAL")) || text.contains(QLatin1String("NFS-E")) ? 1 : 0;
            h << code << code * 10 << text << QStringLiteral("A") << (code <= 3 ? 1 : 0) << reversal << sendsDocument;
        }
    }
    {
        // Read once into the model, so that the mapping of thousands of accounts needs no query
        // for each of them.
        db::Query q(c, QStringLiteral("SELECT CODIGO, ID_PLANO_CONTAS_REFERENCIAL FROM KORVO_FIS.PLANO_CONTAS_REFERENCIAL"));
        q.open();
        while (q.next()) m.referentialIds.insert(q.text(0).trimmed(), q.integer(1));
    }
    {
        BulkInsert e(c, QStringLiteral("KORVO_FIS.EMPRESA"),
                     {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NOME_FANTASIA", "TIPO_PESSOA", "CGC", "INSCRICAO_ESTADUAL",
                      "INSCRICAO_MUNICIPAL", "NUMERO_REGISTRO", "DATA_REGISTRO", "NATUREZA_ESTABELECIMENTO", "CNAE",
                      "ENDERECO", "NUMERO", "COMPLEMENTO", "BAIRRO", "CIDADE", "UF", "CEP", "ID_PAIS", "TELEFONE",
                      "E_MAIL", "EMPRESA_GRANDE_PORTE", "FORMA_ESCRITURACAO_SPED"});
        for (const Company& co : m.companies) {
            const City& city = cities()[static_cast<size_t>(co.city)];
            // A branch differs here in one fixed column: it has an address complement, while a
            // head has none.
            e << co.code << co.name << co.shortName << QStringLiteral("J") << formatCnpj(co.cnpj) << co.ie << co.im
              << (co.nire.isEmpty() ? QVariant() : QVariant(co.nire)) << co.registered << co.natureza << co.cnae
              << co.street << co.streetNumber << (co.head ? QVariant() : QVariant(QStringLiteral("SALA 2")))
              << co.district << QString::fromUtf8(city.name) << QString::fromLatin1(city.uf) << co.cep << 1
              << co.phone << co.email << co.bigCompany << co.form;
        }
    }
    {
        BulkInsert f(c, QStringLiteral("KORVO_FIS.FILIAL"),
                     {"ID_FILIAL", "CODIGO_EMPRESA", "CODIGO_EMPRESA_FILIAL", "CODIGO_FILIAL", "ATIVO", "COLIGADA", "PADRAO"});
        for (const Company& co : m.companies) {
            for (const Branch& b : co.branches) {
                // An affiliate's row hangs under the company it is affiliated to.
                const qint64 owner = b.affiliated ? 1 : co.code;
                // Uses the owner for the company column and the branch's own company code for the
                // next one. For the affiliate these are 1 and 7, for a normal branch for example 1
                // and 101.
                f << b.id << owner << b.company << b.code << (b.active ? 1 : 0) << (b.affiliated ? 1 : 0) << 1;
            }
        }
    }
    {
        BulkInsert p(c, QStringLiteral("KORVO.EMPRESAS_PERMITIDAS"), {"CODIGO_EMPRESA"});
        for (const Company& co : m.companies) p << co.code;
    }
    {
        BulkInsert acc(c, QStringLiteral("KORVO_FIS.CONTA_CONTABIL"),
                       {"CODIGO_CONTA_CONTABIL", "CODIGO_EMPRESA", "CONTA", "CLASSIFICACAO", "DESCRICAO", "SEQUENCIAL_PAI",
                        "GRUPO_CONTAS", "TIPO_CLASSIFICACAO", "ORIGEM_ANALITICA", "ATIVA", "DATA_CRIACAO",
                        "BALANCO_PATRIMONIAL"});
        BulkInsert ref(c, QStringLiteral("KORVO_FIS.CONTA_CONTABIL_REFERENCIAL"),
                       {"ID_CONTA_CONTABIL_REFERENCIAL", "CODIGO_CONTA_CONTABIL", "ID_PLANO_CONTAS_REFERENCIAL", "ANO_FIM"});
        qint64 nextRef = 1;
        for (const Company& co : m.companies) {
            // Branch companies have no chart of their own, so only heads write accounts.
            if (!co.head) continue;
            // Parents come before their children: the chart is in classification order.
            for (const Account& a : co.accounts) {
                acc << a.key << co.code << a.number << a.cls << a.description
                    << (a.parent ? QVariant(a.parent) : QVariant()) << a.group
                    << (a.tipoClassificacao.isEmpty() ? QVariant() : QVariant(a.tipoClassificacao))
                    << (a.origemAnalitica.isEmpty() ? QVariant() : QVariant(a.origemAnalitica)) << (a.active ? 1 : 0)
                    << (a.created.isValid() ? QVariant(a.created) : QVariant())
                    << (a.group <= 3 ? 1 : 0);  // assets, liabilities and equity make the balance sheet
            }
            // The mapping rows below carry the keys of these accounts, so the accounts have to be
            // sent first.
            acc.flush();
            for (const Account& a : co.accounts) {
                // Only leaves and the fixed result groups have a referential code; the rest of the
                // chart is passed over. The deactivated account did inherit a code from the leaf
                // it was copied from, and is held back by the second test.
                if (a.referential.isEmpty() || !a.active) continue;
                const qint64 id = m.referentialIds.value(a.referential);
                // The lookup gives 0 for an unknown code. Stopping here names the missing code,
                // instead of writing a mapping to an id that does not exist.
                if (!id) throw korvo::Error(QStringLiteral("Conta referencial %1 ausente do plano referencial.").arg(a.referential));
                ref << nextRef++ << a.key << id << QVariant();
            }
        }
        acc.flush();
        ref.flush();
        // The rows were written with ids counted in the program, which the sequences know nothing
        // about. Each one is given the last id used, so that later inserts do not collide with the
        // generated rows.
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_CONTA_CONTABIL"), m.nextAccountKey - 1);
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_CONTA_CONTABIL_REFERENCIAL"), nextRef - 1);
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_FILIAL"), m.nextBranchId - 1);
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_HISTORICO"), static_cast<qint64>(m.histories.size()));
    }
    {
        BulkInsert cfg(c, QStringLiteral("KORVO_FIS.CONFIGURACAO_EXERCICIO"),
                       {"ID_CONFIGURACAO_EXERCICIO", "CODIGO_EMPRESA", "DATA_INICIO", "DATA_FINAL", "CONTADOR_NOME",
                        "CONTADOR_CPF", "CONTADOR_CRC"});
        BulkInsert end(c, QStringLiteral("KORVO_FIS.ENCERRAMENTO_EXERCICIO"),
                       {"ID_ENCERRAMENTO_EXERCICIO", "ID_CONFIGURACAO_EXERCICIO", "DATA_BASE", "DATA_CANCELAMENTO", "USUARIO"});
        // A generator of its own, with the same seed but a different second argument from the one
        // in buildModel, so that draws added there do not change the accountants' data here.
        Rng people(m.options.seed, 2);
        qint64 nextEnd = 1;
        for (const Company& co : m.companies) {
            if (!co.head) continue;
            // Drawn once per company, so all its periods name the same accountant, while the
            // registration number below changes from period to period.
            const QString cpf = cpfWithDigits(digits(people, 9));
            for (const FiscalPeriod& f : co.periods) {
                // The earlier and later years' registrations come from their keys, so that
                // the random sequence of the other rows stays as it was.
                const bool mainYears = f.start.year() >= kMainYear - 1 && f.start.year() <= kMainYear + 1;
                // A period outside the main years with id 45 gets 100045, which has six digits
                // like the drawn ones.
                const QString crc = mainYears ? digits(people, 6) : QString::number(100000 + f.id);
                cfg << f.id << co.code << f.start << f.end << QStringLiteral("MARIA APARECIDA DOS SANTOS") << cpf
                    << QStringLiteral("1SP%1").arg(crc);
            }
            // The closings refer to these periods by id, so the periods must reach the database
            // first.
            cfg.flush();
            for (const FiscalPeriod& f : co.periods) {
                // This pass handles kMainYear - 1 and kMainYear only. A closed kMainYear + 1 is
                // left to the last pass, which keeps the closing ids of the main years the same
                // with or without the other years.
                if (!f.closed || f.start.year() < kMainYear - 1 || f.start.year() > kMainYear) continue;
                // The main company undid its first 2022 closing and closed the year again.
                if (co.code == 1 && f.end.year() == kMainYear)
                    end << nextEnd++ << f.id << f.end << QDate(kMainYear + 1, 1, 20) << QStringLiteral("KORVO");
                // A null cancellation date marks the closing that stands. For company 1 and
                // kMainYear it follows the cancelled one, so that period has two rows and the
                // valid one has the higher id.
                end << nextEnd++ << f.id << f.end << QVariant() << QStringLiteral("KORVO");
            }
        }
        cfg.flush();
        // The year-end closings of the earlier years after all others, then those of the
        // later years.
        for (const Company& co : m.companies)
            for (const FiscalPeriod& f : co.periods)
                if (co.head && f.closed && f.start.year() < kMainYear - 1)
                    end << nextEnd++ << f.id << f.end << QVariant() << QStringLiteral("KORVO");
        for (const Company& co : m.companies)
            for (const FiscalPeriod& f : co.periods)
                if (co.head && f.closed && f.start.year() > kMainYear)
                    end << nextEnd++ << f.id << f.end << QVariant() << QStringLiteral("KORVO");
        end.flush();
        // Known only now, since the closings are counted while they are written and the cancelled
        // one takes an id too.
        m.lastYearEnd = nextEnd - 1;
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_CONFIGURACAO_EXERCICIO"), m.lastConfiguration);
        moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_ENCERRAMENTO_EXERCICIO"), m.lastYearEnd);
    }
}

} // namespace hostdb::gen
