// The parsers of the database layer that see user text, fed thousands of generated inputs
// (fixed seeds): the named-parameter parser, where text inside literals, quoted names and
// comments must never become a parameter, and the PostgreSQL target, where no value of
// the address may reach the connection other than as its own option's value. The
// properties live in parserchecks.h, shared with the fuzz targets of fuzz/.
#include "parserchecks.h"
#include "randomtext.h"

#include <gtest/gtest.h>

TEST(RandomisedNamedParameters, AnyTextParsesIntoConsistentPlaceholders)
{
    testdb::RandomText random(18);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(parserchecks::checkNamedParameters(random.text(24)), "");
}

// Statements made of literals, quoted names and comments full of hostile text, casts and
// parameters: the parameters are found, in order, and everything else is copied as it is.
TEST(RandomisedNamedParameters, OnlyParametersOutsideLiteralsAndCommentsAreReplaced)
{
    testdb::RandomText random(1818);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(parserchecks::checkBuiltStatement(parserchecks::buildStatement(random)), "");
}

TEST(RandomisedPostgresTarget, NoAddressSlipsAPasswordOrAKeywordPastTheCheck)
{
    // Found by fuzz/fuzz_postgres_target: a keyword ending in a newline passed the check
    // of keywords, so "password\n" reached libpq as a password.
    for (const char* found : {"postgresql://u@h/d?z\n", "postgresql://u@h/d?password%0A=x", "postgresql://u@h/d?host%0A=/tmp"}) {
        bool ok = true;
        ASSERT_EQ(parserchecks::checkPostgresTarget(QString::fromUtf8(found), &ok), "");
        EXPECT_FALSE(ok) << found;
    }
    testdb::RandomText random(5432);
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        bool ok = false;
        ASSERT_EQ(parserchecks::checkPostgresTarget(parserchecks::randomAddress(random), &ok), "");
        accepted += ok;
    }
    EXPECT_GT(accepted, 500);  // the generator reaches the accepting paths too
}

// Addresses built from their parts (hostile values included, correctly encoded) give
// the same parts back, each option's value exactly as given.
TEST(RandomisedPostgresTarget, PartsOfAnAddressComeBackAsGiven)
{
    testdb::RandomText random(15);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(parserchecks::checkAddressParts(parserchecks::buildAddress(random)), "");
}
