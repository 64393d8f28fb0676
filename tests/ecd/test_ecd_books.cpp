// ECD books of small hand-worked fixtures: every expected line below was worked out
// by hand from the rules of the registers, not copied from an output.
#include "ecdfixture.h"
#include "testdb.h"

#include "db/query.h"

#include <gtest/gtest.h>

using namespace ecdtest;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

void balanceSheet(Fixture& f, qint64 company)
{
    f.account(company, "1", "ATIVO", 1);
    f.account(company, "1.1", "CIRCULANTE", 1);
    f.account(company, "1.1.01", "CAIXA", 1);
    f.account(company, "1.1.02", "BANCOS", 1);
    f.account(company, "2", "PASSIVO", 2);
    f.account(company, "2.1", "CIRCULANTE", 2);
    f.account(company, "2.1.01", "FORNECEDORES", 2);
}

#define EXPECT_STRUCTURE(file) EXPECT_EQ(structureProblems(file), QStringList())

} // namespace

class EcdBooks : public testdb::EngineTest {};

TEST_P(EcdBooks, MonthsOfI150StartAndEndMidMonthAndStayInTheStartYear)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    balanceSheet(f, 1);
    f.entry(1, d(2022, 3, 10), "A1", {{"1.1.01", 'D', "40.00"}, {"2.1.01", 'C', "40.00"}});
    f.entry(1, d(2022, 3, 20), "A2", {{"1.1.01", 'D', "100.00"}, {"2.1.01", 'C', "100.00"}});
    f.entry(1, d(2022, 10, 25), "A3", {{"1.1.01", 'D', "1.00"}, {"2.1.01", 'C', "1.00"}});
    const qint64 midMonths = f.closing(1, d(2022, 3, 15), d(2022, 10, 20));
    const qint64 crossing = f.closing(1, d(2022, 7, 1), d(2023, 3, 31));

    const QByteArray book = f.generate(midMonths);
    EXPECT_EQ(lines(book, "I150"),
              QStringList({"|I150|15032022|31032022|", "|I150|01042022|30042022|", "|I150|01052022|31052022|",
                           "|I150|01062022|30062022|", "|I150|01072022|31072022|", "|I150|01082022|31082022|",
                           "|I150|01092022|30092022|", "|I150|01102022|20102022|"}));
    const QStringList i155 = lines(book, "I155");
    ASSERT_EQ(i155.size(), 16);  // two accounts in each of the eight months
    EXPECT_EQ(i155.mid(0, 2), QStringList({"|I155|1.1.01||40|D|100|0|140|D|", "|I155|2.1.01||40|C|0|100|140|C|"}));
    // The entry of 25 October lies after the book's end.
    EXPECT_EQ(i155.mid(14, 2), QStringList({"|I155|1.1.01||140|D|0|0|140|D|", "|I155|2.1.01||140|C|0|0|140|C|"}));
    EXPECT_STRUCTURE(book);

    const QByteArray yearCrossing = f.generate(crossing);
    EXPECT_EQ(lines(yearCrossing, "I150"),
              QStringList({"|I150|01072022|31072022|", "|I150|01082022|31082022|", "|I150|01092022|30092022|",
                           "|I150|01102022|31102022|", "|I150|01112022|30112022|", "|I150|01122022|31122022|"}));
    EXPECT_TRUE(lines(yearCrossing, "I155").contains("|I155|1.1.01||140|D|1|0|141|D|"));
    EXPECT_STRUCTURE(yearCrossing);
}

