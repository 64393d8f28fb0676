// The host's text functions and the calendar of SPED layouts: routines that need no
// database.
#include "routines.h"

#include <algorithm>
#include <array>

namespace hostdb {

QString soNumero(const QString& texto)
{
    QString digits;
    digits.reserve(texto.size());
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9') digits.append(c);
    return digits;
}

namespace {

// Digits of a registration number padded on the left with zeros (a number stored
// without its leading zeros keeps its meaning), or empty when it has more digits than
// the number can have.
QString paddedDigits(const QString& texto, int length)
{
    const QString digits = soNumero(texto);
    if (digits.isEmpty() || digits.size() > length) return {};
    return digits.rightJustified(length, u'0');
}

} // namespace

QString formataCnpj(const QString& texto)
{
    // 99.999.999/9999-99. A text with no digits gives an empty text; one with more than
    // fourteen digits is no CNPJ and comes back as it was, so nothing is cut silently.
    if (soNumero(texto).isEmpty()) return {};
    const QString d = paddedDigits(texto, 14);
    if (d.isEmpty()) return texto;
    return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
}

QString formataCpf(const QString& texto)
{
    // 999.999.999-99, with the same rules as formataCnpj for eleven digits.
    if (soNumero(texto).isEmpty()) return {};
    const QString d = paddedDigits(texto, 11);
    if (d.isEmpty()) return texto;
    return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

std::optional<db::Decimal> safeToNumber(const QString& texto)
{
    // A number is an optional sign, digits, and at most one decimal separator (comma or
    // point) followed by digits; blanks around it are ignored. Anything else, including
    // thousands separators and exponents, is no number. Numbers beyond the exact
    // decimal's range (28 integer digits) are no number either, rather than wrong.
    const QString t = texto.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    QString normal;
    int intDigits = 0, fracDigits = 0;
    bool separator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            normal.append(c);
            (separator ? fracDigits : intDigits)++;
        } else if ((c == u',' || c == u'.') && !separator) {
            separator = true;
            normal.append(u'.');
        } else {
            return std::nullopt;
        }
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    int significant = 0;  // integer digits without leading zeros
    for (QChar c : normal) {
        if (c == u'.') break;
        if (significant > 0 || c != u'0') ++significant;
    }
    if (significant > 28) return std::nullopt;
    const db::Decimal value = db::Decimal::fromString(normal);
    return negative ? -value : value;
}

int nivel(const QString& classificacao)
{
    // "1" is level 1, "1.1.01" level 3; empty parts (a trailing dot) do not count.
    int level = 0;
    for (const QStringView part : QStringView(classificacao).trimmed().split(u'.'))
        if (!part.trimmed().isEmpty()) ++level;
    return level;
}

namespace {

struct LayoutFrom {
    int year;            // first calendar year of the books in this layout
    const char* version;
};

// ECD layouts by the year of the book (acts of the tax authority's SPED programme):
// layout 1 up to the books of 2012, 2 for 2013, 3 for 2014, 4 for 2015, 5 for 2016,
// 6 for 2017, 7 for 2018, 8 for 2019, 9 from 2020 on. Layout 2.00 exists in the
// calendar although this system has no generator for it.
constexpr std::array<LayoutFrom, 8> kEcd{{
    {2013, "2.00"}, {2014, "3.00"}, {2015, "4.00"}, {2016, "5.00"},
    {2017, "6.00"}, {2018, "7.00"}, {2019, "8.00"}, {2020, "9.00"},
}};

// ECF layouts by calendar year, as the tax authority's acts publish them: 0001 for the
// books of 2014 (the first ECF) up to 0012 for those of 2025 (ADE Cofis 2/2026). A year
// outside the calendar has no layout: before 2014 there was no ECF, and after the last
// published layout the year's layout is not known yet.
constexpr int kFirstEcfYear = 2014;
constexpr int kLastEcfYear = 2025;

} // namespace

QString versaoEcd(const QDate& dataInicial)
{
    if (!dataInicial.isValid()) return {};
    const char* version = "1.00";
    for (const LayoutFrom& l : kEcd)
        if (dataInicial.year() >= l.year) version = l.version;
    return QString::fromLatin1(version);
}

QString versaoEcf(const QDate& dataInicial, int situacaoEspecial)
{
    if (!dataInicial.isValid()) return {};
    const int calendarYear = dataInicial.year();
    if (calendarYear < kFirstEcfYear) return {};
    // Extinction, merger, incorporation and split (situations 1 to 6) end the company's
    // period within the year, and their ECF is delivered in that same year, before the
    // year's own layout exists: the tax authority has them written in the layout of the
    // year before (the first layout for an event of the ECF's first year). Other
    // situations are delivered with the normal books of the year.
    int year = calendarYear;
    if (situacaoEspecial >= 1 && situacaoEspecial <= 6) year = std::max(kFirstEcfYear, year - 1);
    if (year > kLastEcfYear) return {};
    return QStringLiteral("%1").arg(year - kFirstEcfYear + 1, 4, 10, QLatin1Char('0'));
}

EcfYears anosEcf() { return {kFirstEcfYear, kLastEcfYear}; }

} // namespace hostdb
