// The ECF of small closings whose lines were worked out by hand, on SQLite and
// PostgreSQL.
#include "faultsweep.h"
#include "fixture.h"
#include "testdb.h"

#include "db/query.h"
#include "ecf/engine.h"
#include "hostdb/routines.h"
#include "sped/writer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using ecftest::d;
using ecftest::Fixture;

namespace {

class EcfEngine : public testdb::EngineTest {};

// Lines from the first line of `from` up to the line before the next `until` (or the end).
QStringList slice(const QStringList& lines, const QString& from, const QString& until)
{
    QStringList out;
    bool inside = false;
    for (const QString& l : lines) {
        if (l == from) inside = true;
        else if (inside && l.startsWith(until)) break;
        if (inside) out << l;
    }
    return out;
}

QStringList registers(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) out << l.mid(1, 4);
    return out;
}

// The closing screen as the worker sees it: records what it was asked.
struct ScreenLog : ecf::ClosingScreen {
    QStringList calls;
    void mostraMensagem(bool ativa, const QString& tipo) override
    {
        calls << QStringLiteral("mostraMensagem(%1,%2)").arg(ativa).arg(tipo);
    }
    void GravaArquivoECF() override { calls << QStringLiteral("GravaArquivoECF"); }
    void informacao(const QString& titulo, const QString& texto) override
    {
        calls << QStringLiteral("informacao(%1,%2)").arg(titulo, texto);
    }
    void mostraValidacao(const sped::validate::Report& report) override
    {
        calls << QStringLiteral("mostraValidacao");
        summary = report.generatedSummary();
    }
    QString summary;
};

} // namespace

TEST_P(EcfEngine, PeriodLinesAndTheirCharactersInOpeningRegister)
{
    Fixture f(connection());
    // Annual from 1 April to 31 December: months A04 to A12 in K030, the year in L030,
    // the year and all twelve months in M030.
    f.closingPeriod(d(1, 4), d(31, 12), "A");
    f.generate();
    EXPECT_EQ(f.lines({"0010"}), QStringList{"|0010||N|1|A|01|0RRR|000EEEEEEEEE|L|||||"});
    EXPECT_EQ(f.lines({"K030"}),
              (QStringList{"|K030|01042022|30042022|A04|", "|K030|01042022|31052022|A05|", "|K030|01042022|30062022|A06|",
                           "|K030|01042022|31072022|A07|", "|K030|01042022|31082022|A08|", "|K030|01042022|30092022|A09|",
                           "|K030|01042022|31102022|A10|", "|K030|01042022|30112022|A11|", "|K030|01042022|31122022|A12|"}));
    EXPECT_EQ(f.lines({"L030"}), QStringList{"|L030|01042022|31122022|A00|"});
    const QStringList m030 = f.lines({"M030"});
    ASSERT_EQ(m030.size(), 13);
    EXPECT_EQ(m030[0], "|M030|01042022|31122022|A00|");
    EXPECT_EQ(m030[1], "|M030|01012022|31012022|A01|");
    EXPECT_EQ(m030[12], "|M030|01012022|31122022|A12|");

    // Quarterly from 1 April to 30 September: T02 and T03 in K030 and L030, all four
    // quarters in M030; no monthly estimate, so the month field is empty.
    f.closingPeriod(d(1, 4), d(30, 9), "T");
    f.generate();
    EXPECT_EQ(f.lines({"0010"}), QStringList{"|0010||N|1|T|01|0RR0||L|||||"});
    EXPECT_EQ(f.lines({"K030"}), (QStringList{"|K030|01042022|30062022|T02|", "|K030|01072022|30092022|T03|"}));
    EXPECT_EQ(f.lines({"L030"}), (QStringList{"|L030|01042022|30062022|T02|", "|L030|01072022|30092022|T03|"}));
    EXPECT_EQ(f.lines({"M030"}), (QStringList{"|M030|01012022|31032022|T01|", "|M030|01042022|30062022|T02|",
                                              "|M030|01072022|30092022|T03|", "|M030|01102022|30092022|T04|"}));
}

