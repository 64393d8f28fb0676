// The PostgreSQL target on any text (as a whole address and after the scheme), on
// addresses of hostile pieces the input chooses, and on addresses built from parts.
#include "fuzzinput.h"
#include "parserchecks.h"
#include "randomtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::utf8(data, size);
    fuzz::check(parserchecks::checkPostgresTarget(text));
    fuzz::check(parserchecks::checkPostgresTarget(QStringLiteral("postgresql://") + text));
    fuzz::check(parserchecks::checkPostgresTarget(QStringLiteral("postgresql://u@h/d?") + text));
    testdb::RandomText pieces(data, size);
    fuzz::check(parserchecks::checkPostgresTarget(parserchecks::randomAddress(pieces)));
    testdb::RandomText parts(data, size);
    fuzz::check(parserchecks::checkAddressParts(parserchecks::buildAddress(parts)));
    return 0;
}
