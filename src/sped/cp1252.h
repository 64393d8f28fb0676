#pragma once
// Windows-1252, the code page of SPED files.
//
// The encoder is our own so that a character the code page cannot hold is refused
// (never replaced by "?"), and so that the common case (ASCII) costs one comparison.
// The C1 controls U+0080..U+009F are refused as well: the five byte values that
// Windows-1252 leaves undefined would otherwise round-trip into text that no SPED
// validator reads back as the same character.
#include <QByteArray>
#include <QString>

namespace sped::cp1252 {

// The byte for one UTF-16 code unit, or -1 when Windows-1252 has no such character
// (surrogates included: no character outside the Basic Multilingual Plane fits).
inline int encode(char16_t c);

// Appends the encoding of text to out. Returns the index in text of the first code
// unit that cannot be encoded, or -1 when everything was appended.
qsizetype append(QByteArray& out, QStringView text);

// Decodes bytes of the code page (every byte maps to one character; the five undefined
// bytes map to the C1 control of the same value).
QString decode(QByteArrayView bytes);

// The character starting at text[i], as shown in messages: the character and its code
// point ("€" U+20AC); for a surrogate pair, the whole pair.
QString describeCharacter(QStringView text, qsizetype i);

// --- inline part -------------------------------------------------------------------

namespace detail {
// Unicode characters of bytes 0x80..0x9F; 0 where the byte is undefined.
inline constexpr char16_t high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace detail

inline int encode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (detail::high[i] == c) return 0x80 + i;
    return -1;
}

} // namespace sped::cp1252
