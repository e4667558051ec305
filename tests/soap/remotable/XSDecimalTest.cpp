/*
 * Pins the text that soap::TXSDecimal gives for numbers and for text handed to it. Numbers become
 * the shortest plain decimal text, text is kept as it is, and a number that is not finite is
 * refused.
 */
#include "soap/remotable/XSDecimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace {

TEST(TXSDecimal, NumberGivesShortestPlainDecimalText)
{
    struct Case {
        double value;
        const char* text;
    };
    // Very large and very small values are written out without an exponent, so 1e-7 becomes
    // 0.0000001. Negative zero loses its sign, and whole numbers get no decimal point.
    const Case cases[] = {
        {1234567.5, "1234567.5"},
        {12.5, "12.5"},
        {-150.75, "-150.75"},
        {0.1, "0.1"},
        {12.505, "12.505"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {-2.5e-3, "-0.0025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        soap::TXSDecimal d(c.value);
        EXPECT_EQ(d.NativeToXS(), c.text);
    }
}

TEST(TXSDecimal, TextIsHeldUnchanged)
{
    // Spaces, comma and exponent all survive, as the text is neither parsed nor normalized;
    // "0012.500" likewise keeps its zeros.
    soap::TXSDecimal d(std::string(" 1,50e3 "));
    EXPECT_EQ(d.NativeToXS(), " 1,50e3 ");
    d.XSToNative("0012.500");
    EXPECT_EQ(d.NativeToXS(), "0012.500");
    d.SetNumber(2);
    EXPECT_EQ(d.NativeToXS(), "2");
}

TEST(TXSDecimal, NonFiniteNumberIsRefusedAndValueKept)
{
    soap::TXSDecimal d(std::string("7.25"));
    // The refusal must happen before the stored text is touched: after both throws the value is
    // still 7.25.
    EXPECT_THROW(d.SetNumber(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(d.SetNumber(-std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_EQ(d.NativeToXS(), "7.25");
}

TEST(TXSDecimal, IsAScalarTypeCreatingEmptyDecimals)
{
    const soap::TTypeInfo& t = soap::TXSDecimal::StaticType();
    EXPECT_EQ(t.Kind, soap::TTypeKind::Scalar);
    auto created = t.Create();
    ASSERT_NE(created, nullptr);
    // The created object has to report the same description object, compared by address, that
    // created it.
    EXPECT_EQ(&created->Type(), &t);
    EXPECT_EQ(static_cast<soap::TXSDecimal&>(*created).NativeToXS(), "");
}

} // namespace
