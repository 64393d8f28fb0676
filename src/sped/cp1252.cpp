#include "cp1252.h"

namespace sped::cp1252 {

qsizetype append(QByteArray& out, QStringView text)
{
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    const qsizetype start = out.size();
    out.resize(start + n);
    char* dst = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) { dst[i] = char(c); continue; }
        const int b = encode(c);
        if (b < 0) {
            out.resize(start + i);
            return i;
        }
        dst[i] = char(b);
    }
    return -1;
}

QString decode(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 && b < 0xA0 && detail::high[b - 0x80] != 0)
            d[i] = detail::high[b - 0x80];
        else
            d[i] = char16_t(b);
    }
    return s;
}

QString describeCharacter(QStringView text, qsizetype i)
{
    char32_t cp = text[i].unicode();
    QString shown = text.mid(i, 1).toString();
    if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
        shown = text.mid(i, 2).toString();
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) shown.clear();  // controls: code point only
    const QString code = QStringLiteral("U+") + QString::number(uint(cp), 16).toUpper().rightJustified(4, u'0');
    return shown.isEmpty() ? code : QStringLiteral("\"%1\" (%2)").arg(shown, code);
}

} // namespace sped::cp1252
