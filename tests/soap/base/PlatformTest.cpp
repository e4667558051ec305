/*
 * Checks the platform layer on the running system: time zone offsets and calendars, wiping memory,
 * random bits and waiting on sockets. The time tests set the zone through a scope object that must
 * live as long as the calls that depend on it. The socket test is one sequence on a single watch,
 * where each step relies on the bytes left unread and the registrations made by the steps before
 * it.
 */
#include "soap/base/Platform.h"

#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

TEST(Platform, LocalUtcOffsetFollowsTheZoneAndItsSummerTime)
{
    // 2024-01-15 12:00 UTC and 2024-07-15 12:00 UTC.
    constexpr std::time_t winter = 1705320000;
    constexpr std::time_t summer = 1721044800;
    struct Case {
        const char* zone;
        std::time_t instant;
        // Seconds to add to UTC. The zone strings follow POSIX, where the sign is turned round:
        // "<+03>-3" lies east and gives 10800, "<-0530>5:30" lies west and gives -19800. The CET
        // rule has summer time from the last Sunday of March to the last of October, so July gives
        // 7200.
        long offset;
    } cases[] = {
        {"UTC0", winter, 0},
        {"<+03>-3", winter, 3 * 3600},
        {"<-0530>5:30", summer, -(5 * 3600 + 1800)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const support::TimeZoneScope zone(c.zone);
        EXPECT_EQ(soap::platform::LocalUtcOffsetSeconds(c.instant), c.offset);
    }
}

TEST(Platform, SecureZeroClearsEveryByte)
{
    std::string secret = "S3cr3t#PW";
    soap::platform::SecureZero(secret.data(), secret.size());
    EXPECT_EQ(secret, std::string(9, '\0'));
    // A null pointer with length 0 has to be accepted; there is nothing to clear.
    soap::platform::SecureZero(nullptr, 0);
}

// Not a constant, a counter or a few bits spread over 64.
TEST(Platform, RandomBitsVaryInEveryBit)
{
    std::set<std::uint64_t> seen;
    // `any` gathers the bits seen as 1 and `all` keeps those that were 1 in each draw. A bit stuck
    // at 0 is missing from `any`, one stuck at 1 stays in `all`. With fair bits a false alarm has
    // odds of about 1 in 2^53.
    std::uint64_t any = 0, all = ~std::uint64_t{0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bits = soap::platform::RandomBits();
        seen.insert(bits);
        any |= bits;
        all &= bits;
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(any, ~std::uint64_t{0});
    EXPECT_EQ(all, 0u);
}

TEST(Platform, CalendarsBreakAnInstantDownInUtcAndInTheLocalZone)
{
    constexpr std::time_t instant = 1705320000; // 2024-01-15 12:00:00 UTC
    const support::TimeZoneScope zone("<+03>-3");
    const std::tm utc = soap::platform::UtcCalendar(instant);
    const std::tm local = soap::platform::LocalCalendar(instant);
    // tm_year counts from 1900 and tm_mon from 0, so January is 0.
    EXPECT_EQ(utc.tm_year + 1900, 2024);
    EXPECT_EQ(utc.tm_mon, 0);
    EXPECT_EQ(utc.tm_mday, 15);
    EXPECT_EQ(utc.tm_hour, 12);
    EXPECT_EQ(local.tm_hour, 15);
    EXPECT_EQ(local.tm_min, 0);
}

TEST(Platform, SocketWatchReportsReadinessAndTakesASocketNumberGivenAgain)
{
    using soap::platform::TSocketWatch;
    TSocketWatch watch;
    TSocketWatch::TEvent events[4];
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(watch.Watch(pair[0], TSocketWatch::Readable, false));
    // Nothing has been written yet, and a wait of 0 returns at once with no events.
    EXPECT_EQ(watch.Wait(events, 0), 0u);
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    ASSERT_EQ(watch.Wait(events, 1000), 1u);
    EXPECT_EQ(events[0].Socket, pair[0]);
    EXPECT_EQ(events[0].What, TSocketWatch::Readable);
    // Watched for writing too, then forgotten.
    ASSERT_TRUE(watch.Watch(pair[0], TSocketWatch::Readable | TSocketWatch::Writable, true));
    // The "x" was never read, so the socket is still readable and is reported again, now together
    // with Writable in one event.
    ASSERT_EQ(watch.Wait(events, 1000), 1u);
    EXPECT_EQ(events[0].What, TSocketWatch::Readable | TSocketWatch::Writable);
    watch.Forget(pair[0]);
    EXPECT_EQ(watch.Wait(events, 0), 0u);

    // A socket closed while watched leaves the watch; a new socket with its
    // number, given as known, is watched all the same.
    ASSERT_TRUE(watch.Watch(pair[0], TSocketWatch::Readable, false));
    // A new descriptor gets the lowest free number, so closing both sockets makes the next pair
    // reuse this one. The ASSERT below stops the test if that did not happen, as the following
    // steps would prove nothing.
    const int number = pair[0];
    ::close(pair[0]);
    ::close(pair[1]);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(pair[0], number);
    // The last argument says the socket is already known, but closing it removed it from the
    // watch. Watch has to cope with that and register it anew.
    ASSERT_TRUE(watch.Watch(pair[0], TSocketWatch::Readable, true));
    ASSERT_EQ(::write(pair[1], "y", 1), 1);
    ASSERT_EQ(watch.Wait(events, 1000), 1u);
    EXPECT_EQ(events[0].Socket, number);
    // A hang-up shows as a failure, with the reading it allows.
    ::close(pair[1]);
    ASSERT_EQ(watch.Wait(events, 1000), 1u);
    // The unread "y" keeps the socket readable, so other bits may be set beside Failed; only
    // Failed is tested.
    EXPECT_NE(events[0].What & TSocketWatch::Failed, 0u);
    ::close(pair[0]);
}

} // namespace