TEST_P(EcdBooks, I155AndJ100SumSubtreesOverTheSelectedBranches)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    const qint64 b1 = f.branch(1, 1), b2 = f.branch(1, 2);
    balanceSheet(f, 1);
    f.entry(1, d(2021, 12, 10), "S0", {{"1.1.01", 'D', "50.00"}, {"2.1.01", 'C', "50.00"}});
    f.entry(1, d(2022, 1, 5), "F1", {{"1.1.01", 'D', "30.00", b1}, {"1.1.02", 'C', "30.00", b1}});
    f.entry(1, d(2022, 1, 6), "F2", {{"1.1.02", 'D', "7.00", b2}, {"2.1.01", 'C', "7.00", b2}});
    f.entry(1, d(2022, 1, 20), "M1", {{"1.1.02", 'D', "10.00"}, {"1.1.01", 'C', "4.00"}, {"2.1.01", 'C', "6.00"}});
    f.fiscalYear(1, d(2022, 1, 1), d(2022, 12, 31));
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));

    const QByteArray book = f.generate(closing, "1", {}, QStringList{"0", " ", "1"});
    const QStringList i155 = lines(book, "I155");
    ASSERT_GE(i155.size(), 6);
    EXPECT_EQ(i155.mid(0, 6), QStringList({"|I155|1.1.01||50|D|30|4|76|D|", "|I155|1.1.02||0|D|10|30|20|C|",
                                           "|I155|2.1.01||50|C|0|6|56|C|", "|I155|1.1.01||76|D|0|0|76|D|",
                                           "|I155|1.1.02||20|C|0|0|20|C|", "|I155|2.1.01||56|C|0|0|56|C|"}));
    EXPECT_EQ(lines(book, "J100"),
              QStringList({"|J100|1|T|1||A|ATIVO|50|D|56|D||", "|J100|1.1|T|2|1|A|CIRCULANTE|50|D|56|D||",
                           "|J100|1.1.01|D|3|1.1|A|CAIXA|50|D|76|D||", "|J100|1.1.02|D|3|1.1|A|BANCOS|0|D|20|C||",
                           "|J100|2|T|1||P|PASSIVO|50|C|56|C||", "|J100|2.1|T|2|2|P|CIRCULANTE|50|C|56|C||",
                           "|J100|2.1.01|D|3|2.1|P|FORNECEDORES|50|C|56|C||"}));
    EXPECT_EQ(lines(book, "J005"), QStringList({"|J005|01012022|31122022|1||"}));
    EXPECT_STRUCTURE(book);

    // Without branch codes: the company's whole branch list, head office included.
    const QStringList all = lines(f.generate(closing), "I155");
    EXPECT_EQ(all.mid(0, 3), QStringList({"|I155|1.1.01||50|D|30|4|76|D|", "|I155|1.1.02||0|D|17|30|13|C|",
                                          "|I155|2.1.01||50|C|0|13|63|C|"}));
}

TEST_P(EcdBooks, I200ListsExtemporaneousEntriesAndLeavesOutEntriesWithoutDebits)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    balanceSheet(f, 1);
    f.costObject(7, "OBRA");
    const qint64 sale = f.history(10, "VENDA", true), adjust = f.history(20, "AJUSTE");
    const qint64 late = f.entry(1, d(2021, 6, 30), "X1", {{"1.1.02", 'D', "25.00"}, {"2.1.01", 'C', "25.00"}}, adjust);
    const qint64 closingEntry = f.entry(1, d(2022, 1, 15), QVariant(), {{"2.1.01", 'D', "5.00"}, {"1.1.02", 'C', "5.00"}}, adjust, 9);
    const qint64 saleEntry = f.entry(1, d(2022, 2, 1), "B", {{"1.1.01", 'D', "100.00", 0, 7}, {"2.1.01", 'C', "100.00"}}, sale);
    f.entry(1, d(2022, 2, 1), "A", {{"1.1.01", 'D', "0.00"}, {"2.1.01", 'C', "0.00"}}, adjust);
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
    f.extemporaneous(closing, late, QStringLiteral("Lançado fora do prazo"));

    const QByteArray book = f.generate(closing);
    const QString l = QString::number(late), c = QString::number(closingEntry), s = QString::number(saleEntry);
    const QStringList expected{
        "|I200|" + l + "|31122022|25|X|30062021|",
        "|I250|1.1.02||25|D||20|Lançado fora do prazo||",
        "|I250|2.1.01||25|C||20|Lançado fora do prazo||",
        "|I200|" + c + "|15012022|5|E||",
        "|I250|2.1.01||5|D||20|||",
        "|I250|1.1.02||5|C||20|||",
        "|I200|" + s + "|01022022|100|N||",
        "|I250|1.1.01|7|100|D||10|B||",
        "|I250|2.1.01||100|C||10|B||",
    };
    QStringList got;
    for (const QString& line : allLines(book))
        if (line.startsWith(QLatin1String("|I200|")) || line.startsWith(QLatin1String("|I250|"))) got << line;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines(book, "I075"), QStringList({"|I075|10|VENDA|", "|I075|20|AJUSTE|"}));
    EXPECT_EQ(lines(book, "I100"), QStringList({"|I100|01012022|7|OBRA|"}));
    EXPECT_STRUCTURE(book);
}

