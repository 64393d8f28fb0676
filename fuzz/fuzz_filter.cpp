// The search and filter statement builder with the input typed into its values (the part
// before the first NUL byte as the first value, the rest as the second) and as a column
// name, on the engine the input's length picks.
#include "filterchecks.h"
#include "fuzzinput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* nul = std::find(data, data + size, std::uint8_t(0));
    const std::size_t first = static_cast<std::size_t>(nul - data);
    const QString typed = fuzz::utf8(data, first);
    const QString typed2 = first < size ? fuzz::utf8(nul + 1, size - first - 1) : QString();
    const db::Engine engine = size % 2 ? db::Engine::SQLite : db::Engine::PostgreSQL;
    fuzz::check(filterchecks::checkTypedText(typed, typed2, engine));
    fuzz::check(filterchecks::checkColumnName(fuzz::utf8(data, size), engine));
    return 0;
}
