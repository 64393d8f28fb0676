// The named-parameter parser on any text, and on statements whose literals, quoted names,
// comments, casts and parameters the input chooses.
#include "fuzzinput.h"
#include "parserchecks.h"
#include "randomtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::check(parserchecks::checkNamedParameters(fuzz::utf8(data, size)));
    fuzz::check(parserchecks::checkNamedParameters(fuzz::utf16(data, size)));
    testdb::RandomText choices(data, size);
    fuzz::check(parserchecks::checkBuiltStatement(parserchecks::buildStatement(choices)));
    return 0;
}
