#include "codetables.h"

#include "db/query.h"

#include <QDate>

namespace hostdb {

namespace {

struct Code {
    const char* codigo;
    const char* descricao;
    const char* descricaoVersao0007 = nullptr;  // text of the row from ECF layout 0007 on
};

struct CodeList {
    const char* tabela;
    std::initializer_list<Code> codes;
};

// Code lists of the ECF layout manual (register 0000, 0010, 0930 and L200).
const CodeList kEcfCodeLists[] = {
    {"IND_SITUACAO_ESPECIAL",
     {{"0", "Normal (Sem ocorrência de situação especial ou evento)"},
      {"1", "Extinção"},
      {"2", "Fusão"},
      {"3", "Incorporação \\ Incorporada"},
      {"4", "Incorporação \\ Incorporadora"},
      {"5", "Cisão Total"},
      {"6", "Cisão Parcial"},
      {"7", "Transformação", "Mudança de Qualificação da Pessoa Jurídica"},
      {"8", "Desenquadramento de Imune/Isenta"},
      {"9", "Inclusão no Simples Nacional"}}},
    {"IND_INICIO_PERIODO",
     {{"0", "Regular (Início no primeiro dia do ano)"},
      {"1", "Abertura (Início de atividades no ano-calendário)"},
      {"2", "Resultante de cisão/fusão ou remanescente de cisão, ou realizou incorporação"},
      {"3", "Resultante de Transformação", "Resultante de Mudança de Qualificação da Pessoa Jurídica"},
      {"4", "Início de obrigatoriedade da entrega no curso do ano calendário"}}},
    {"IND_TIPO_ECF",
     {{"0", "ECF de empresa não participante de SCP como sócio ostensivo"},
      {"1", "ECF de empresa participante de SCP como sócio ostensivo"},
      {"2", "ECF da SCP"}}},
    {"FORMA_TRIBUTACAO",
     {{"1", "Lucro Real"},
      {"2", "Lucro Real/Arbitrado"},
      {"3", "Lucro Presumido/Real"},
      {"4", "Lucro Presumido/Real/Arbitrado"},
      {"5", "Lucro Presumido"},
      {"6", "Lucro Arbitrado"},
      {"7", "Lucro Presumido/Arbitrado"},
      {"8", "Imune do IRPJ"},
      {"9", "Isento do IRPJ"}}},
    {"FORMA_TRIBUTACAO_PERIODO",
     {{"0", "Não Informado (Trimestre não se refere à forma de tributação)"},
      {"R", "Real"},
      {"P", "Presumido"},
      {"A", "Arbitrado"},
      {"E", "Real Estimativa"}}},
    {"FORMA_APUR_ESTIMA_MENSAL",
     {{"0", "Fora do Período"},
      {"E", "Receita Bruta"},
      {"B", "Balanço ou Balancete"}}},
    {"QUALIFICACAO_PJ",
     {{"01", "PJ em Geral"},
      {"02", "PJ Componente do Sistema Financeiro"},
      {"03", "Sociedades Seguradoras, de Capitalização ou Entidade Aberta de Previdência Complementar"}}},
    {"ESCRITURACAO",
     {{"L", "Livro Caixa"},
      {"C", "Contábil"}}},
    {"AVALIACAO_ESTOQUE",
     {{"1", "Custo Médio Ponderado"},
      {"2", "PEPS (Primeiro que Entra, Primeiro que Sai)"},
      {"3", "Arbitramento"},
      {"4", "Custo Específico"},
      {"5", "Valor Realizável Líquido"},
      {"6", "Inventário Periódico"},
      {"7", "Outros"},
      {"8", "Não há"}}},
    {"IND_REC_RECEITA",
     {{"1", "Regime de Caixa"},
      {"2", "Regime de Competência"}}},
    // Qualification of the signers (registers 0930 and J930 of the SPED tables).
    {"COD_QUALIFICACAO",
     {{"001", "Pessoa Jurídica (e-CNPJ ou e-PJ)"},
      {"203", "Diretor"},
      {"204", "Conselheiro de Administração"},
      {"205", "Administrador"},
      {"206", "Administrador do Grupo"},
      {"207", "Administrador de Sociedade Filiada"},
      {"220", "Administrador Judicial - Pessoa Física"},
      {"222", "Administrador Judicial - Pessoa Jurídica - Profissional Responsável"},
      {"223", "Administrador Judicial/Gestor"},
      {"226", "Gestor Judicial"},
      {"309", "Procurador"},
      {"312", "Inventariante"},
      {"313", "Liquidante"},
      {"315", "Interventor"},
      {"401", "Titular - Pessoa Física - EIRELI"},
      {"801", "Empresário"},
      {"900", "Contador"},
      {"910", "Contador Responsável Pelo Termo de Verificação para Fins de Substituição da ECD"},
      {"920", "Auditor Independente Responsável Pelo Termo de Verificação para Fins de Substituição da ECD"},
      {"940", "Auditor Independente"},
      {"999", "Outros"}}},
};

// M300 lines (e-Lalur part A, companies in general). The labels, the profit lines and the
// computed lines are those the totals of the closing screen read and write, with their
// official codes. The editable adjustment lines are a short selection with generic texts
// at codes inside the ranges the totals add up; a production host loads the tax
// authority's complete dynamic table for the year in their place.
const CatalogueLine kLalurLines[] = {
    {"1", "R", "R", "DEMONSTRAÇÃO DO LUCRO REAL - ATIVIDADE GERAL"},
    {"2", "CA", "L", "Lucro Líquido antes do IRPJ"},
    {"3", "R", "R", "ADIÇÕES"},
    {"9", "CA", "A", "Contribuição Social sobre o Lucro Líquido - CSLL"},
    {"14", "E", "A", "Despesas com alimentação de sócios, acionistas e administradores"},
    {"17", "E", "A", "Despesas com brindes"},
    {"32", "E", "A", "Multas por infrações fiscais"},
    {"56", "E", "A", "Provisões não dedutíveis"},
    {"90", "E", "A", "Resultados negativos em participações societárias avaliadas pelo patrimônio líquido"},
    {"92", "E", "A", "Outras adições"},
    {"93", "CNA", "R", "SOMA DAS ADIÇÕES"},
    {"94", "R", "R", "EXCLUSÕES"},
    {"103", "E", "E", "Reversão de provisões não dedutíveis"},
    {"115", "E", "E", "Resultados positivos em participações societárias avaliadas pelo patrimônio líquido"},
    {"120", "E", "E", "Dividendos recebidos de participações avaliadas pelo custo de aquisição"},
    {"167", "E", "E", "Outras exclusões"},
    {"168", "CNA", "R", "SOMA DAS EXCLUSÕES"},
    {"169", "CNA", "L", "LUCRO REAL ANTES DA COMPENSAÇÃO DE PREJUÍZOS DO PRÓPRIO PERÍODO DE APURAÇÃO"},
    {"170", "CNA", "P", "(-) Compensação de Prejuízo do Próprio Período de Apuração - Atividade Rural"},
    {"171", "CNA", "L", "LUCRO REAL APÓS A COMPENSAÇÃO DOS PREJUÍZOS DO PRÓPRIO PERÍODO DE APURAÇÃO"},
    {"172", "R", "R", "COMPENSAÇÃO DE PREJUÍZOS DE PERÍODOS ANTERIORES"},
    {"173", "E", "P", "(-) Compensação de Prejuízos Fiscais de Períodos Anteriores - Atividades em Geral"},
    {"174", "E", "P", "Compensação de Prejuízos Fiscais de Períodos Anteriores da Atividade Rural com Lucro Real das Demais Atividades"},
    {"175", "CNA", "L", "LUCRO REAL"},
    {"177", "R", "R", "DEMONSTRAÇÃO DO LUCRO REAL - ATIVIDADE RURAL"},
    {"178", "CA", "L", "Lucro Líquido antes do IRPJ - Atividade Rural"},
    {"179", "R", "R", "ADIÇÕES - ATIVIDADE RURAL"},
    {"184", "CA", "A", "Contribuição Social sobre o Lucro Líquido - CSLL - Atividade Rural"},
    {"266", "E", "A", "Outras adições - Atividade Rural"},
    {"267", "CNA", "R", "SOMA DAS ADIÇÕES - ATIVIDADE RURAL"},
    {"268", "R", "R", "EXCLUSÕES - ATIVIDADE RURAL"},
    {"341", "E", "E", "Outras exclusões - Atividade Rural"},
    {"342", "CNA", "R", "SOMA DAS EXCLUSÕES - ATIVIDADE RURAL"},
    {"343", "CNA", "L", "LUCRO REAL ANTES DA COMPENSAÇÃO DE PREJUÍZOS DO PRÓPRIO PERÍODO DE APURAÇÃO - ATIVIDADE RURAL"},
    {"344", "CNA", "P", "(-) Compensação de Prejuízo do Próprio Período de Apuração - Atividade Geral"},
    {"345", "CNA", "L", "LUCRO REAL APÓS A COMPENSAÇÃO DOS PREJUÍZOS DO PRÓPRIO PERÍODO DE APURAÇÃO - ATIVIDADE RURAL"},
    {"346", "R", "R", "COMPENSAÇÃO DE PREJUÍZOS DE PERÍODOS ANTERIORES - ATIVIDADE RURAL"},
    {"347", "E", "P", "(-) Compensação de Prejuízos Fiscais de Períodos Anteriores - Atividade Rural"},
    {"348", "E", "P", "(-) Compensação de Prejuízos Fiscais de Períodos Anteriores das Demais Atividades com Lucro Real da Atividade Rural"},
    {"349", "CNA", "L", "LUCRO REAL DA ATIVIDADE RURAL"},
};

// M350 lines (e-Lacs part A, companies in general); same composition as the M300 lines.
const CatalogueLine kLacsLines[] = {
    {"1", "R", "R", "DEMONSTRAÇÃO DA BASE DE CÁLCULO DA CSLL - ATIVIDADE GERAL"},
    {"2", "CA", "L", "Lucro Líquido antes da CSLL"},
    {"3", "R", "R", "ADIÇÕES"},
    {"14", "E", "A", "Despesas com alimentação de sócios, acionistas e administradores"},
    {"17", "E", "A", "Despesas com brindes"},
    {"56", "E", "A", "Provisões não dedutíveis"},
    {"92", "E", "A", "Outras adições"},
    {"93", "CNA", "R", "SOMA DAS ADIÇÕES"},
    {"94", "R", "R", "EXCLUSÕES"},
    {"103", "E", "E", "Reversão de provisões não dedutíveis"},
    {"167", "E", "E", "Outras exclusões"},
    {"168", "CNA", "R", "SOMA DAS EXCLUSÕES"},
    {"169", "CNA", "L", "BASE DE CÁLCULO ANTES DA COMPENSAÇÃO DA BASE DE CÁLCULO NEGATIVA DO PRÓPRIO PERÍODO DE APURAÇÃO"},
    {"170", "CNA", "P", "(-) Compensação da Base de Cálculo Negativa do Próprio Período de Apuração - Atividade Rural"},
    {"171", "CNA", "L", "BASE DE CÁLCULO APÓS A COMPENSAÇÃO DA BASE DE CÁLCULO NEGATIVA DO PRÓPRIO PERÍODO DE APURAÇÃO"},
    {"172", "R", "R", "COMPENSAÇÃO DE BASES DE CÁLCULO NEGATIVAS DE PERÍODOS ANTERIORES"},
    {"173", "E", "P", "(-) Compensação de Base de Cálculo Negativa da CSLL de Períodos Anteriores - Atividades em Geral"},
    {"174", "E", "P", "(-) Compensação de Base de Cálculo Negativa de Períodos Anteriores da Atividade Rural"},
    {"175", "CNA", "L", "BASE DE CÁLCULO DA CSLL"},
    {"177", "R", "R", "DEMONSTRAÇÃO DA BASE DE CÁLCULO DA CSLL - ATIVIDADE RURAL"},
    {"178", "CA", "L", "Lucro Líquido antes da CSLL - Atividade Rural"},
    {"179", "R", "R", "ADIÇÕES - ATIVIDADE RURAL"},
    {"181.01", "E", "A", "Adições decorrentes de ajustes de métodos e critérios contábeis - Atividade Rural"},
    {"266", "E", "A", "Outras adições - Atividade Rural"},
    {"267", "CNA", "R", "SOMA DAS ADIÇÕES - ATIVIDADE RURAL"},
    {"268", "R", "R", "EXCLUSÕES - ATIVIDADE RURAL"},
    {"341", "E", "E", "Outras exclusões - Atividade Rural"},
    {"342", "CNA", "R", "SOMA DAS EXCLUSÕES - ATIVIDADE RURAL"},
    {"343", "CNA", "L", "BASE DE CÁLCULO ANTES DA COMPENSAÇÃO DA BASE DE CÁLCULO NEGATIVA DO PRÓPRIO PERÍODO - ATIVIDADE RURAL"},
    {"344", "CNA", "P", "(-) Compensação da Base de Cálculo Negativa do Próprio Período de Apuração - Atividade Geral"},
    {"345", "CNA", "L", "BASE DE CÁLCULO APÓS A COMPENSAÇÃO DA BASE DE CÁLCULO NEGATIVA DO PRÓPRIO PERÍODO - ATIVIDADE RURAL"},
    {"346", "R", "R", "COMPENSAÇÃO DE BASES DE CÁLCULO NEGATIVAS DE PERÍODOS ANTERIORES - ATIVIDADE RURAL"},
    {"347", "E", "P", "(-) Compensação de Base de Cálculo Negativa de Períodos Anteriores - Atividade Rural"},
    {"348", "E", "P", "(-) Compensação de Base de Cálculo Negativa de Períodos Anteriores das Demais Atividades"},
    {"349", "CNA", "L", "BASE DE CÁLCULO DA CSLL - ATIVIDADE RURAL"},
};

// L210 lines (composition of costs). Lines 31, 37, 66, 69, 98 and 99 are computed from
// the ranges 2-30, 33-36, 39-65, 67-68 and 71-97; the editable lines are a selection
// inside those ranges with generic texts.
const CatalogueLine kL210Lines[] = {
    {"1", "R", nullptr, "CUSTO DAS MATÉRIAS-PRIMAS CONSUMIDAS"},
    {"2", "E", nullptr, "Estoque de matérias-primas no início do período"},
    {"3", "E", nullptr, "Compras de matérias-primas"},
    {"4", "E", nullptr, "Fretes e seguros sobre compras de matérias-primas"},
    {"29", "E", nullptr, "Outros custos de aquisição de matérias-primas"},
    {"30", "E", nullptr, "(-) Estoque de matérias-primas no final do período"},
    {"31", "CNA", nullptr, "CONSUMO DE MATÉRIAS-PRIMAS"},
    {"32", "R", nullptr, "CUSTO DOS OUTROS MATERIAIS CONSUMIDOS"},
    {"33", "E", nullptr, "Estoque de outros materiais no início do período"},
    {"34", "E", nullptr, "Compras de outros materiais"},
    {"35", "E", nullptr, "Outros custos de aquisição de outros materiais"},
    {"36", "E", nullptr, "(-) Estoque de outros materiais no final do período"},
    {"37", "CNA", nullptr, "CONSUMO DE OUTROS MATERIAIS"},
    {"38", "R", nullptr, "OUTROS CUSTOS DE PRODUÇÃO"},
    {"39", "E", nullptr, "Mão de obra direta"},
    {"40", "E", nullptr, "Encargos sociais sobre a mão de obra direta"},
    {"41", "E", nullptr, "Energia elétrica"},
    {"45", "E", nullptr, "Depreciação, amortização e exaustão"},
    {"50", "E", nullptr, "Manutenção e reparos"},
    {"64", "E", nullptr, "Outros custos de produção"},
    {"65", "E", nullptr, "(-) Recuperação de custos"},
    {"66", "CNA", nullptr, "TOTAL DOS OUTROS CUSTOS DE PRODUÇÃO"},
    {"67", "E", nullptr, "Estoque de produtos em elaboração no início do período"},
    {"68", "E", nullptr, "(-) Estoque de produtos em elaboração no final do período"},
    {"69", "CNA", nullptr, "CUSTO DA PRODUÇÃO DOS BENS E SERVIÇOS"},
    {"70", "R", nullptr, "CUSTO DOS BENS E SERVIÇOS VENDIDOS"},
    {"71", "E", nullptr, "Estoque de produtos acabados no início do período"},
    {"72", "E", nullptr, "Compras de mercadorias para revenda"},
    {"73", "E", nullptr, "Custo dos serviços prestados"},
    {"93", "E", nullptr, "Outros custos"},
    {"94", "E", nullptr, "(-) Estoque de produtos acabados no final do período"},
    {"95", "E", nullptr, "(-) Estoque de mercadorias no final do período"},
    {"96", "E", nullptr, "(-) Outras deduções"},
    {"97", "E", nullptr, "Ajustes de custos"},
    {"98", "CNA", nullptr, "CUSTO DAS MERCADORIAS E SERVIÇOS"},
    {"99", "CNA", nullptr, "CUSTO DOS BENS E SERVIÇOS VENDIDOS"},
};

struct PartBCode {
    const char* codigo;
    const char* descricao;
    const char* tributo;
};

// Standard part B account codes of the e-Lalur / e-Lacs: 1000 (tax loss) and 1003
// (negative CSLL base) as the tax authority numbers them; the other rows are generic
// codes for the remaining controlled values.
const PartBCode kPartBCodes[] = {
    {"1000", "Prejuízo Fiscal Operacional - Atividade Geral", "I"},
    {"1001", "Prejuízo Fiscal Não Operacional - Atividade Geral", "I"},
    {"1002", "Prejuízo Fiscal Operacional - Atividade Rural", "I"},
    {"1003", "Base de Cálculo Negativa da CSLL - Atividade Geral", "C"},
    {"1004", "Base de Cálculo Negativa da CSLL - Atividade Rural", "C"},
    {"1005", "Prejuízo Fiscal Não Operacional - Atividade Rural", "I"},
    {"2000", "Valores que aumentam o lucro real / base de cálculo em períodos subsequentes", "A"},
    {"3000", "Valores que reduzem o lucro real / base de cálculo em períodos subsequentes", "A"},
    {"9999", "Outros valores controlados na Parte B", "A"},
};

struct ReferentialLine {
    const char* codigo;
    const char* descricao;
    const char* tipo;  // "S" synthetic, "A" analytic
    const char* natureza;
};

// Referential chart of companies in general under actual profit (balance sheet L100A and
// income statement L300A), the lines the mapping of a usual chart of accounts needs,
// including the result lines the tax-book totals read.
const ReferentialLine kReferentialLines[] = {
    {"1", "ATIVO", "S", "01"},
    {"1.01", "ATIVO CIRCULANTE", "S", "01"},
    {"1.01.01", "DISPONIBILIDADES", "S", "01"},
    {"1.01.01.01.01", "Caixa", "A", "01"},
    {"1.01.01.02.01", "Bancos", "A", "01"},
    {"1.01.01.03.01", "Aplicações de Liquidez Imediata", "A", "01"},
    {"1.01.02", "CRÉDITOS", "S", "01"},
    {"1.01.02.01.01", "Clientes", "A", "01"},
    {"1.01.02.02.01", "(-) Perdas Estimadas em Créditos de Liquidação Duvidosa", "A", "01"},
    {"1.01.02.05.01", "Tributos a Recuperar", "A", "01"},
    {"1.01.03", "ESTOQUES", "S", "01"},
    {"1.01.03.01.01", "Mercadorias para Revenda", "A", "01"},
    {"1.01.03.02.01", "Matérias-Primas", "A", "01"},
    {"1.02", "ATIVO NÃO CIRCULANTE", "S", "01"},
    {"1.02.01", "REALIZÁVEL A LONGO PRAZO", "S", "01"},
    {"1.02.01.01.01", "Créditos a Longo Prazo", "A", "01"},
    {"1.02.02", "INVESTIMENTOS", "S", "01"},
    {"1.02.02.01.01", "Participações Avaliadas pelo Patrimônio Líquido", "A", "01"},
    {"1.02.03", "IMOBILIZADO", "S", "01"},
    {"1.02.03.01.01", "Bens em Operação", "A", "01"},
    {"1.02.03.02.01", "(-) Depreciação Acumulada", "A", "01"},
    {"1.02.04", "INTANGÍVEL", "S", "01"},
    {"1.02.04.01.01", "Intangível", "A", "01"},
    {"2", "PASSIVO", "S", "02"},
    {"2.01", "PASSIVO CIRCULANTE", "S", "02"},
    {"2.01.01.01.01", "Fornecedores", "A", "02"},
    {"2.01.01.02.01", "Empréstimos e Financiamentos", "A", "02"},
    {"2.01.01.03.01", "Obrigações Trabalhistas", "A", "02"},
    {"2.01.01.04.01", "Obrigações Tributárias", "A", "02"},
    {"2.01.01.09.01", "Outras Obrigações", "A", "02"},
    {"2.02", "PASSIVO NÃO CIRCULANTE", "S", "02"},
    {"2.02.01.01.01", "Empréstimos e Financiamentos a Longo Prazo", "A", "02"},
    {"2.03", "PATRIMÔNIO LÍQUIDO", "S", "03"},
    {"2.03.01.01.01", "Capital Social", "A", "03"},
    {"2.03.02.01.01", "Reservas de Capital", "A", "03"},
    {"2.03.04.01.01", "Reservas de Lucros", "A", "03"},
    {"2.03.05.01.01", "Lucros ou Prejuízos Acumulados", "A", "03"},
    {"3", "RESULTADO LÍQUIDO DO PERÍODO", "S", "04"},
    {"3.01", "RESULTADO ANTES DO IRPJ E DA CSLL - ATIVIDADE GERAL", "S", "04"},
    {"3.01.01.01.01.01", "Receita Bruta de Vendas e Serviços", "A", "04"},
    {"3.01.01.01.01.02", "(-) Deduções da Receita Bruta", "A", "04"},
    {"3.01.01.03.01.01", "Custo das Mercadorias e Serviços Vendidos", "A", "04"},
    {"3.01.01.05.01.01", "Despesas Operacionais", "A", "04"},
    {"3.01.01.07.01.01", "Outras Receitas e Despesas", "A", "04"},
    {"3.02", "PROVISÃO PARA A CSLL E PARA O IRPJ - ATIVIDADE GERAL", "S", "04"},
    {"3.02.01.01.01.01", "(-) Contribuição Social sobre o Lucro Líquido", "A", "04"},
    {"3.02.01.01.01.02", "(-) Imposto de Renda da Pessoa Jurídica", "A", "04"},
    {"3.11", "RESULTADO ANTES DO IRPJ E DA CSLL - ATIVIDADE RURAL", "S", "04"},
    {"3.11.01.01.01.01", "Receitas e Despesas da Atividade Rural", "A", "04"},
    {"3.12", "PROVISÃO PARA A CSLL E PARA O IRPJ - ATIVIDADE RURAL", "S", "04"},
    {"3.12.01.01.01.01", "(-) Contribuição Social sobre o Lucro Líquido - Atividade Rural", "A", "04"},
    {"3.12.01.01.01.02", "(-) Imposto de Renda da Pessoa Jurídica - Atividade Rural", "A", "04"},
};

struct State {
    const char* uf;
    const char* nome;
    int ibge;
};

const State kStates[] = {
    {"AC", "Acre", 12}, {"AL", "Alagoas", 27}, {"AP", "Amapá", 16}, {"AM", "Amazonas", 13},
    {"BA", "Bahia", 29}, {"CE", "Ceará", 23}, {"DF", "Distrito Federal", 53},
    {"ES", "Espírito Santo", 32}, {"GO", "Goiás", 52}, {"MA", "Maranhão", 21},
    {"MT", "Mato Grosso", 51}, {"MS", "Mato Grosso do Sul", 50}, {"MG", "Minas Gerais", 31},
    {"PA", "Pará", 15}, {"PB", "Paraíba", 25}, {"PR", "Paraná", 41}, {"PE", "Pernambuco", 26},
    {"PI", "Piauí", 22}, {"RJ", "Rio de Janeiro", 33}, {"RN", "Rio Grande do Norte", 24},
    {"RS", "Rio Grande do Sul", 43}, {"RO", "Rondônia", 11}, {"RR", "Roraima", 14},
    {"SC", "Santa Catarina", 42}, {"SP", "São Paulo", 35}, {"SE", "Sergipe", 28},
    {"TO", "Tocantins", 17}, {"EX", "Exterior", 99},
};

int levelOf(const QString& code) { return code.count(u'.') + 1; }

QString parentOf(const QString& code)
{
    const int dot = code.lastIndexOf(u'.');
    return dot < 0 ? QString() : code.left(dot);
}

void insertCatalogue(db::Connection& c, const char* table, const char* keyColumn, bool withRole,
                     const CatalogueLine* lines, size_t count)
{
    db::Query q(c);
    q.setSql(withRole ? QStringLiteral("INSERT INTO KORVO_FIS.%1 (%2, CODIGO_LANCAMENTO, DESCRICAO_LANCAMENTO, TIPO, "
                                       "TIPO_LANCAMENTO) VALUES (:ID, :CODIGO, :DESCRICAO, :TIPO, :PAPEL)")
                            .arg(QLatin1String(table), QLatin1String(keyColumn))
                      : QStringLiteral("INSERT INTO KORVO_FIS.%1 (%2, CODIGO_LANCAMENTO, DESCRICAO_LANCAMENTO, TIPO) "
                                       "VALUES (:ID, :CODIGO, :DESCRICAO, :TIPO)")
                            .arg(QLatin1String(table), QLatin1String(keyColumn)));
    for (size_t i = 0; i < count; ++i) {
        q.bind(QStringLiteral("ID"), static_cast<int>(i + 1));
        q.bind(QStringLiteral("CODIGO"), QString::fromUtf8(lines[i].codigo));
        q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(lines[i].descricao));
        q.bind(QStringLiteral("TIPO"), QString::fromUtf8(lines[i].tipo));
        if (withRole) q.bind(QStringLiteral("PAPEL"), QString::fromUtf8(lines[i].papel));
        q.exec();
    }
}

} // namespace