TEST_P(EcfEngine, BalancesOfHeadOfficeAndTwoBranches)
{
    Fixture f(connection());
    f.company(2, "FILIAL NORTE");
    f.company(3, "FILIAL SUL");
    f.company(4, "FILIAL FECHADA");
    f.company(5, "OUTRA EMPRESA");
    f.branch(1, 1, 2, 1, 0);
    f.branch(2, 1, 3, 1, 0);
    f.branch(3, 1, 4, 0, 0);  // inactive: its figures do not count
    f.branch(4, 5, 4, 1, 0);  // another company's branch
    f.account("1", "ATIVO", 1);
    f.account("1.1", "CIRCULANTE", 1);
    const qint64 caixa = f.account("1.1.01", "CAIXA", 1);
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "1000", "0");
    f.saldo(caixa, d(31, 12, 2021), 1, "0", "300");
    f.saldo(caixa, d(31, 12, 2021), 3, "5000", "0");
    f.saldo(caixa, d(31, 12, 2021), 4, "7000", "0");
    f.saldo(caixa, d(10, 1), std::nullopt, "200", "50");
    f.saldo(caixa, d(15, 1), 2, "100", "0");
    f.saldo(caixa, d(20, 1), 3, "999", "0");
    f.saldo(caixa, d(5, 2), 1, "0", "400");
    f.generate();

    // Opening 1000 (head office) - 300 (branch 1) = 700; January adds 300 and takes 50.
    const QStringList lines = f.lines();
    EXPECT_EQ(slice(lines, "|K030|01012022|31012022|A01|", "|K030"),
              (QStringList{"|K030|01012022|31012022|A01|", "|K155|1.1.01||700|D|300|50|950|D|"}));
    EXPECT_EQ(slice(lines, "|K030|01012022|28022022|A02|", "|K030"),
              (QStringList{"|K030|01012022|28022022|A02|", "|K155|1.1.01||700|D|300|450|550|D|"}));

    // The host's own balance routine, branch by branch, agrees with the set-wise opening.
    hostdb::LocalRoutines routines(connection());
    db::Decimal opening = routines.SALDO_ANTERIOR(caixa, d(1, 1), 1);
    for (qint64 branch : {1, 2}) opening += routines.SALDO_ANTERIOR(caixa, d(1, 1), branch + 1);
    EXPECT_EQ(opening.toString(), "700");

    // The branch list stays in scratch list 3: the two active branches and the head office.
    db::Query list(connection(), QStringLiteral("SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3 ORDER BY NUMERO"));
    list.open();
    QList<qint64> ids;
    while (list.next()) ids << list.integer(0);
    EXPECT_EQ(ids, (QList<qint64>{0, 1, 2}));
}

TEST_P(EcfEngine, AccountsByPrefixAndOpeningBalanceWithoutMovement)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    f.account("1", "ATIVO", 1);
    f.account("1.1", "CIRCULANTE", 1);
    const qint64 a111 = f.account("1.1.1", "CAIXA", 1);
    const qint64 a1110 = f.account("1.1.10", "BANCOS", 1);
    f.map(a111, f.referential("1.01.01.01.01", "CAIXA GERAL"));
    f.map(a1110, f.referential("1.01.01.02.01", "BANCOS CONTA MOVIMENTO"));
    f.saldo(a111, d(31, 12, 2021), std::nullopt, "500", "0");
    f.saldo(a111, d(5, 1), std::nullopt, "100", "0");
    f.saldo(a1110, d(31, 12, 2021), std::nullopt, "40", "0");  // opening only
    f.generate();

    // 1.1.1 takes in 1.1.10 (its classification begins with "1.1.1"); its K156 has its own
    // figures. 1.1.10 has an opening balance but no daily total in the period: its K156
    // carries the balance all the same (every K155 line has its mapping).
    EXPECT_EQ(slice(f.lines(), "|K030|01012022|31032022|T01|", "|K030"),
              (QStringList{"|K030|01012022|31032022|T01|", "|K155|1.1.1||540|D|100|0|640|D|",
                           "|K156|1.01.01.01.01|500|D|100|0|600|D|", "|K155|1.1.10||40|D|0|0|40|D|",
                           "|K156|1.01.01.02.01|40|D|0|0|40|D|"}));
    // Later quarters open with January's movement and have no movement of their own.
    EXPECT_EQ(slice(f.lines(), "|K030|01042022|30062022|T02|", "|K030"),
              (QStringList{"|K030|01042022|30062022|T02|", "|K155|1.1.1||640|D|0|0|640|D|",
                           "|K156|1.01.01.01.01|600|D|0|0|600|D|", "|K155|1.1.10||40|D|0|0|40|D|",
                           "|K156|1.01.01.02.01|40|D|0|0|40|D|"}));
    // The older layouts leave the mapping of a balance without movement out.
    f.useLayout("0008");
    f.generate();
    EXPECT_EQ(slice(f.lines(), "|K030|01042022|30062022|T02|", "|K030"),
              (QStringList{"|K030|01042022|30062022|T02|", "|K155|1.1.1||640|D|0|0|640|D|",
                           "|K155|1.1.10||40|D|0|0|40|D|"}));
    EXPECT_EQ(f.lines({"J001", "J050", "J051"}),
              (QStringList{"|J001|0|", "|J050|01012022|01|S|1|1||ATIVO|", "|J050|01012022|01|S|2|1.1|1|CIRCULANTE|",
                           "|J050|01012022|01|A|3|1.1.1|1.1|CAIXA|", "|J051||1.01.01.01.01|",
                           "|J050|01012022|01|A|3|1.1.10|1.1|BANCOS|", "|J051||1.01.01.02.01|"}));
}

