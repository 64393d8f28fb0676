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

// One row written on a fresh writer, and the line it gives or its refusal.
struct Case {
    const char* what;
    Row row;
    int fieldCount;
    QByteArray line;  // empty: the row is refused (korvo::Error)
};

void check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        Sink s;
        if (c.line.isEmpty())
            EXPECT_THROW(s.write(c.row, c.fieldCount), korvo::Error) << c.what;
        else
            EXPECT_EQ(s.write(c.row, c.fieldCount), c.line) << c.what;
    }
}

} // namespace

TEST(LineWriter, WritesUpToTheEndMarkerOrTheFixedFieldCount)
{
    check({
        {"columns after the end marker stay in the engine",
         {QStringLiteral("K355"), QStringLiteral("3.01.01"), Null, dec("1500.50"), QStringLiteral("C"), ecf::fim(), qint64(42),
          QStringLiteral("internal")},
         0, "|K355|3.01.01||1500,5|C|\r\n"},
        {"block M: the first N columns, no marker needed",
         {QStringLiteral("M312"), QStringLiteral("12345"), qint64(99)}, 2, "|M312|12345|\r\n"},
        {"no end marker", {QStringLiteral("K355"), QStringLiteral("3.01"), Null, dec("1"), QStringLiteral("D")}, 0, {}},
        {"fewer columns than the count", {QStringLiteral("M312")}, 2, {}},
        // A line whose field count differs from the layout's is an engine fault, never a file.
        {"field count differs from the layout's", {QStringLiteral("K355"), QStringLiteral("3.01"), ecf::fim()}, 0, {}},
    });
}

TEST(LineWriter, ValueFormsAndTrimming)
{
    // Blanks and control characters around texts go; a single blank and a null are both
    // empty fields; whole numbers in digits; amounts exact with a comma; dates DDMMYYYY.
    check({
        {"texts trimmed, blanks and nulls empty, exact amounts",
         {QStringLiteral("K155"), QStringLiteral("  1.1.01\t"), QStringLiteral(" "), dec("-0.01"), QStringLiteral("C"),
          dec("1234567890123.45"), dec("2"), Null, QStringLiteral("D"), ecf::fim()},
         0, "|K155|1.1.01||-0,01|C|1234567890123,45|2||D|\r\n"},
        {"dates, an invalid date empty",
         {QStringLiteral("K030"), QDate(2022, 4, 1), QDate(), QStringLiteral("A04"), ecf::fim()}, 0, "|K030|01042022||A04|\r\n"},
        {"whole numbers", {QStringLiteral("L200"), qint64(1), ecf::fim()}, 0, "|L200|1|\r\n"},
    });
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
