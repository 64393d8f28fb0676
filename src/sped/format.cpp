#include "format.h"

namespace sped {

namespace {

// Writes |units| of 10^-Scale with at least minPlaces and at most maxPlaces decimals.
void appendUnits(QByteArray& out, __int128 units, int minPlaces)
{
    const bool negative = units < 0;
    unsigned __int128 a = negative ? static_cast<unsigned __int128>(-units) : static_cast<unsigned __int128>(units);
    const unsigned __int128 one = static_cast<unsigned __int128>(db::Decimal::One);
    unsigned __int128 ip = a / one;
    unsigned long long fp = static_cast<unsigned long long>(a % one);
    char buf[64];
    int n = 0;
    do { buf[n++] = char('0' + int(ip % 10)); ip /= 10; } while (ip > 0);
    char frac[db::Decimal::Scale];
    for (int i = db::Decimal::Scale - 1; i >= 0; --i) { frac[i] = char('0' + int(fp % 10)); fp /= 10; }
    int last = db::Decimal::Scale;
    while (last > minPlaces && frac[last - 1] == '0') --last;
    if (negative && (a != 0)) out.append('-');
    while (n > 0) out.append(buf[--n]);
    if (last > 0) {
        out.append(',');
        out.append(frac, last);
    }
}

} // namespace

void appendAmount(QByteArray& out, db::Decimal value) { appendUnits(out, value.units(), 0); }

void appendFixed(QByteArray& out, db::Decimal value, int places)
{
    const db::Decimal r = value.round(places);
    // A value that rounds to zero is written without a sign.
    appendUnits(out, r.units(), places);
}

void appendDate(QByteArray& out, QDate value)
{
    if (!value.isValid()) return;
    const int d = value.day(), m = value.month(), y = value.year();
    char b[8] = {char('0' + d / 10), char('0' + d % 10), char('0' + m / 10), char('0' + m % 10),
                 char('0' + (y / 1000) % 10), char('0' + (y / 100) % 10), char('0' + (y / 10) % 10), char('0' + y % 10)};
    out.append(b, 8);
}

void appendNumber(QByteArray& out, qint64 value)
{
    char buf[24];
    int n = 0;
    unsigned long long a = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do { buf[n++] = char('0' + int(a % 10)); a /= 10; } while (a > 0);
    if (value < 0) out.append('-');
    while (n > 0) out.append(buf[--n]);
}

QByteArray amount(db::Decimal value) { QByteArray b; appendAmount(b, value); return b; }
QByteArray fixed(db::Decimal value, int places) { QByteArray b; appendFixed(b, value, places); return b; }
QByteArray date(QDate value) { QByteArray b; appendDate(b, value); return b; }
QByteArray number(qint64 value) { QByteArray b; appendNumber(b, value); return b; }

} // namespace sped
