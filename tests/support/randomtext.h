#pragma once
// Random text for the randomised tests of the parsers that see user text: a fixed seed,
// so that a failure repeats, and pieces chosen for the harm they can do to a statement or
// an address (quotes, comment starts and ends, "::", ":name", control characters,
// non-ASCII letters, a character outside the basic plane, separators of URIs and
// connection strings). The fuzz targets (fuzz/) make the same choices from the bytes a
// fuzzer gives instead of from the generator.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <random>

namespace testdb {

class RandomText {
public:
    explicit RandomText(unsigned seed) : m_random(seed) {}
    // Choices read from a fuzzer's input, one or two bytes each; a spent input answers 0,
    // so that every generated piece stays finite.
    RandomText(const unsigned char* data, std::size_t size) : m_bytes(data), m_left(size) {}

    int below(int n)
    {
        if (!m_bytes) return std::uniform_int_distribution<int>(0, n - 1)(m_random);
        unsigned value = 0;
        for (int width = n > 256 ? 2 : 1; width > 0 && m_left > 0; --width, --m_left) value = (value << 8) | *m_bytes++;
        return static_cast<int>(value % static_cast<unsigned>(n));
    }
    bool chance(int percent) { return below(100) < percent; }

    // A piece of hostile text.
    QString piece()
    {
        static const QStringList pieces{
            QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("\""), QStringLiteral("--"), QStringLiteral("/*"),
            QStringLiteral("*/"), QStringLiteral("::"), QStringLiteral(":"), QStringLiteral(":a"), QStringLiteral(":\"X"),
            QStringLiteral(":1"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\t"), QString(QChar(0)),
            QString(QChar(1)), QString(QChar(0x7f)), QStringLiteral("ç"), QStringLiteral("Ã"), QStringLiteral("€"),
            QStringLiteral("\U0001F600"), QStringLiteral(" "), QStringLiteral(";"), QStringLiteral("%"),
            QStringLiteral("_"), QStringLiteral("\\"), QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"),
            QStringLiteral("$1"), QStringLiteral("#"), QStringLiteral("."), QStringLiteral("="), QStringLiteral("&"),
            QStringLiteral("?"), QStringLiteral("@"), QStringLiteral("/"), QStringLiteral("%2F"), QStringLiteral(" OR 1=1"),
            QStringLiteral("password="), QStringLiteral("host="), QStringLiteral("KORVO.CLAUSULA_IN"),
        };
        return pieces[below(int(pieces.size()))];
    }
    // Up to `pieces` pieces of hostile text.
    QString text(int pieces = 8)
    {
        QString out;
        for (int i = below(pieces + 1); i > 0; --i) out += piece();
        return out;
    }
    // A word of letters, digits and underscores, non-ASCII letters included.
    QString word(int longest = 8)
    {
        static const QString letters = QStringLiteral("abcxyzABCXYZ_çãÉ0123456789");
        QString out = QString(letters[below(12)]);
        for (int i = below(longest); i > 0; --i) out += letters[below(int(letters.size()))];
        return out;
    }

private:
    std::mt19937 m_random;
    const unsigned char* m_bytes = nullptr;
    std::size_t m_left = 0;
};

} // namespace testdb
