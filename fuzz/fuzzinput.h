#pragma once
// What the fuzz targets share: the input read as text, and a broken property stopping the
// run as a crash would, so that libFuzzer keeps the input and reports it.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The bytes as UTF-8, as a user types or pastes text (invalid sequences become U+FFFD).
inline QString utf8(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The bytes as raw UTF-16 units: lone surrogates and NULs reach the parser as they are.
inline QString utf16(const std::uint8_t* data, std::size_t size)
{
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < size; i += 2) text[static_cast<qsizetype>(i / 2)] = QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

inline void check(const std::string& failure)
{
    if (failure.empty()) return;
    std::fprintf(stderr, "property broken: %s\n", failure.c_str());
    std::abort();
}

} // namespace fuzz