TEST_P(EcdBooks, J150CarriesResultsFromTheYearBeforeAndBetweenTwoClosings)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    f.account(1, "1", "ATIVO", 1);
    f.account(1, "1.1", "CIRCULANTE", 1);
    f.account(1, "1.1.01", "CAIXA", 1);
    f.account(1, "3", "PATRIMONIO", 3);
    f.account(1, "3.1", "RESERVAS", 3);
    f.account(1, "3.1.01", "LUCROS", 3);
    f.account(1, "4", "RESULTADO", 4);
    f.account(1, "4.1", "RECEITAS", 4, "R");
    f.account(1, "4.1.01", "VENDAS", 4, "R");
    f.account(1, "4.2", "DESPESAS", 4, "D");
    f.account(1, "4.2.01", "ALUGUEL", 4, "D");
    f.fiscalYear(1, d(2021, 1, 1), d(2021, 12, 31));
    f.fiscalYear(1, d(2022, 1, 1), d(2022, 6, 30));
    f.fiscalYear(1, d(2022, 7, 1), d(2022, 12, 31));
    f.entry(1, d(2021, 5, 10), "V1", {{"1.1.01", 'D', "100.00"}, {"4.1.01", 'C', "100.00"}});
    f.entry(1, d(2021, 6, 10), "A1", {{"4.2.01", 'D', "30.00"}, {"1.1.01", 'C', "30.00"}});
    f.entry(1, d(2021, 12, 31), "E1", {{"4.1.01", 'D', "100.00"}, {"4.2.01", 'C', "30.00"}, {"3.1.01", 'C', "70.00"}}, 0, 9);
    f.entry(1, d(2022, 3, 10), "V2", {{"1.1.01", 'D', "50.00"}, {"4.1.01", 'C', "50.00"}});
    f.entry(1, d(2022, 6, 30), "E2", {{"4.1.01", 'D', "50.00"}, {"3.1.01", 'C', "50.00"}}, 0, 9);
    f.entry(1, d(2022, 8, 10), "V3", {{"1.1.01", 'D', "80.00"}, {"4.1.01", 'C', "80.00"}});
    f.entry(1, d(2022, 9, 10), "A3", {{"4.2.01", 'D', "20.00"}, {"1.1.01", 'C', "20.00"}});
    f.entry(1, d(2022, 12, 31), "E3", {{"4.1.01", 'D', "80.00"}, {"4.2.01", 'C', "20.00"}, {"3.1.01", 'C', "60.00"}}, 0, 9);
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));

    const QByteArray book = f.generate(closing);
    QStringList got;
    for (const QString& line : allLines(book))
        if (line.startsWith(QLatin1String("|J005|")) || line.startsWith(QLatin1String("|J150|"))) got << line;
    EXPECT_EQ(got, QStringList({
                       "|J005|01012022|30062022|1||",
                       "|J150|1|4|T|1||RESULTADO|70|C|50|C|D||",
                       "|J150|2|4.1|T|2|4|RECEITAS|100|C|50|C|R||",
                       "|J150|3|4.1.01|D|3|4.1|VENDAS|100|C|50|C|R||",
                       "|J150|4|4.2|T|2|4|DESPESAS|30|D|0|D|D||",
                       "|J150|5|4.2.01|D|3|4.2|ALUGUEL|30|D|0|D|D||",
                       "|J005|01072022|31122022|1||",
                       "|J150|1|4|T|1||RESULTADO|50|C|60|C|D||",
                       "|J150|2|4.1|T|2|4|RECEITAS|50|C|80|C|R||",
                       "|J150|3|4.1.01|D|3|4.1|VENDAS|50|C|80|C|R||",
                       "|J150|4|4.2|T|2|4|DESPESAS|0|D|20|D|D||",
                       "|J150|5|4.2.01|D|3|4.2|ALUGUEL|0|D|20|D|D||",
                   }));
    const QStringList j100 = lines(book, "J100");
    EXPECT_TRUE(j100.contains("|J100|1.1.01|D|3|1.1|A|CAIXA|70|D|120|D||"));
    EXPECT_TRUE(j100.contains("|J100|3.1.01|D|3|3.1|P|LUCROS|120|C|180|C||"));
    EXPECT_EQ(lines(book, "I350"), QStringList({"|I350|30062022|", "|I350|31122022|"}));
    EXPECT_EQ(lines(book, "I355"), QStringList({"|I355|4.1.01||50|C|", "|I355|4.1.01||80|C|", "|I355|4.2.01||20|D|"}));
    // Not a consolidated closing: no block K at all.
    EXPECT_FALSE(book.contains("|K"));
    EXPECT_STRUCTURE(book);
}

