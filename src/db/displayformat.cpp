#include "displayformat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace db {

namespace {

const QLocale& ptBR()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// Delphi-style date format to Qt's: 'm' is the month unless it follows an hour
// ('hh:mm'), 'n' is the minute.
QString qtDateFormat(const QString& format)
{
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype j = format.indexOf(c, i + 1);
            const QString lit = format.mid(i + 1, (j < 0 ? format.size() : j) - i - 1);
            out += u'\'' + QString(lit).replace(u'\'', QLatin1String("''")) + u'\'';
            i = j < 0 ? format.size() : j;
            continue;
        }
        const QChar l = c.toLower();
        if (l == u'h') { out += u'h'; afterHour = true; }
        else if (l == u'n') { out += u'm'; }
        else if (l == u'm') { out += afterHour ? QChar(u'm') : QChar(u'M'); }
        else if (l == u'd' || l == u'y' || l == u's') { out += l; if (l != u's') afterHour = false; }
        else if (c.isLetter()) { out += u'\'' + QString(c) + u'\''; }
        else { out += c; }
    }
    return out;
}

} // namespace

QString formatNumber(Decimal value, const QString& displayFormat)
{
    const QLocale& loc = ptBR();
    const QString group = loc.groupSeparator(), point = loc.decimalPoint();
    if (displayFormat.isEmpty()) return value.format(point.at(0));

    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : displayFormat) {
            if (!quote.isNull()) { if (c == quote) quote = QChar(); cur += c; continue; }
            if (c == u'\'' || c == u'"') { quote = c; cur += c; continue; }
            if (c == u';') { sections << cur; cur.clear(); continue; }
            cur += c;
        }
        sections << cur;
    }
    QString section = sections[0];
    bool minusSign = value.isNegative();
    if (value.isNegative() && sections.size() > 1 && !sections[1].isEmpty()) { section = sections[1]; minusSign = false; }

    // Split into literal prefix, number pattern and literal suffix.
    QString prefix, pattern, suffix;
    int part = 0;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote) { quote = QChar(); continue; }
            (part == 0 ? prefix : suffix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') { quote = c; continue; }
        const bool placeholder = c == u'0' || c == u'#' || c == u',' || c == u'.';
        if (placeholder && part < 2) { part = 1; pattern += c; continue; }
        if (part == 1) part = 2;
        (part == 0 ? prefix : suffix) += c;
    }
    const bool grouping = pattern.contains(u',');
    const qsizetype dot = pattern.indexOf(u'.');
    const QString intPat = (dot < 0 ? pattern : pattern.left(dot)).remove(u',');
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1).remove(u',');
    const int minInt = int(intPat.count(u'0'));
    const int minFrac = int(fracPat.count(u'0'));
    const int maxFrac = int(fracPat.size());

    const Decimal rounded = value.abs().round(maxFrac);
    if (rounded.isZero() && sections.size() > 2 && !sections[2].isEmpty()) {
        QString zero = sections[2];
        return zero.remove(u'\'').remove(u'"');
    }
    const QString plain = rounded.format(u'.', minFrac);
    const qsizetype p = plain.indexOf(u'.');
    QString intDigits = p < 0 ? plain : plain.left(p);
    QString fracDigits = p < 0 ? QString() : plain.mid(p + 1);
    if (fracDigits.size() > maxFrac) fracDigits.truncate(maxFrac);
    if (intDigits == QLatin1String("0") && minInt == 0) intDigits.clear();
    while (intDigits.size() < minInt) intDigits.prepend(u'0');
    if (grouping)
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3) intDigits.insert(i, group);
    QString number = intDigits;
    if (!fracDigits.isEmpty()) number += point + fracDigits;
    if (minusSign && !rounded.isZero()) number.prepend(u'-');
    return prefix + number + suffix;
}

QString formatDate(const QDate& date, const QString& displayFormat)
{
    if (!date.isValid()) return {};
    return date.toString(qtDateFormat(displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : displayFormat));
}

QString formatDateTime(const QDateTime& value, const QString& displayFormat)
{
    if (!value.isValid()) return {};
    if (displayFormat.isEmpty())
        return value.time() == QTime(0, 0) ? value.date().toString(QStringLiteral("dd/MM/yyyy"))
                                           : value.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return value.toString(qtDateFormat(displayFormat));
}

QDate parseDate(const QString& text)
{
    const QString s = text.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ].*)?$"));
    static const QRegularExpression typed(QStringLiteral("^(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{2}|\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    const auto year = [](const QString& y) {
        const int n = y.toInt();
        return y.size() == 4 ? n : (n < 50 ? 2000 + n : 1900 + n);
    };
    if (const auto m = iso.match(s); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = typed.match(s); m.hasMatch())
        return QDate(year(m.captured(4)), m.captured(3).toInt(), m.captured(1).toInt());
    if (const auto m = digits.match(s); m.hasMatch())
        return QDate(year(m.captured(3)), m.captured(2).toInt(), m.captured(1).toInt());
    return {};
}

} // namespace db
