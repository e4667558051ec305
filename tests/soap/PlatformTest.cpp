#include "soap/Platform.h"

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using soap::platform::TMappedFile;

TEST(Platform, LocalUtcOffsetFollowsTheZoneAndItsSummerTime)
{
    // 2024-01-15 12:00 UTC and 2024-07-15 12:00 UTC.
    constexpr std::time_t winter = 1705320000;
    constexpr std::time_t summer = 1721044800;
    struct Case {
        const char* zone;
        std::time_t instant;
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
    soap::platform::SecureZero(nullptr, 0);
}

TEST(Platform, MappedFileGivesTheBytesOrSaysWhyNot)
{
    support::TempDir dir;
    support::WriteFile(dir.File("full.xml"), std::string("<a>\0</a>", 8));
    support::WriteFile(dir.File("empty.xml"), "");
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a file", dir.File("full.xml").string(), std::string("<a>\0</a>", 8), ""},
        {"an empty file", dir.File("empty.xml").string(), "", ""},
        {"a missing file", dir.File("yok.xml").string(), "", "No such file or directory"},
        {"a directory", dir.Path().string(), "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMappedFile file(c.path);
        EXPECT_EQ(file.IsOpen(), c.error.empty());
        EXPECT_EQ(file.Error(), c.error);
        EXPECT_EQ(file.Bytes(), c.bytes);
    }
}

} // namespace
