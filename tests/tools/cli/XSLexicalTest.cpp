/*
 * Holds the two lexical predicates for XML Schema decimals and date-times to tables of texts. Each
 * test walks its table and compares the predicate's answer with the flag beside the text. The
 * checks don't stop the loop, and the trace names the text, so one run shows every row that fails.
 */
#include "tools/cli/XSLexical.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string Text;
    bool Valid;
};

TEST(XSLexical, DecimalForms)
{
    // Digits may be missing on one side of the point but not on both. Blanks around the number are
    // not stripped, and an exponent or NaN is refused.
    const Case cases[] = {
        {"12", true},     {"-0.50", true}, {"+3.", true},  {".5", true},     {"0012.5000", true},
        {"", false},      {"-", false},    {".", false},   {"12,5", false},  {"1e3", false},
        {"1.2.3", false}, {" 1", false},   {"1 ", false},  {"--1", false},   {"NaN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(tools::IsXSDecimal(c.Text), c.Valid);
    }
}

TEST(XSLexical, DateTimeFormsWithRealCalendarDaysAndZones)
{
    // 1900 divides by 100 but not by 400 and has no 29 February; 2000 has one. Hour 24 passes only
    // as 24:00:00, and an offset ends at 14:00.
    const Case cases[] = {
        {"2024-03-01T10:00:00.000+03:00", true},
        {"2024-03-01T10:00:00", true},
        {"2024-03-01T10:00:00Z", true},
        {"2024-02-29T23:59:59.999999-05:00", true},
        {"-0044-03-15T12:00:00", true},
        {"12024-01-01T00:00:00", true},
        {"2024-03-01T24:00:00", true},
        {"2024-03-01T00:00:00+14:00", true},
        {"2023-02-29T10:00:00", false},
        {"1900-02-29T10:00:00", false},
        {"2000-02-29T10:00:00", true},
        {"2024-04-31T10:00:00", false},
        {"2024-13-01T10:00:00", false},
        {"2024-03-01", false},
        {"2024-03-01 10:00:00", false},
        {"2024-03-01T10:00", false},
        {"2024-03-01T25:00:00", false},
        {"2024-03-01T24:00:01", false},
        {"2024-03-01T10:60:00", false},
        {"2024-03-01T10:00:00.", false},
        {"2024-03-01T10:00:00+3:00", false},
        {"2024-03-01T10:00:00+14:30", false},
        {"2024-03-01T10:00:00+03:00Z", false},
        {"24-03-01T10:00:00", false},
        {"02024-03-01T10:00:00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(tools::IsXSDateTime(c.Text), c.Valid);
    }
}

} // namespace
