#include "sped/cp1252.h"
#include "sped/format.h"
#include "sped/writer.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

using db::Decimal;

namespace {

Decimal dec(const char* s) { return Decimal::fromString(QString::fromLatin1(s)); }

struct Sink {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    Sink() { buffer.open(QIODevice::WriteOnly); }
};

} // namespace

TEST(SpedFormat, AmountsDatesAndNumbers)
{
    struct Case { const char* value; const char* general; const char* two; };
    const Case cases[] = {
        {"1234.50", "1234,5", "1234,50"},
        {"1234.00", "1234", "1234,00"},
        {"0", "0", "0,00"},
        {"-0.01", "-0,01", "-0,01"},
        {"0.125", "0,125", "0,13"},
        {"-0.004", "-0,004", "0,00"},
        {"12345678901234567.89", "12345678901234567,89", "12345678901234567,89"},
        {"-1000000", "-1000000", "-1000000,00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sped::amount(dec(c.value)), c.general) << c.value;
        EXPECT_EQ(sped::fixed(dec(c.value), 2), c.two) << c.value;
    }
    EXPECT_EQ(sped::fixed(dec("12.5"), 4), "12,5000");
    EXPECT_EQ(sped::date(QDate(2024, 3, 7)), "07032024");
    EXPECT_EQ(sped::date(QDate()), "");
    EXPECT_EQ(sped::number(-42), "-42");
}

TEST(SpedCp1252, EncodesTheCodePageAndRefusesTheRest)
{
    QByteArray out;
    EXPECT_EQ(sped::cp1252::append(out, u"Ação € – “x” ÿ"), -1);
    EXPECT_EQ(out, QByteArray("A\xE7\xE3o \x80 \x96 \x93x\x94 \xFF"));
    EXPECT_EQ(sped::cp1252::decode(out), QStringLiteral("Ação € – “x” ÿ"));
    out.clear();
    EXPECT_EQ(sped::cp1252::append(out, u"ab\u0141c"), 2);  // Ł is not in the code page
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(sped::cp1252::append(out, u"\u0081"), 0);  // undefined byte value, refused
    EXPECT_EQ(sped::cp1252::describeCharacter(u"x😀", 1), QStringLiteral("\"😀\" (U+1F600)"));
}

TEST(SpedWriter, WritesLinesCountsBlocksAndTypes)
{
    Sink s;
    sped::Layout layout(QStringLiteral("test"));
    layout.add("I155", {"COD_CTA", "COD_CCUS", "VL_SLD_INI", "IND_DC_INI", "DT"});
    sped::Writer w(s.buffer, &layout);
    w.begin("0000").text(QStringLiteral("Razão  ")).number(7).end();
    w.closeBlock("0990");
    w.begin("I155").text(QStringLiteral("1.1.01")).empty().amount(dec("10.50")).text("D").date(QDate(2024, 1, 31)).end();
    w.begin("I155").text(QStringLiteral("1.1.02")).empty().amount(dec("0")).text("C").date(QDate()).end();
    w.closeBlock("I990");
    w.begin("9001").number(0).end();
    w.write9900({"0000", "0990", "I155", "I990", "9001"});
    w.write9990();
    w.write9999();
    w.flush();
    const QByteArray expected =
        "|0000|Raz\xE3o  |7|\r\n"
        "|0990|2|\r\n"
        "|I155|1.1.01||10,5|D|31012024|\r\n"
        "|I155|1.1.02||0|C||\r\n"
        "|I990|3|\r\n"
        "|9001|0|\r\n"
        "|9900|0000|1|\r\n"
        "|9900|0990|1|\r\n"
        "|9900|I155|2|\r\n"
        "|9900|I990|1|\r\n"
        "|9900|9001|1|\r\n"
        "|9900|9900|8|\r\n"
        "|9900|9990|1|\r\n"
        "|9900|9999|1|\r\n"
        "|9990|11|\r\n"
        "|9999|16|\r\n";
    EXPECT_EQ(s.bytes.toStdString(), expected.toStdString());
    EXPECT_EQ(w.registerCount("9900"), 8);
    EXPECT_EQ(w.nineHundredCount(), 8);
    EXPECT_EQ(w.blockLines('I'), 3);
    EXPECT_EQ(w.totalLines(), 16);
    EXPECT_EQ(w.bytesWritten(), expected.size());
}

TEST(SpedWriter, EcfNineHundredHasTrailingFieldsAndUnlistedTypeIsRefused)
{
    Sink s;
    sped::Writer w(s.buffer);
    w.begin("0000").text("LECF").end();
    w.write9900({"0000"}, 2);
    w.flush();
    EXPECT_TRUE(s.bytes.startsWith("|0000|LECF|\r\n|9900|0000|1|||\r\n|9900|9900|4|||\r\n"));

    Sink t;
    sped::Writer v(t.buffer);
    v.begin("K300").end();
    EXPECT_THROW(v.write9900({"0000"}), korvo::Error);
}

TEST(SpedWriter, RefusesValuesThatWouldCorruptTheFileNamingRegisterFieldAndRecord)
{
    sped::Layout layout(QStringLiteral("9.00"));
    layout.add("I250", {"COD_CTA", "HIST"});
    struct Case { QString value; const char* problem; };
    const Case cases[] = {
        {QStringLiteral("pago | recebido"), "\"|\""},
        {QStringLiteral("linha\r\noutra"), "quebra de linha"},
        {QStringLiteral("só\n"), "quebra de linha"},
        {QStringLiteral("Łódź"), "U+0141"},
    };
    for (const Case& c : cases) {
        Sink s;
        sped::Writer w(s.buffer, &layout);
        try {
            w.begin("I250").text(QStringLiteral("1.1")).text(c.value);
            FAIL() << "accepted " << c.value.toStdString();
        } catch (sped::ValueError& e) {
            EXPECT_EQ(e.reg(), "I250");
            EXPECT_EQ(e.field(), "HIST");
            e.setRecord(QStringLiteral("lançamento 77"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("campo HIST do registro I250 (lançamento 77)"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.problem))) << e.message().toStdString();
        }
    }
    Sink s;
    sped::Writer w(s.buffer, &layout);
    w.begin("I250").text(QStringLiteral("1.1"));
    EXPECT_THROW(w.end(), korvo::Error);  // one field short of the layout
}

TEST(SpedWriter, DocumentCountsAsOneLineAndPlaceholdersKeepTheirOffsets)
{
    Sink s;
    sped::Writer trimmed(s.buffer, nullptr, {.trimText = true});
    trimmed.begin("0930").text(QStringLiteral("  Ana \t")).text(QStringLiteral(" ")).end();
    trimmed.begin("J801").text("001").empty().document("{\\rtf1\r\nlinha 2\rlinha 3\n").text("J801FIM").end();
    trimmed.begin("J900").placeholder("QTD_LIN_J900").end();
    trimmed.flush();
    EXPECT_EQ(s.bytes.toStdString(), "|0930|Ana||\r\n|J801|001||{\\rtf1\r\nlinha 2\r\nlinha 3\r\n|J801FIM|\r\n|J900|QTD_LIN_J900|\r\n");
    EXPECT_EQ(trimmed.totalLines(), 3);
    EXPECT_EQ(trimmed.physicalLines(), 6);
    ASSERT_EQ(trimmed.placeholders().size(), 1u);
    EXPECT_EQ(s.bytes.mid(trimmed.placeholders()[0].offset, 12), "QTD_LIN_J900");
    EXPECT_EQ(trimmed.placeholders()[0].physicalLine, 6);
}

TEST(SpedWriter, NamedFieldsFollowTheLayoutOrderLeaveTheRestEmptyAndRefuseUnknownNames)
{
    sped::Layout layout(QStringLiteral("test"));
    layout.add("J150", {"NU_ORDEM", "COD_AGL", "VL_CTA", "IND_DC", "NOTA"});
    layout.add("9900", {"REG_BLC", "QTD_REG_BLC", "VERSAO"});
    Sink s;
    sped::Writer w(s.buffer, &layout);
    w.begin("J100").text("positional").end();  // a register the layout does not list
    w.begin("J150").field("IND_DC").text("C").field("COD_AGL").text(QStringLiteral("3.1")).field("VL_CTA")
        .placeholder("QTD_LIN_X");
    EXPECT_TRUE(w.hasField("NOTA"));
    EXPECT_FALSE(w.hasField("IND_GRP_DRE"));
    w.end();
    w.write9900({"J100", "J150"});
    w.flush();
    EXPECT_TRUE(s.bytes.startsWith("|J100|positional|\r\n|J150||3.1|QTD_LIN_X|C||\r\n|9900|J100|1||\r\n|9900|J150|1||\r\n"))
        << s.bytes.toStdString();
    ASSERT_EQ(w.placeholders().size(), 1u);
    EXPECT_EQ(s.bytes.mid(w.placeholders()[0].offset, 9), "QTD_LIN_X");

    // Engine faults: an unknown name, a field given twice, positional and named mixed.
    const std::vector<std::function<void(sped::Writer&)>> faults = {
        [](sped::Writer& v) { v.begin("J150").field("IND_GRP_DRE"); },
        [](sped::Writer& v) { v.begin("J150").field("COD_AGL").text("1").field("COD_AGL").text("2").end(); },
        [](sped::Writer& v) { v.begin("J150").text("1").field("COD_AGL"); },
        [](sped::Writer& v) { v.begin("J100").field("COD_AGL"); },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        Sink t;
        sped::Writer v(t.buffer, &layout);
        EXPECT_THROW(faults[i](v), korvo::Error) << i;
    }
}

TEST(SpedWriter, TheRecordInScopeNamesARefusedValue)
{
    sped::Layout layout(QStringLiteral("test"));
    layout.add("I250", {"COD_CTA", "HIST"});
    const QString code = QStringLiteral("1.1");
    using Record = sped::Writer::Record;
    struct Case {
        const char* name;
        std::function<void(sped::Writer&)> write;
        QString where;
    };
    const std::vector<Case> cases = {
        {"inner record",
         [&](sped::Writer& w) {
             const Record entry(w, "lançamento", 77);
             const Record account(w, "conta", QStringView(code));
             w.begin("I250").field("HIST").text(QStringLiteral("a|b"));
         },
         QStringLiteral("campo HIST do registro I250 (conta 1.1) contém")},
        {"outer record back when the inner one ends",
         [&](sped::Writer& w) {
             const Record entry(w, "lançamento", 77);
             { const Record account(w, "conta", QStringView(code)); }
             w.begin("I250").text(code).text(QStringLiteral("x\ny"));
         },
         QStringLiteral("campo HIST do registro I250 (lançamento 77) contém")},
        {"no record left",
         [&](sped::Writer& w) {
             { const Record company(w, QStringLiteral("empresa 1")); }
             w.begin("I250").text(QStringLiteral("a|b"));
         },
         QStringLiteral("campo COD_CTA do registro I250 contém")},
    };
    for (const Case& c : cases) {
        Sink s;
        sped::Writer w(s.buffer, &layout);
        try {
            c.write(w);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const sped::ValueError& e) {
            EXPECT_TRUE(e.message().contains(c.where)) << c.name << ": " << e.message().toStdString();
        }
    }
}