TEST_P(EcfEngine, ResultAccountsWithAndWithoutYearEndClosingInThePeriod)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    const qint64 caixa = f.account("1", "CAIXA", 1);
    const qint64 pl = f.account("2", "PATRIMONIO", 3);
    f.account("3", "RESULTADO", 4);
    const qint64 receita = f.account("3.1", "RECEITA", 4);
    const qint64 custo = f.account("3.2", "CUSTO", 4);
    f.map(receita, f.referential("3.01.01.01.01.01", "RECEITA BRUTA"));
    f.map(custo, f.referential("3.02.01.01.01.01", "CUSTO DOS PRODUTOS"));
    f.entry(d(10, 2), 1, {{receita, "C", "1000"}, {caixa, "D", "1000"}});
    f.entry(d(11, 2), 1, {{custo, "D", "300"}, {caixa, "C", "300"}});
    f.entry(d(10, 11), 1, {{receita, "C", "500"}, {caixa, "D", "500"}});
    // A closing of a fiscal year ending in March was cancelled.
    f.yearEndClosing(d(31, 3), d(1, 4, 2021), d(31, 3), d(5, 4));
    f.entry(d(31, 3), 9, {{custo, "C", "300"}, {pl, "D", "300"}});
    // The closing of the year, registered in T04.
    f.yearEndClosing(d(31, 12), d(1, 1), d(31, 12));
    f.entry(d(31, 12), 9, {{receita, "D", "1500"}, {pl, "C", "1500"}});
    f.generate();

    // Every K355 line has its referential mapping, in a period with a year-end closing or
    // without (the result before the closing).
    EXPECT_EQ(f.lines({"K030", "K355", "K356"}),
              (QStringList{"|K030|01012022|31032022|T01|", "|K355|3.1||1000|C|", "|K356|3.01.01.01.01.01|1000|C|",
                           "|K355|3.2||300|D|", "|K356|3.02.01.01.01.01|300|D|",
                           "|K030|01042022|30062022|T02|", "|K030|01072022|30092022|T03|",
                           "|K030|01102022|31122022|T04|", "|K355|3.1||500|C|",
                           "|K356|3.01.01.01.01.01|500|C|"}));
    // The older layouts map only the accounts of the period's year-end closing (the one
    // of March was cancelled).
    f.useLayout("0008");
    f.generate();
    EXPECT_EQ(f.lines({"K030", "K355", "K356"}),
              (QStringList{"|K030|01012022|31032022|T01|", "|K355|3.1||1000|C|", "|K355|3.2||300|D|",
                           "|K030|01042022|30062022|T02|", "|K030|01072022|30092022|T03|",
                           "|K030|01102022|31122022|T04|", "|K355|3.1||500|C|",
                           "|K356|3.01.01.01.01.01|500|C|"}));
}

TEST_P(EcfEngine, BalanceSheetInReferentialAccountsGroupsByCode)
{
    Fixture f(connection());
    f.account("1", "ATIVO", 1);
    const qint64 circulante = f.account("1.1", "CIRCULANTE", 1);
    const qint64 caixa = f.account("1.1.01", "CAIXA", 1);
    const qint64 fundo = f.account("1.1.02", "FUNDO FIXO", 1);
    f.account("2", "PASSIVO", 2);
    const qint64 fornecedores = f.account("2.1", "FORNECEDORES", 2);
    const qint64 caixaGeral = f.referential("1.01.01.01.01", "CAIXA GERAL");
    f.map(caixa, caixaGeral);
    f.map(fundo, caixaGeral);
    f.map(caixa, f.referential("1.01.09", "MAPEAMENTO ANTIGO"), QStringLiteral("2021"));  // replaced: not read
    f.map(fornecedores, f.referential("2.01.01.01.01", "FORNECEDORES NACIONAIS"));
    f.map(circulante, f.referential("1.01", "ATIVO CIRCULANTE", "S"));  // synthetic: no line
    // A result account: its referential code belongs to the income statement, not to L100.
    const qint64 vendas = f.account("4", "VENDAS", 4);
    f.map(vendas, f.referential("3.01.01.01.01.01", "RECEITA DE VENDAS"));
    f.saldo(vendas, d(1, 4), std::nullopt, "0", "70");
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "100", "0");
    f.saldo(caixa, d(1, 3), std::nullopt, "50", "0");
    f.saldo(fundo, d(1, 5), std::nullopt, "0", "20");
    f.saldo(fornecedores, d(31, 12, 2021), std::nullopt, "0", "80");
    f.saldo(fornecedores, d(1, 6), std::nullopt, "0", "30");
    f.generate();

    EXPECT_EQ(f.lines({"L001", "L030", "L100", "L200", "L990"}),
              (QStringList{"|L001|0|", "|L030|01012022|31122022|A00|",
                           "|L100|1.01.01.01.01|CAIXA GERAL|A|5|||100|D|50|20|130|D|",
                           "|L100|2.01.01.01.01|FORNECEDORES NACIONAIS|A|5|||80|C|0|30|110|C|", "|L200|1|",
                           "|L990|6|"}));
}

