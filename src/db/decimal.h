#pragma once
// Exact decimal amounts for money and rates.
//
// A Decimal is a 128-bit count of units of 10^-Scale (Scale = 9). Sums and differences
// are exact. Values from the database arrive as text (PostgreSQL NUMERIC with high
// precision) or as double (SQLite); a double is rounded half away from zero to the
// column's scale when it is read, so a double never leaks into a sum.
//
// Errors: fromString throws korvo::Error on text that is not a number or whose integer
// part has more than 28 digits.
// Rounding: only round() rounds, half away from zero, to the places it is given;
// multiplication and division round their result to Scale places the same way.
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>

namespace db {

class Decimal {
public:
    static constexpr int Scale = 9;
    static constexpr __int128 One = 1000000000;

    constexpr Decimal() = default;
    constexpr explicit Decimal(int v) : m_units(static_cast<__int128>(v) * One) {}
    constexpr explicit Decimal(long long v) : m_units(static_cast<__int128>(v) * One) {}

    static Decimal fromUnits(__int128 units) { Decimal d; d.m_units = units; return d; }
    static Decimal fromString(QStringView text);           // "123.45", "-0.5", "1e3" not accepted
    static Decimal fromDouble(double v, int places);        // rounded to places
    static Decimal fromVariant(const QVariant& v, int places = 2);  // null -> 0

    __int128 units() const { return m_units; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    Decimal abs() const { return m_units < 0 ? fromUnits(-m_units) : *this; }
    Decimal round(int places) const;
    double toDouble() const;
    // Plain text: '.' decimal point, no trailing zeros, at least one digit ("0", "-1.5").
    QString toString() const;
    // Same digits with another decimal separator and at least minPlaces places.
    QString format(QChar decimalPoint, int minPlaces = 0) const;

    Decimal operator-() const { return fromUnits(-m_units); }
    Decimal& operator+=(Decimal o) { m_units += o.m_units; return *this; }
    Decimal& operator-=(Decimal o) { m_units -= o.m_units; return *this; }
    friend Decimal operator+(Decimal a, Decimal b) { return a += b; }
    friend Decimal operator-(Decimal a, Decimal b) { return a -= b; }
    friend Decimal operator*(Decimal a, Decimal b);
    friend Decimal operator/(Decimal a, Decimal b);  // throws korvo::Error on division by zero
    friend bool operator==(Decimal a, Decimal b) { return a.m_units == b.m_units; }
    friend std::strong_ordering operator<=>(Decimal a, Decimal b) { return a.m_units <=> b.m_units; }

private:
    __int128 m_units = 0;
};

} // namespace db
