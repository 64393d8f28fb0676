#include "db/decimal.h"
#include "db/error.h"

#include <gtest/gtest.h>

using db::Decimal;

TEST(Decimal, ParsesFormatsAndRoundsExactly)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"0", "0"}, {"-0.50", "-0.5"}, {"1234.5600", "1234.56"}, {"+7", "7"},
                          {"0.0000000005", "0.000000001"}, {"99999999999999.99", "99999999999999.99"}};
    for (const auto& c : cases) EXPECT_EQ(Decimal::fromString(QString::fromLatin1(c.in)).toString(), c.out) << c.in;
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2, 2).toString(), "0.3");
    EXPECT_EQ(Decimal::fromDouble(2.675, 2).toString(), "2.68");  // 2.67499999... as a double, read at 2 places
    EXPECT_EQ(Decimal::fromDouble(1.45e-11, 2).toString(), "0");  // residue of a floating-point sum
    EXPECT_EQ(Decimal::fromDouble(-1234567.891, 2).toString(), "-1234567.89");
    EXPECT_EQ(Decimal::fromVariant(QVariant(1e-12)).toString(), "0");
    EXPECT_EQ(Decimal::fromString(u"-2.5").round(0).toString(), "-3");
    EXPECT_EQ(Decimal::fromString(u"1.5").format(u',', 2), "1,50");
    EXPECT_THROW(Decimal::fromString(u"1,5"), korvo::Error);
    EXPECT_THROW(Decimal::fromString(u""), korvo::Error);
    // The integer part ends where 128 bits of units do: read whole or refused, never wrapped.
    EXPECT_EQ(Decimal::fromString(u"9999999999999999999999999999.5").toString(), "9999999999999999999999999999.5");
    EXPECT_THROW(Decimal::fromString(u"10000000000000000000000000000"), korvo::Error);
    EXPECT_THROW(Decimal::fromString(u"1111111111111111111111111111111111111111"), korvo::Error);
    Decimal sum;
    for (int i = 0; i < 1000; ++i) sum += Decimal::fromString(u"0.01");
    EXPECT_EQ(sum, Decimal(10));
}