TEST_P(EcfEngine, CostLinesOnlyUnderTheLastMonthWithBalanceSheetEstimates)
{
    Fixture f(connection());
    f.closing("ECF_MES_BAL_RED", "B");
    f.l210(f.l210Line("31", "Custo dos produtos"), d(1, 1), d(31, 12), "100");
    f.l210(f.l210Line("2", "Estoque inicial"), d(1, 1), d(31, 12), "500");
    f.l210(f.l210Line("10", "Fretes"), d(1, 1), d(31, 12), "0");           // zero: left out
    f.l210(f.l210Line("3", "Compras"), d(1, 1), d(31, 12), "200.5");
    f.l210(f.l210Line("4", "Outro periodo"), d(1, 1), d(31, 3), "70");      // another period
    f.generate();

    QStringList expected{"L001", "L030", "L200"};
    for (int m = 1; m <= 12; ++m) expected << "L030" << "L200";
    expected << "L210" << "L210" << "L210" << "L990";
    const QStringList block = f.lines({"L001", "L030", "L100", "L200", "L210", "L300", "L990"});
    EXPECT_EQ(registers(block), expected);
    EXPECT_EQ(f.lines({"L210"}), (QStringList{"|L210|2|Estoque inicial|500|", "|L210|3|Compras|200,5|",
                                              "|L210|31|Custo dos produtos|100|"}));
    EXPECT_EQ(block[block.size() - 6], "|L030|01012022|31122022|A12|");

    // With the monthly estimate on gross revenue there is only A00, and no L210.
    f.closing("ECF_MES_BAL_RED", "E");
    f.generate();
    EXPECT_TRUE(f.lines({"L210"}).isEmpty());
}

TEST_P(EcfEngine, IncomeStatementLeavesOutCodesThatSumToZero)
{
    Fixture f(connection());
    const qint64 caixa = f.account("1", "CAIXA", 1);
    const qint64 pl = f.account("2", "PATRIMONIO", 3);
    f.account("3", "RESULTADO", 4);
    const qint64 receita = f.account("3.1", "RECEITA", 4);
    const qint64 custo = f.account("3.2", "CUSTO", 4);
    const qint64 outras = f.account("3.3", "OUTRAS", 4);
    f.map(receita, f.referential("3.01.01.01.01.01", "RECEITA BRUTA"));
    f.map(custo, f.referential("3.02.01.01.01.01", "CUSTO DOS PRODUTOS"));
    f.map(outras, f.referential("3.03.01.01.01.01", "OUTRAS RECEITAS"));
    f.entry(d(10, 2), 1, {{receita, "C", "1000"}, {caixa, "D", "1000"}});
    f.entry(d(11, 2), 1, {{custo, "D", "400"}, {caixa, "C", "400"}});
    f.entry(d(12, 2), 1, {{outras, "D", "250"}, {caixa, "C", "250"}});
    f.entry(d(13, 2), 1, {{outras, "C", "250"}, {caixa, "D", "250"}});
    f.entry(d(31, 12), 9, {{receita, "D", "1000"}, {custo, "C", "400"}, {pl, "C", "600"}});
    f.generate();

    EXPECT_EQ(f.lines({"L300"}), (QStringList{"|L300|3.01.01.01.01.01|RECEITA BRUTA|A|6|04||1000|C|",
                                              "|L300|3.02.01.01.01.01|CUSTO DOS PRODUTOS|A|6|04||400|D|"}));

    // With monthly balance sheets every month has the income statement of the year so far,
    // though only December holds the year-end closing; January has no result yet.
    f.closing("ECF_MES_BAL_RED", "B");
    f.generate();
    const QStringList block = f.lines({"L030", "L300"});
    EXPECT_EQ(slice(block, "|L030|01012022|31012022|A01|", "|L030"), QStringList{"|L030|01012022|31012022|A01|"});
    const QStringList february{"|L030|01012022|28022022|A02|", "|L300|3.01.01.01.01.01|RECEITA BRUTA|A|6|04||1000|C|",
                               "|L300|3.02.01.01.01.01|CUSTO DOS PRODUTOS|A|6|04||400|D|"};
    EXPECT_EQ(slice(block, "|L030|01012022|28022022|A02|", "|L030"), february);
    EXPECT_EQ(slice(block, "|L030|01012022|31122022|A12|", "|L030").mid(1), february.mid(1));
    // The older layouts list the income statement only under the periods holding the
    // year-end closing (A00 and A12).
    f.useLayout("0008");
    f.generate();
    EXPECT_EQ(f.lines({"L300"}).size(), 4);
    EXPECT_TRUE(slice(f.lines({"L030", "L300"}), "|L030|01012022|28022022|A02|", "|L030").mid(1).isEmpty());
}

