/*
 * Checks that soap::CheckedMetaData accepts an interface only when each method's position equals
 * its index, and that soap::MethodAt then finds methods by position. A table that breaks the rule
 * raises std::logic_error, which names the first entry out of place.
 */
#include "soap/remotable/Invokable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Methods are named after their index, not their position, so an error text shows which entry is
// wrong: positions {1, 0} are reported for Op0.
soap::TIntfMetaData Intf(std::vector<int> positions)
{
    soap::TIntfMetaData intf{"INotes", "{1}", {}};
    for (std::size_t i = 0; i < positions.size(); ++i)
        intf.Methods.push_back({"Op" + std::to_string(i), positions[i], {}, nullptr});
    return intf;
}

TEST(InvokableMetaData, APositionIsTheMethodsIndex)
{
    struct Case {
        const char* name;
        std::vector<int> positions;
        std::string error; // empty: accepted
    } cases[] = {
        {"no methods", {}, ""},
        {"in order", {0, 1, 2}, ""},
        {"swapped", {1, 0}, "INotes.Op0 has position 1 at index 0"},
        {"a gap", {0, 2}, "INotes.Op1 has position 2 at index 1"},
        {"negative", {-1}, "INotes.Op0 has position -1 at index 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const soap::TIntfMetaData intf = soap::CheckedMetaData(Intf(c.positions));
            // A row that expects an error fails here if nothing was thrown, because its text is
            // not empty.
            EXPECT_EQ(c.error, "");
            for (std::size_t i = 0; i < c.positions.size(); ++i)
                EXPECT_EQ(soap::MethodAt(intf, static_cast<int>(i)), &intf.Methods[i]);
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

TEST(InvokableMetaData, MethodAtOutsideTheTableIsNull)
{
    const soap::TIntfMetaData intf = soap::CheckedMetaData(Intf({0, 1}));
    // The table has two entries, so -1 and 2 are the nearest positions outside it.
    for (const int pos : {-1, 2, 100}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(soap::MethodAt(intf, pos), nullptr);
    }
}

} // namespace
