/*
 * Table test of how soap::ElementNameFromExternal turns an external name into an XML element name.
 * A bracketed list yields the value of its first ExtName entry, plain text is taken whole, and
 * everything else falls back to the property name.
 */
#include "soap/remotable/RemClassRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ElementNameFromExternal, ReadsTheExtNameAttributeOrKeepsThePropertyName)
{
    struct Case {
        const char* extName;
        const char* expected;
    };
    // The property name is "prop" in each row, so that result marks the fallback. Quoted values
    // are skipped as units: the ExtName inside Other="ExtName=inner" is not taken for a key. An
    // empty ExtName value counts as none.
    const Case cases[] = {
        {R"([ExtName="type"])", "type"},
        {R"([ExtName='var'])", "var"},
        {"[ExtName=`unit`]", "unit"},
        {R"([Other="x", ExtName="second"])", "second"},
        {R"([Other="x" ExtName="blank"])", "blank"},
        {R"([ Other = "x" ,ExtName = "spaced" ])", "spaced"},
        {R"([ExtName="a b,c"])", "a b,c"},
        {R"([Other="ExtName=inner" ExtName="outer"])", "outer"},
        {R"([ExtName="first" ExtName="second"])", "first"},
        // the key is compared exactly
        {R"([extname="lower"])", "prop"},
        {R"([ExtNames="plural"])", "prop"},
        {R"([Other="x"])", "prop"},
        // not a closed list
        {R"([ExtName="open")", "prop"},
        {"[]", "prop"},
        {"[x", "prop"},
        {R"([ExtName=""])", "prop"},
        // a plain external name is the element name itself
        {"plain", "plain"},
        {"", "prop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extName);
        EXPECT_EQ(soap::ElementNameFromExternal("prop", c.extName), c.expected);
    }
}

} // namespace