TEST_P(EcfEngine, TaxBookEntriesInCodeOrderWithTheirLinks)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    const qint64 caixa = f.account("1", "CAIXA", 1);
    f.account("3", "DESPESAS", 4);
    const qint64 multas = f.account("3.1", "MULTAS", 4);
    const qint64 brindes = f.account("3.2", "BRINDES", 4);
    const qint64 l1 = f.entry(d(10, 2), 1, {{multas, "D", "30"}, {caixa, "C", "30"}});
    const qint64 l2 = f.entry(d(11, 2), 1, {{multas, "D", "5"}, {caixa, "C", "5"}});
    const qint64 l3 = f.entry(d(12, 2), 1, {{brindes, "D", "20"}, {caixa, "C", "20"}});
    const qint64 pbIrpj = f.partBAccount("PB-IRPJ", "I");
    const qint64 pbCsll = f.partBAccount("PB-CSLL", "C");
    f.partBAccount("PB-SEM-CODIGO", "I", false);  // no official code: no M010

    for (bool lacs : {false, true}) {
        const qint64 pb = lacs ? pbCsll : pbIrpj;
        // Entered in the order 10, A1, 5, 2; written 2, 5, 10, A1.
        const qint64 e10 = f.bookEntry(lacs, f.bookLine(lacs, "10", "Adicao dez"), d(1, 1), d(31, 3), "50");
        const qint64 eA1 = f.bookEntry(lacs, f.bookLine(lacs, "A1", "Adicao A1"), d(1, 1), d(31, 3), "30");
        f.bookEntry(lacs, f.bookLine(lacs, "5", "Titulo", "R"), d(1, 1), d(31, 3), nullptr);
        const qint64 e2 = f.bookEntry(lacs, f.bookLine(lacs, "2", "Lucro liquido", "L"), d(1, 1), d(31, 3), "1000",
                                      QStringLiteral("Lucro do trimestre"));
        f.partBLink(lacs, e2, pb, "1000", "D");                  // part B only: 1
        const qint64 c1 = f.accountLink(lacs, e10, multas, "30", "D");  // accounts only: 2
        f.entryLink(lacs, c1, l1);
        f.entryLink(lacs, c1, l2);
        const qint64 c2 = f.accountLink(lacs, e10, brindes, "20", "D");
        f.entryLink(lacs, c2, l3);
        f.partBLink(lacs, eA1, pb, "30", "C");                   // both: 3
        f.entryLink(lacs, f.accountLink(lacs, eA1, multas, "30", "D"), l1);
    }
    const QByteArray file = f.generate();

    const QString n1 = QString::number(l1), n2 = QString::number(l2), n3 = QString::number(l3);
    const QStringList expected{
        "|M001|0|",
        "|M010|PB-IRPJ|Conta PB-IRPJ|15032020|123456|31122026|I|1500|D||",
        "|M010|PB-CSLL|Conta PB-CSLL|15032020|123456|31122026|C|1500|D||",
        "|M030|01012022|31032022|T01|",
        "|M300|2|Lucro liquido|L|1|1000|Lucro do trimestre|",
        "|M305|PB-IRPJ|1000|D|",
        "|M300|5|Titulo|R|4|||",
        "|M300|10|Adicao dez|A|2|50||",
        "|M310|3.1||30|D|",
        "|M312|" + n1 + "|",
        "|M312|" + n2 + "|",
        "|M310|3.2||20|D|",
        "|M312|" + n3 + "|",
        "|M300|A1|Adicao A1|A|3|30||",
        "|M305|PB-IRPJ|30|C|",
        "|M310|3.1||30|D|",
        "|M312|" + n1 + "|",
        "|M350|2|Lucro liquido|L|1|1000|Lucro do trimestre|",
        "|M355|PB-CSLL|1000|D|",
        "|M350|5|Titulo|R|4|||",
        "|M350|10|Adicao dez|A|2|50||",
        "|M360|3.1||30|D|",
        "|M362|" + n1 + "|",
        "|M362|" + n2 + "|",
        "|M360|3.2||20|D|",
        "|M362|" + n3 + "|",
        "|M350|A1|Adicao A1|A|3|30||",
        "|M355|PB-CSLL|30|C|",
        "|M360|3.1||30|D|",
        "|M362|" + n1 + "|",
        "|M030|01042022|30062022|T02|",
        "|M030|01072022|30092022|T03|",
        "|M030|01102022|31122022|T04|",
        "|M990|34|",
    };
    QStringList block;
    for (const QString& l : f.lines())
        if (l.startsWith(QLatin1String("|M"))) block << l;
    EXPECT_EQ(block, expected);
    // Block M counts in the file's totals and in 9900 like any other block.
    EXPECT_TRUE(f.lines({"9900"}).contains("|9900|M312|4|||"));
    EXPECT_EQ(ecftest::structureProblems(file, *ecf::layoutVersion(u"0009")), QStringList());
    // The structure check itself notices a wrong block count and a missing 9900 line.
    QByteArray broken = file;
    broken.replace("|M990|34|", "|M990|33|").replace("|9900|M362|4|||\r\n", "");
    const QString problems = ecftest::structureProblems(broken, *ecf::layoutVersion(u"0009")).join(u'\n');
    EXPECT_TRUE(problems.contains(QStringLiteral("M990 diz 33, o bloco tem 34 linhas"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("9900 de M362 diz -1, o arquivo tem 4"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("9999 diz"))) << problems.toStdString();
}

TEST_P(EcfEngine, SignersAndOptionalOpeningRegisters)
{
    Fixture f(connection());
    for (const char* prefix : {"ECF_CONTADOR_", "ECF_PROCURADOR_"}) {
        auto col = [&](const char* s) { return QByteArray(prefix) + s; };
        f.closing(col("NOME").constData(), "MARIA DA SILVA");
        f.closing(col("CNPJ_CPF").constData(), "12345678901");
        f.closing(col("COD_QUALIF").constData(), 900);
        f.closing(col("CRC").constData(), "1SP123456");
        f.closing(col("EMAIL").constData(), "maria@contab.com.br");
        f.closing(col("FONE").constData(), "1133334444");
    }
    f.generate();
    // The same signer twice is one line.
    EXPECT_EQ(f.lines({"0930"}), QStringList{"|0930|MARIA DA SILVA|12345678901|900|1SP123456|maria@contab.com.br|1133334444|"});
    EXPECT_TRUE(f.lines({"0021", "0035"}).isEmpty());

    f.closing("ECF_PROCURADOR_NOME", "JOSE DIRETOR");
    f.closing("ECF_PROCURADOR_COD_QUALIF", 5);
    f.closing("ECF_PROCURADOR_CRC", QVariant());
    f.closing("ECF_ECD_COD_SCP", "12345678000199");
    f.closing("ECF_IND_PJ_HAB", "S");
    f.closing("IND_REPES", "S");
    f.generate();
    EXPECT_EQ(f.lines({"0930"}), (QStringList{"|0930|MARIA DA SILVA|12345678901|900|1SP123456|maria@contab.com.br|1133334444|",
                                              "|0930|JOSE DIRETOR|12345678901|005||maria@contab.com.br|1133334444|"}));
    EXPECT_EQ(f.lines({"0035"}), QStringList{"|0035|12345678000199||"});
    EXPECT_EQ(f.lines({"0021"}), QStringList{"|0021|S|||N||N|N|N||N|N|N||N|N||"});
    EXPECT_EQ(f.lines({"0000", "0030"}),
              (QStringList{"|0000|LECF|0009|12345678000195|EMPRESA TESTE LTDA|0|0|||01012022|31122022|N||0|12345678000199|",
                           "|0030|2062|4711-3/|AVENIDA PAULISTA|1000A||BELA VISTA|SP|3550308|01310100||fiscal@teste.com.br|"}));
    EXPECT_TRUE(f.lines({"9900"}).contains("|9900|0035|1|||"));
}

TEST_P(EcfEngine, JustificationLinesOnlyWithAJustification)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    const qint64 caixa = f.account("1", "CAIXA", 1);
    const qint64 receita = f.account("3", "RECEITA", 4);
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "10", "0");
    f.entry(d(10, 5), 1, {{receita, "C", "70"}, {caixa, "D", "70"}});
    f.generate();
    EXPECT_TRUE(f.lines({"K915", "K935"}).isEmpty());

    f.closing("ECF_JUSTITICATIVA_DIFERENCA", "Diferença de arredondamento");
    f.generate();
    const QStringList k = f.lines({"K030", "K155", "K355", "K915", "K935"});
    EXPECT_EQ(registers(k), (QStringList{"K030", "K155", "K030", "K155", "K355", "K030", "K155", "K030", "K155",
                                          "K915", "K915", "K915", "K915", "K935"}));
    EXPECT_EQ(f.lines({"K915"}).first(),
              "|K915|T01|1||REGRA_COMPATIBILIDADE_K155_E155|||||||10|D|0|0|10|D|Diferença de arredondamento|");
    EXPECT_EQ(f.lines({"K935"}),
              QStringList{"|K935|T02|3||REGRA_COMPATIBILIDADE_K355_E355|||70|C|Diferença de arredondamento|"});
}

