/*
 * Pins the text that soap::TXSDateTime gives for local times, UTC times and text handed to it. A
 * local time gets the offset that the current time zone has at that moment, a UTC time ends in Z
 * whatever the zone, and text is kept without being parsed. Zones are switched with a
 * TimeZoneScope around each case.
 */
#include "soap/remotable/XSDateTime.h"
#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace std::chrono;

// Yields a wall-clock time without any zone; the offset is added later, by SetLocalDateTime.
soap::TXSDateTime::LocalTime Local(int y, unsigned m, unsigned d, int h, int min, int s, int ms)
{
    return local_days{year{y} / m / d} + hours{h} + minutes{min} + seconds{s} + milliseconds{ms};
}

TEST(TXSDateTime, LocalTimeGetsTheZoneOffsetOfThatMoment)
{
    struct Case {
        const char* tz;
        soap::TXSDateTime::LocalTime local;
        const char* text;
    };
    // In these POSIX zone strings the sign is reversed: "<+03>-3" lies three hours ahead of UTC
    // and gives +03:00, while EST5 gives -05:00. The last two rows use a rule with summer time
    // from the second Sunday in March to the first Sunday in November, so July gets -04:00 and
    // January -05:00.
    const Case cases[] = {
        {"<+03>-3", Local(2024, 3, 1, 10, 0, 0, 0), "2024-03-01T10:00:00.000+03:00"},
        {"UTC0", Local(2024, 3, 1, 10, 0, 0, 0), "2024-03-01T10:00:00.000Z"},
        {"EST5", Local(2024, 3, 1, 10, 0, 0, 0), "2024-03-01T10:00:00.000-05:00"},
        {"EST5", Local(1999, 12, 31, 23, 59, 59, 7), "1999-12-31T23:59:59.007-05:00"},
        {"<+0530>-5:30", Local(2024, 11, 5, 0, 5, 9, 250), "2024-11-05T00:05:09.250+05:30"},
        // summer and winter time of one zone
        {"EST5EDT,M3.2.0,M11.1.0", Local(2024, 7, 1, 12, 0, 0, 0), "2024-07-01T12:00:00.000-04:00"},
        {"EST5EDT,M3.2.0,M11.1.0", Local(2024, 1, 15, 12, 0, 0, 0), "2024-01-15T12:00:00.000-05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.text);
        // Has to come before the conversion, since the offset depends on the zone in force.
        support::TimeZoneScope zone(c.tz);
        soap::TXSDateTime d;
        d.SetLocalDateTime(c.local);
        EXPECT_EQ(d.NativeToXS(), c.text);
    }
}

TEST(TXSDateTime, UTCTimeAlwaysEndsInZ)
{
    struct Case {
        soap::TXSDateTime::UTCTime utc;
        const char* text;
    };
    // The second row is one millisecond before the epoch, a count of -1. Rounding that towards
    // zero when splitting off the seconds would give 1970 instead of 23:59:59.999.
    const Case cases[] = {
        {sys_days{2024y / 3 / 1} + 7h, "2024-03-01T07:00:00.000Z"},
        {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 999ms, "1969-12-31T23:59:59.999Z"},
        {sys_days{2024y / 2 / 29} + 12ms, "2024-02-29T00:00:00.012Z"},
    };
    // The same texts are expected in each zone, which shows that the local offset does not leak
    // into UTC values.
    for (const char* tz : {"<+03>-3", "UTC0", "EST5"}) {
        support::TimeZoneScope zone(tz);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tz) + " " + c.text);
            soap::TXSDateTime d;
            d.SetUTCDateTime(c.utc);
            EXPECT_EQ(d.NativeToXS(), c.text);
        }
    }
}

TEST(TXSDateTime, TextIsHeldUnchanged)
{
    // The text has no milliseconds and none are added. The second value shows that text which is
    // no date is accepted too.
    soap::TXSDateTime d(std::string("2024-03-01T10:00:00+03:00"));
    EXPECT_EQ(d.NativeToXS(), "2024-03-01T10:00:00+03:00");
    d.XSToNative("not a date");
    EXPECT_EQ(d.NativeToXS(), "not a date");
}

TEST(TXSDateTime, IsAScalarTypeCreatingEmptyDateTimes)
{
    const soap::TTypeInfo& t = soap::TXSDateTime::StaticType();
    EXPECT_EQ(t.Kind, soap::TTypeKind::Scalar);
    auto created = t.Create();
    // Stops the test on a null result, since the lines below dereference the object.
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(&created->Type(), &t);
    EXPECT_EQ(static_cast<soap::TXSDateTime&>(*created).NativeToXS(), "");
}

} // namespace