void seedCodeTables(db::Connection& c)
{
    {
        db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.ECF_TABELA_CODIGO (ID_ECF_TABELA_CODIGO, TABELA, CODIGO, "
                                      "DESCRICAO, DESCRICAO_VERSAO_0007) VALUES (:ID, :TABELA, :CODIGO, :DESCRICAO, :D7)"));
        int id = 0;
        for (const CodeList& list : kEcfCodeLists) {
            for (const Code& code : list.codes) {
                q.bind(QStringLiteral("ID"), ++id);
                q.bind(QStringLiteral("TABELA"), QString::fromUtf8(list.tabela));
                q.bind(QStringLiteral("CODIGO"), QString::fromUtf8(code.codigo));
                q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(code.descricao));
                q.bind(QStringLiteral("D7"), code.descricaoVersao0007 ? QVariant(QString::fromUtf8(code.descricaoVersao0007))
                                                                      : QVariant());
                q.exec();
            }
        }
    }
    insertCatalogue(c, "TIPO_LANCAMENTO_LALUR", "ID_TIPO_LANCAMENTO_LALUR", true, kLalurLines, std::size(kLalurLines));
    insertCatalogue(c, "TIPO_LANCAMENTO_LACS", "ID_TIPO_LANCAMENTO_LACS", true, kLacsLines, std::size(kLacsLines));
    insertCatalogue(c, "TIPO_LANCAMENTO_L210", "ID_TIPO_LANCAMENTO_L210", false, kL210Lines, std::size(kL210Lines));
    {
        db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_LALUR_TABELA_RFB (ID_APURACAO_LALUR_TABELA_RFB, "
                                      "CODIGO_TABELA_RFB, DESCRICAO, TRIBUTO, DATA_INICIO_VIGENCIA) "
                                      "VALUES (:ID, :CODIGO, :DESCRICAO, :TRIBUTO, :INICIO)"));
        int id = 0;
        for (const PartBCode& p : kPartBCodes) {
            q.bind(QStringLiteral("ID"), ++id);
            q.bind(QStringLiteral("CODIGO"), QString::fromUtf8(p.codigo));
            q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(p.descricao));
            q.bind(QStringLiteral("TRIBUTO"), QString::fromUtf8(p.tributo));
            q.bind(QStringLiteral("INICIO"), QDate(2014, 1, 1));
            q.exec();
        }
    }
    {
        db::Query q(c, QStringLiteral("INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, "
                                      "CODIGO, DESCRICAO, TIPO, NIVEL, CODIGO_SUPERIOR, NATUREZA, "
                                      "COD_INSTITUICAO_RESPONSAVEL, DATA_INICIO_VALIDADE) "
                                      "VALUES (:ID, :CODIGO, :DESCRICAO, :TIPO, :NIVEL, :SUPERIOR, :NATUREZA, '10', :INICIO)"));
        int id = 0;
        for (const ReferentialLine& r : kReferentialLines) {
            const QString code = QString::fromUtf8(r.codigo);
            q.bind(QStringLiteral("ID"), ++id);
            q.bind(QStringLiteral("CODIGO"), code);
            q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(r.descricao));
            q.bind(QStringLiteral("TIPO"), QString::fromUtf8(r.tipo));
            q.bind(QStringLiteral("NIVEL"), levelOf(code));
            const QString parent = parentOf(code);
            q.bind(QStringLiteral("SUPERIOR"), parent.isEmpty() ? QVariant() : QVariant(parent));
            q.bind(QStringLiteral("NATUREZA"), QString::fromUtf8(r.natureza));
            q.bind(QStringLiteral("INICIO"), QDate(2014, 1, 1));
            q.exec();
        }
    }
    c.execute(QStringLiteral("INSERT INTO KORVO_FIS.PAIS (ID_PAIS, NOME, CODIGO_BACEN) VALUES (1, 'Brasil', 1058)"));
    {
        db::Query q(c, QStringLiteral("INSERT INTO KORVO_MAT.ESTADO (UF, NOME, CODIGO_IBGE, ID_PAIS) "
                                      "VALUES (:UF, :NOME, :IBGE, :PAIS)"));
        for (const State& s : kStates) {
            q.bind(QStringLiteral("UF"), QString::fromUtf8(s.uf));
            q.bind(QStringLiteral("NOME"), QString::fromUtf8(s.nome));
            q.bind(QStringLiteral("IBGE"), s.ibge);
            q.bind(QStringLiteral("PAIS"), qstrcmp(s.uf, "EX") == 0 ? QVariant() : QVariant(1));
            q.exec();
        }
    }
    c.execute(QStringLiteral("INSERT INTO KORVO.CONFIG_KORVO (ID_CONFIG_KORVO, MASCARA_CPF, MASCARA_CNPJ, MASCARA_CEP) "
                             "VALUES (1, '999.999.999-99;0;_', '99.999.999/9999-99;0;_', '99999-999;0;_')"));
}

} // namespace hostdb