TEST_P(EcdBooks, SubstituteBookCarriesItsVerificationTermAndSigners)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    balanceSheet(f, 1);
    f.entry(1, d(2022, 4, 1), "A", {{"1.1.01", 'D', "10.00"}, {"2.1.01", 'C', "10.00"}});
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
    auto qualification = [&](int code) {
        db::Query q(connection(), "SELECT ID_ECF_COD_QUALIFICACAO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO WHERE CODIGO = :c");
        return q.bind("c", code).scalar().toLongLong();
    };
    db::Query(connection(),
              "UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECD_FINALIDADE_ESCRITURACAO = 1, ECD_HASH_ESCRITU_SUBSTITUIDA = 'ABC123',"
              " CODIGO_MOTIVO_SUBSTITUICAO = '001', ECD_NOME_ARQUIVO_RTF = :nome, ECD_ARQUIVO_RTF = :rtf,"
              " ECF_CONTADOR_NOME = 'ANA', ECF_CONTADOR_CNPJ_CPF = '11122233344', ECF_CONTADOR_COD_QUALIF = 900,"
              " ID_ECF_COD_QUALIFICACAO = :q900, ECF_CONTADOR_CRC = 'PR012345', ECF_CONTADOR_CRC_UF = 'PR',"
              " ECF_CONTADOR_CRC_DATA = :crc1, ECF_CONTADOR_EMAIL = 'ana@x.com', ECF_CONTADOR_FONE = '4133334444',"
              " ECF_CONTADOR_RESP_LEGAL = 'S', ECD_RESP_TERMO_NOME = 'JOSE', ECD_RESP_TERMO_CNPJ_CPF = '22233344455',"
              " ECD_RESP_TERMO_COD_QUALIF = 910, ID_ECD_RESP_TERMO_COD_QUALIF = :q910, ECD_RESP_TERMO_CRC = 'SP9',"
              " ECD_RESP_TERMO_CRC_UF = 'SP', ECD_RESP_TERMO_CRC_DATA = :crc2"
              " WHERE ID_APURACAO_CONTABIL = :id")
        .bind("nome", QStringLiteral("C:\\termos\\termo.rtf"))
        .bind("rtf", QByteArray("{\\rtf1\r\nlinha dois\n}"))
        .bind("q900", qualification(900)).bind("q910", qualification(910))
        .bind("crc1", d(2020, 3, 1)).bind("crc2", d(2019, 5, 6)).bind("id", closing).exec();

    const QByteArray book = f.generate(closing, "7");
    EXPECT_TRUE(book.contains("\r\n|J801|001|termo.rtf|001||{\\rtf1\r\nlinha dois\r\n}\r\n|J801FIM|\r\n|J900|")) << book.right(900).constData();
    const QString total = QString::number(f.lastResult().lines);
    EXPECT_EQ(lines(book, "J900"), QStringList({"|J900|TERMO DE ENCERRAMENTO|7|LIVRO DIÁRIO|EMPRESA UM LTDA|" + total + "|01012022|31122022|"}));
    const QString term = QStringLiteral("Contador Responsável Pelo Termo de Verificação para Fins de Substituição da ECD");
    EXPECT_EQ(lines(book, "J930"),
              QStringList({"|J930|ANA|11122233344|Contador|900|PR012345|ana@x.com|4133334444|PR|PR/2020/PR012345|01032020|S|",
                           "|J930|JOSE|22233344455|" + term + "|910|SP9|||SP|SP/2019/SP9|06052019|N|"}));
    EXPECT_EQ(lines(book, "J932"), QStringList({"|J932|JOSE|22233344455|" + term + "|910|SP9|||SP|SP2019SP9|06052019|"}));
    EXPECT_TRUE(lines(book, "0000").value(0).contains("|1|ABC123|"));
    // J801 counts as one line, and 9900 counts itself with the three fixed lines.
    EXPECT_EQ(lines(book, "9900").filter("|9900|J801|").value(0), "|9900|J801|1|");
    const int listed = lines(book, "9900").size();
    EXPECT_EQ(lines(book, "9900").filter("|9900|9900|").value(0), QStringLiteral("|9900|9900|%1|").arg(listed));
    EXPECT_STRUCTURE(book);
}

