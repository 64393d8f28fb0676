// The ECF line writer: end marker, fixed field counts, trimming, value forms, and the
// refusal of values the file cannot carry.
#include "ecf/layout.h"
#include "ecf/line.h"

#include <QBuffer>
#include <gtest/gtest.h>

using db::Decimal;
using ecf::Null;
using ecf::Row;

namespace {

struct Sink {
    QByteArray bytes;
    QBuffer device{&bytes};
    sped::Layout layout = ecf::fieldLayout(*ecf::layoutVersion(u"0009"));
    std::optional<sped::Writer> writer;
    std::optional<ecf::LineWriter> lines;
    Sink()
    {
        device.open(QIODevice::WriteOnly);
        sped::Writer::Options o;
        o.trimText = true;
        writer.emplace(device, &layout, o);
        lines.emplace(*writer);
    }
    QByteArray write(const Row& row, int fieldCount = 0)
    {
        lines->EscreveLinhaSped(row, fieldCount, QStringLiteral("conta 1.1.01"));
        writer->flush();
        return bytes;
    }
};

Decimal dec(const char* s) { return Decimal::fromString(QString::fromLatin1(s)); }

} // namespace

TEST(LineWriter, WritesUpToTheEndMarkerOrTheFixedFieldCount)
{
    {
        Sink s;
        // Columns after the end marker stay in the engine.
        EXPECT_EQ(s.write({QStringLiteral("K355"), QStringLiteral("3.01.01"), Null, dec("1500.50"), QStringLiteral("C"),
                           ecf::fim(), qint64(42), QStringLiteral("internal")}),
                  "|K355|3.01.01||1500,5|C|\r\n");
    }
    {
        Sink s;
        // Block M: the first N columns, no marker needed.
        EXPECT_EQ(s.write({QStringLiteral("M312"), QStringLiteral("12345"), qint64(99)}, 2), "|M312|12345|\r\n");
    }
    {
        Sink s;
        EXPECT_THROW(s.write({QStringLiteral("K355"), QStringLiteral("3.01"), Null, dec("1"), QStringLiteral("D")}),
                     korvo::Error);  // no end marker
        Sink t;
        EXPECT_THROW(t.write({QStringLiteral("M312")}, 2), korvo::Error);  // fewer columns than the count
        Sink u;
        // A line whose field count differs from the layout's is an engine fault, never a file.
        EXPECT_THROW(u.write({QStringLiteral("K355"), QStringLiteral("3.01"), ecf::fim()}), korvo::Error);
    }
}

TEST(LineWriter, ValueFormsAndTrimming)
{
    Sink s;
    // Blanks and control characters around texts go; a single blank and a null are both
    // empty fields; whole numbers in digits; amounts exact with a comma; dates DDMMYYYY.
    EXPECT_EQ(s.write({QStringLiteral("K155"), QStringLiteral("  1.1.01\t"), QStringLiteral(" "), dec("-0.01"),
                       QStringLiteral("C"), dec("1234567890123.45"), dec("2"), Null, QStringLiteral("D"), ecf::fim()}),
              "|K155|1.1.01||-0,01|C|1234567890123,45|2||D|\r\n");
    Sink t;
    EXPECT_EQ(t.write({QStringLiteral("K030"), QDate(2022, 4, 1), QDate(), QStringLiteral("A04"), ecf::fim()}),
              "|K030|01042022||A04|\r\n");
    Sink u;
    EXPECT_EQ(u.write({QStringLiteral("L200"), qint64(1), ecf::fim()}), "|L200|1|\r\n");
}

TEST(LineWriter, RefusesValuesTheFileCannotCarryNamingRegisterFieldAndRecord)
{
    const QString bad[] = {QStringLiteral("a|b"), QStringLiteral("first\r\nsecond"), QStringLiteral("line\nbreak"),
                           QStringLiteral("price in \u20BD")};
    for (const QString& value : bad) {
        Sink s;
        try {
            s.write({QStringLiteral("K155"), value, Null, dec("1"), QStringLiteral("D"), dec("0"), dec("0"), dec("1"),
                     QStringLiteral("D"), ecf::fim()});
            ADD_FAILURE() << "accepted " << value.toStdString();
        } catch (const sped::ValueError& e) {
            EXPECT_EQ(e.reg(), "K155");
            EXPECT_EQ(e.field(), "COD_CTA");
            EXPECT_TRUE(e.message().contains(QStringLiteral("COD_CTA"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("conta 1.1.01"))) << e.message().toStdString();
        }
    }
    // Euro and accented letters are Windows-1252 and pass.
    Sink ok;
    EXPECT_EQ(ok.write({QStringLiteral("J100"), QDate(2022, 1, 1), QStringLiteral("7"), QStringLiteral("Ação €"), ecf::fim()}),
              QByteArray("|J100|01012022|7|A\xE7\xE3o \x80|\r\n"));
}
