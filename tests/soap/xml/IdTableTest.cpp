#include "soap/xml/IdTable.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

const soap::TSOAPNode* Node(std::size_t i) { return reinterpret_cast<const soap::TSOAPNode*>(0x1000 + 16 * i); }

TEST(IdTable, FindsEveryEnteredIdExactlyAndKeepsTheFirstOfTwo)
{
    soap::TIdTable table;
    std::deque<std::string> ids; // views into these stay valid
    struct Case {
        const char* Name;
        std::string Id;
    };
    const Case kinds[] = {
        {"empty", ""},         {"short", "7"},          {"eight bytes", "12345678"},
        {"long", std::string(100, 'x')}, {"Turkish", "İş-ğ"}, {"with NUL", std::string("a\0b", 3)},
    };
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].Name);
        ids.push_back(kinds[i].Id);
        EXPECT_TRUE(table.Insert(ids.back(), Node(i)));
        EXPECT_FALSE(table.Insert(std::string(ids.back()), Node(999))) << "a second element with the same id";
    }
    // Enough ids to make the table grow several times.
    for (std::size_t i = 0; i < 5000; ++i) {
        ids.push_back(std::to_string(i + 10));
        ASSERT_TRUE(table.Insert(ids.back(), Node(100 + i)));
    }
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].Name);
        EXPECT_EQ(table.Find(kinds[i].Id), Node(i));
    }
    for (std::size_t i = 0; i < 5000; ++i)
        ASSERT_EQ(table.Find(std::to_string(i + 10)), Node(100 + i));
    for (const char* missing : {"5010", "a", "1234567", "123456789", "İş", "a\0"})
        EXPECT_EQ(table.Find(missing), nullptr) << missing;
    EXPECT_EQ(soap::TIdTable().Find("1"), nullptr);
}

// Places number the ids in the order they came, in whichever way, so that
// a reader can keep a mark per id in a plain array.
TEST(IdTable, PlacesFollowTheOrderTheIdsWereEntered)
{
    soap::TIdTable table;
    const std::string ids[] = {"b", "a", "c", "d"};
    table.Append(ids[0], Node(0));
    table.Append(ids[1], Node(1));
    EXPECT_EQ(table.Size(), 0u) << "appended ids count once sealed";
    EXPECT_TRUE(table.Seal());
    EXPECT_TRUE(table.Insert(ids[2], Node(2)));
    table.Append(ids[3], Node(3));
    EXPECT_TRUE(table.Seal());
    EXPECT_EQ(table.Size(), 4u);
    // Looked up out of order, then in order, as a reader does.
    for (const std::size_t i : {3u, 0u, 2u, 1u, 0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(table.Place(ids[i]), i);
    }
    EXPECT_EQ(table.Place("e"), std::nullopt);
    EXPECT_EQ(soap::TIdTable().Place("a"), std::nullopt);
}

} // namespace