TEST_P(EcdBooks, ConsolidatedClosingEliminatesValuesOfBothTypes)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    f.company(2, "EMPRESA DOIS LTDA", "G");
    balanceSheet(f, 1);
    balanceSheet(f, 2);
    f.entry(1, d(2022, 5, 1), "A", {{"1.1.01", 'D', "100.00"}, {"2.1.01", 'C', "100.00"}});
    f.entry(2, d(2022, 5, 1), "B", {{"1.1.01", 'D', "40.00"}, {"2.1.01", 'C', "40.00"}});
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31), true);
    f.exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA,"
           " DATA_INICIAL, DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO) VALUES (1, :a, 2, :i, :f, 60, 100)",
           {{"a", closing}, {"i", d(2022, 1, 1)}, {"f", d(2022, 12, 31)}});
    f.exec("INSERT INTO KORVO_FIS.ECD_CONTA_CONSOLIDADA (ID_ECD_CONTA_CONSOLIDADA, ID_APURACAO_CONTABIL,"
           " CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA_CONSOLIDADA) VALUES (1, :a, :mine, 2, :theirs)",
           {{"a", closing}, {"mine", f.accountKey(1, "1.1.01")}, {"theirs", f.accountKey(2, "1.1.01")}});
    const QString eliminate = "INSERT INTO KORVO_FIS.ECD_VALOR_ELIMINADO (ID_ECD_VALOR_ELIMINADO, ID_APURACAO_CONTABIL,"
                              " CODIGO_CONTA_CONTABIL, EMPRESA_PARTICIPANTE, CONTRA_PARTIDA, VALOR, TIPO)"
                              " VALUES (:id, :a, :c, 2, :cp, :v, :t)";
    f.exec(eliminate, {{"id", 1}, {"a", closing}, {"c", f.accountKey(1, "1.1.01")}, {"cp", f.accountKey(1, "2.1.01")},
                       {"v", 30}, {"t", "D"}});
    f.exec(eliminate, {{"id", 2}, {"a", closing}, {"c", f.accountKey(1, "1.1.01")}, {"cp", f.accountKey(1, "2.1.01")},
                       {"v", 10}, {"t", "C"}});

    const QByteArray book = f.generate(closing);
    QStringList got;
    for (const QString& line : allLines(book))
        if (line.startsWith(QLatin1String("|K"))) got << line;
    EXPECT_EQ(got, QStringList({
                       "|K001|0|",
                       "|K030|01012022|31122022|",
                       "|K100|01058|2|12345678|EMPRESA DOIS LTDA|60,0000|N|100,0000|01012022|31122022|",
                       "|K200|01|S|1|1||ATIVO|",
                       "|K200|01|S|2|1.1|1|CIRCULANTE|",
                       "|K200|01|A|3|1.1.01|1.1|CAIXA|",
                       "|K210|2|1.1.01|",
                       "|K210|1|1.1.01|",
                       "|K200|02|S|1|2||PASSIVO|",
                       "|K200|02|S|2|2.1|2|CIRCULANTE|",
                       "|K200|02|A|3|2.1.01|2.1|FORNECEDORES|",
                       "|K210|1|2.1.01|",
                       "|K300|1.1.01|140,00|D|30,00|D|110,00|D|",
                       "|K310|1|30,00|D|",
                       "|K315|2|2.1.01|30,00|C|",
                       "|K300|1.1.01|140,00|D|10,00|C|150,00|D|",
                       "|K310|1|10,00|C|",
                       "|K315|2|2.1.01|10,00|D|",
                       "|K300|2.1.01|100,00|C|0,00|D|100,00|C|",
                       "|K990|20|",
                   }));
    EXPECT_TRUE(lines(book, "0000").value(0).contains("|N|S|0|"));  // IDENT_MF, IND_ESC_CONS, IND_CENTRALIZADA
    EXPECT_STRUCTURE(book);
}