TEST_P(EcfEngine, BlockOpeningSaysDataExactlyWhenTheBlockHoldsMoreThanItsOpeningAndClosing)
{
    Fixture f(connection());
    const qint64 caixa = f.account("1", "CAIXA", 1);
    f.map(caixa, f.referential("1.01.01.01.01", "CAIXA GERAL"));
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "100", "0");
    const auto openings = [&] { return f.lines({"J001", "K001", "L001", "M001"}); };

    // Presumed profit per quarter: referential balances exist for the year, but block L
    // holds no period line; block M holds the four quarters without any book entry.
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    f.closing("ECF_FORMA_TRIB_PER", "P");
    const QByteArray presumed = f.generate();
    EXPECT_EQ(f.lines({"L001", "L030", "L100", "L200", "L210", "L300", "L990"}), (QStringList{"|L001|1|", "|L990|2|"}));
    EXPECT_EQ(openings(), (QStringList{"|J001|0|", "|K001|0|", "|L001|1|", "|M001|0|"}));
    EXPECT_EQ(f.lines({"M030"}).size(), 4);
    EXPECT_TRUE(ecftest::structureProblems(presumed, *ecf::layoutVersion(u"0009")).isEmpty());

    // Annual, without a single referential balance: block L still holds its period.
    f.closingPeriod(d(1, 1), d(31, 12), "A");
    f.closing("ECF_FORMA_TRIB_PER", "R");
    f.closing("ECF_MES_BAL_RED", "E");
    db::Query(connection(), QStringLiteral("DELETE FROM KORVO_FIS.SALDO_CONTA")).exec();
    f.generate();
    EXPECT_TRUE(f.lines({"L100"}).isEmpty());
    EXPECT_EQ(f.lines({"L001"}), QStringList{"|L001|0|"});

    // Outside the bookkeeping condition (presumed profit, cash book): blocks J, K and M
    // hold nothing but their opening and closing.
    f.closing("ECF_FORMA_TRIBUTACAO", 5);
    f.closing("ECF_TIP_ESC_PRE", "L");
    f.generate();
    EXPECT_EQ(openings(), (QStringList{"|J001|1|", "|K001|1|", "|L001|0|", "|M001|1|"}));
    EXPECT_EQ(f.lines({"J990", "K990", "M990"}), (QStringList{"|J990|2|", "|K990|2|", "|M990|2|"}));
}

