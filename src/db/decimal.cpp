#include "decimal.h"
#include "error.h"

#include <algorithm>
#include <cmath>

namespace db {

namespace {
__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The value is kept as units of 10^-Scale in 128 bits (about 1.7e38), so the integer part
// has at most 28 digits; a longer one would overflow while it is read.
constexpr __int128 kIntegerLimit = static_cast<__int128>(10000000000000000000ULL) * 1000000000;  // 10^28

__int128 roundDiv(__int128 num, __int128 den)  // half away from zero
{
    const bool neg = (num < 0) != (den < 0);
    __int128 a = num < 0 ? -num : num;
    const __int128 b = den < 0 ? -den : den;
    __int128 q = a / b;
    if ((a % b) * 2 >= b) ++q;
    return neg ? -q : q;
}
} // namespace

Decimal Decimal::fromString(QStringView text)
{
    QStringView t = text.trimmed();
    bool neg = false;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) {
        neg = t[0] == u'-';
        t = t.mid(1);
    }
    __int128 intPart = 0, frac = 0;
    int fracDigits = 0, digits = 0;
    bool seenPoint = false, roundUp = false;
    for (QChar c : t) {
        if (c == u'.' && !seenPoint) { seenPoint = true; continue; }
        if (c < u'0' || c > u'9') throw korvo::Error(QStringLiteral("Valor numérico inválido: \"%1\"").arg(text));
        const int d = c.unicode() - u'0';
        ++digits;
        if (!seenPoint) {
            intPart = intPart * 10 + d;
            if (intPart >= kIntegerLimit)
                throw korvo::Error(QStringLiteral("Valor numérico fora do intervalo: \"%1\"").arg(text));
        } else if (fracDigits < Scale) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == Scale) {
            roundUp = d >= 5;
            ++fracDigits;
        }
    }
    if (digits == 0) throw korvo::Error(QStringLiteral("Valor numérico inválido: \"%1\"").arg(text));
    __int128 units = intPart * One + frac * pow10(Scale - std::min(fracDigits, Scale)) + (roundUp ? 1 : 0);
    return fromUnits(neg ? -units : units);
}

Decimal Decimal::fromDouble(double v, int places)
{
    if (!std::isfinite(v)) throw korvo::Error(QStringLiteral("Valor numérico inválido"));
    // Through fixed-point text with three guard places, then rounded: 0.1 + 0.2 stored
    // as 0.30000000000000004 becomes 0.30 at two places, 2.675 (2.67499999... as a
    // double) becomes 2.68, and a sum's residue such as 1.45e-11 becomes 0.
    return fromString(QString::number(v, 'f', std::min(places + 3, Scale))).round(places);
}

Decimal Decimal::fromVariant(const QVariant& v, int places)
{
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble(), places);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Decimal(v.toLongLong());
    default: {
        const QString s = v.toString();
        if (s.isEmpty()) return {};
        if (s.contains(u'e') || s.contains(u'E')) return fromDouble(s.toDouble(), places);
        return fromString(s);
    }
    }
}

Decimal Decimal::round(int places) const
{
    if (places >= Scale) return *this;
    const __int128 p = pow10(Scale - places);
    return fromUnits(roundDiv(m_units, p) * p);
}

double Decimal::toDouble() const
{
    return static_cast<double>(m_units / One) + static_cast<double>(m_units % One) / static_cast<double>(One);
}

QString Decimal::format(QChar decimalPoint, int minPlaces) const
{
    __int128 a = m_units < 0 ? -m_units : m_units;
    __int128 ip = a / One, fp = a % One;
    char buf[64];
    int n = 0;
    do { buf[n++] = char('0' + int(ip % 10)); ip /= 10; } while (ip > 0);
    QString out;
    out.reserve(n + Scale + 2);
    if (m_units < 0) out += u'-';
    while (n > 0) out += QChar(buf[--n]);
    char frac[Scale];
    for (int i = Scale - 1; i >= 0; --i) { frac[i] = char('0' + int(fp % 10)); fp /= 10; }
    int last = Scale;
    while (last > minPlaces && frac[last - 1] == '0') --last;
    if (last > 0) {
        out += decimalPoint;
        for (int i = 0; i < last; ++i) out += QChar(frac[i]);
    }
    return out;
}

QString Decimal::toString() const { return format(u'.'); }

Decimal operator*(Decimal a, Decimal b)
{
    return Decimal::fromUnits(roundDiv(a.m_units * b.m_units, Decimal::One));
}

Decimal operator/(Decimal a, Decimal b)
{
    if (b.m_units == 0) throw korvo::Error(QStringLiteral("Divisão por zero"));
    return Decimal::fromUnits(roundDiv(a.m_units * Decimal::One, b.m_units));
}

} // namespace db