TEST_P(EcdBooks, AuxiliaryLedgerRunsBalancesPerAccountWithCounterparts)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "Z");
    balanceSheet(f, 1);
    const qint64 sale = f.history(10, "VENDA");
    f.entry(1, d(2021, 12, 1), "D0", {{"1.1.01", 'D', "5.00"}, {"2.1.01", 'C', "5.00"}}, sale);
    const qint64 e1 = f.entry(1, d(2022, 2, 1), "D1", {{"1.1.01", 'D', "100.00"}, {"2.1.01", 'C', "100.00"}}, sale);
    f.exec("UPDATE KORVO_FIS.LANCAMENTO_CONTABIL SET COMPLEMENTO = 'C1' WHERE ID_LANCAMENTO_CONTABIL = :id", {{"id", e1}});
    f.exec("UPDATE KORVO_FIS.ITEM_LANCAMENTO_CONTABIL SET COMPLEMENTO = 'IC' WHERE ID_LANCAMENTO_CONTABIL = :id AND TIPO = 'D'",
           {{"id", e1}});
    f.entry(1, d(2022, 3, 1), "D2", {{"2.1.01", 'D', "30.00"}, {"1.1.01", 'C', "20.00"}, {"1.1.02", 'C', "10.00"}}, sale);
    f.entry(1, d(2022, 4, 1), "D3", {{"1.1.02", 'D', "1.00"}, {"2.1.01", 'C', "1.00"}});  // no history: not in the ledger
    const qint64 closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));

    const QByteArray book = f.generate(closing, "1", {12});
    QStringList got;
    for (const QString& line : allLines(book))
        if (line.startsWith(QLatin1String("|I55"))) got << line;
    EXPECT_EQ(got, QStringList({
                       "|I550|1.1.01|01/02/2022||2.1.01|D1|VENDA D1 C1 - IC|100||100|D|",
                       "|I550|1.1.01|01/03/2022||2.1.01|D2|VENDA D2  -||20|80|D|",
                       "|I555|||||||100|20|85|D|",
                       "|I550|1.1.02|01/03/2022||2.1.01|D2|VENDA D2  -||10|10|C|",
                       "|I555||||||||10|9|C|",
                       "|I550|2.1.01|01/02/2022||1.1.01|D1|VENDA D1 C1 -||100|100|C|",
                       "|I550|2.1.01|01/03/2022||DIVERSOS|D2|VENDA D2  -|30||70|C|",
                       "|I555|||||||30|100|76|C|",
                   }));
    EXPECT_EQ(lines(book, "I510").value(5), QStringLiteral("|I510|HISTORICO|Histórico|C|100|0|50|"));
    EXPECT_EQ(lines(book, "I012"), QStringList({"|I012|1|LIVRO BALANCETE DIARIO|0||"}));
    EXPECT_STRUCTURE(book);
}

KORVO_INSTANTIATE_ENGINES(EcdBooks);