TEST_P(EcfEngine, CompanyWithoutPostalCodeOrCityStopsBeforeWriting)
{
    Fixture f(connection());
    const QString path = testdb::tempDir() + QStringLiteral("/ECF.txt");
    auto expectRefused = [&](const char* what) {
        ecf::ExportacaoECF worker(connection(), *ecf::layoutVersion(u"0009"));
        try {
            worker.GerarArquivoECF(path, 1, 1);
            ADD_FAILURE() << "generated without " << what;
        } catch (const korvo::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("CEP"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path)) << what;
    };
    connection().execute(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET CEP = NULL WHERE CODIGO_EMPRESA = 1"));
    expectRefused("postal code");
    if (engine() == db::Engine::SQLite) {
        // Only SQLite lets a company name a postal code that is not on file (the schema
        // files hold no references across each other there).
        connection().execute(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET CEP = '99999-999' WHERE CODIGO_EMPRESA = 1"));
        expectRefused("known postal code");
    }
}

TEST_P(EcfEngine, ValueTheFileCannotCarryStopsTheRunAndKeepsTheLastGoodFile)
{
    Fixture f(connection());
    f.account("1", "ATIVO", 1);
    const qint64 caixa = f.account("1.1", "CAIXA", 1);
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "10", "0");
    ScreenLog screen;
    const QByteArray good = f.generate(&screen);
    // The file is stored with the closing before the user is told it was generated.
    EXPECT_EQ(screen.calls, (QStringList{"mostraMensagem(0,)", "GravaArquivoECF",
                                         "informacao(Apuração Contábil,O arquivo do SPED ECF foi gerado com sucesso!)",
                                         "mostraValidacao"}));
    EXPECT_TRUE(screen.summary.startsWith(u"Arquivo gerado: ")) << qPrintable(screen.summary);

    struct Case { const char* sql; const char* reg; const char* field; const char* record; };
    const Case cases[] = {
        {"UPDATE KORVO_FIS.CONTA_CONTABIL SET DESCRICAO = 'CAIXA | BANCOS' WHERE CLASSIFICACAO = '1.1'", "J050", "CTA",
         "conta 1.1"},
        {"UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_JUSTITICATIVA_DIFERENCA = 'primeira linha' || CHR(10) || 'segunda'",
         "K915", "JUSTIFICATIVA", "período A01, conta 1.1"},
        {"UPDATE KORVO_FIS.EMPRESA SET RAZAO_SOCIAL = 'EMPRESA ' || CHR(8381) || ' LTDA'", "0000", "NOME",
         "apuração contábil 1"},
    };
    for (const Case& c : cases) {
        db::Transaction t(connection());
        QString sql = QString::fromLatin1(c.sql);
        if (engine() == db::Engine::SQLite) sql.replace(QLatin1String("CHR("), QLatin1String("CHAR("));
        connection().execute(sql);
        ScreenLog failed;
        try {
            f.generate(&failed);
            ADD_FAILURE() << "accepted " << c.sql;
        } catch (const sped::ValueError& e) {
            EXPECT_EQ(e.reg(), c.reg);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(e.record(), QString::fromUtf8(c.record));
        }
        // Nothing reached the screen, so the closing keeps its stored file; the file on
        // disk is still the last complete one.
        EXPECT_TRUE(failed.calls.isEmpty()) << failed.calls.join(u';').toStdString();
        QFile file(f.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), good) << c.sql;
    }
}

// A run over a previous book whose statements or row reads fail in turn: the previous
// book stays under the final name, no unfinished file looks like a book, no transaction
// is left open, and the branch list the run fills (scratch list 3, which stays filled
// after a run) is whole: the list the run found or the one a good run leaves (a run
// that fails after filling it leaves the new one), never a half-built one.
TEST_P(EcfEngine, RunOverAPreviousBookIsAllOrNothingWhateverStepFails)
{
    Fixture f(connection());
    f.closingPeriod(d(1, 1), d(31, 12), "T");
    f.branch(7, 1, 1, 1, 0);
    const qint64 caixa = f.account("1", "CAIXA", 1);
    f.account("3", "DESPESAS", 4);
    const qint64 multas = f.account("3.1", "MULTAS", 4);
    f.saldo(caixa, d(31, 12, 2021), std::nullopt, "100", "0");
    const qint64 lancamento = f.entry(d(10, 2), 1, {{multas, "D", "30"}, {caixa, "C", "30"}});
    f.saldo(multas, d(10, 2), std::nullopt, "30", "0");
    f.saldo(caixa, d(10, 2), std::nullopt, "0", "30");
    const qint64 linha = f.bookEntry(false, f.bookLine(false, "10", "Adicao dez"), d(1, 1), d(31, 3), "30");
    f.entryLink(false, f.accountLink(false, linha, multas, "30", "D"), lancamento);
    const QByteArray book = f.generate();
    ASSERT_FALSE(book.isEmpty());

    const QString dir = testdb::tempDir();
    const QString path = dir + QStringLiteral("/ECF.txt");
    const auto lista = [&] {
        db::Query q(connection(), QStringLiteral("SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3 ORDER BY NUMERO"));
        q.open();
        QStringList numeros;
        while (q.next()) numeros << q.text(0);
        return numeros.join(u' ');
    };
    testdb::FaultSweep run;
    run.arrange = [&] {
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) QFile::remove(dir + u'/' + name);
        QFile previous(path);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("livro anterior\r\n");
        // The list another company's run left behind.
        connection().execute(QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3"));
        connection().execute(QStringLiteral("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 41), (3, 42)"));
    };
    run.act = [&] { ecf::Engine(connection(), *ecf::layoutVersion(u"0009")).run({1, 1, path}); };
    run.state = [&] {
        // Backups are left for inspection by a failed run; every other name counts.
        QStringList files;
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (!name.contains(QLatin1String("_BKP"))) files << name;
        QFile final(path);
        const QByteArray bytes = final.open(QIODevice::ReadOnly) ? final.readAll() : QByteArray("<nenhum>");
        return files.join(u' ') + QStringLiteral("\nECF.txt: ")
               + (bytes == book ? QStringLiteral("o livro") : QString::fromLatin1(bytes.left(40)))
               + QStringLiteral("\nlista 3: ") + (lista() == u"41 42" || lista() == u"0 7" ? QStringLiteral("inteira") : lista());
    };
    const testdb::SweepCount counted = testdb::sweepFaults(connection().database(), run);
    EXPECT_GT(counted.rows, 0);
}

KORVO_INSTANTIATE_ENGINES(EcfEngine);
