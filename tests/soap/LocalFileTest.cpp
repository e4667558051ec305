#include "soap/LocalFile.h"

#include "soap/Exceptions.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(LocalFile, ReadsUpToTheLimitAndRefusesMoreNamingTheLimit)
{
    const support::TempDir dir;
    struct Case {
        const char* Name;
        std::string Path;
        std::size_t Limit;
        std::string Content; // expected
        std::string Error;   // expected instead, when not empty
    };
    std::ofstream(dir.File("four")) << "abcd";
    std::ofstream(dir.File("empty"));
    const std::string four = dir.File("four").string();
    const std::string missing = dir.File("missing").string();
    const Case cases[] = {
        {"under the limit", four, 5, "abcd", ""},
        {"exactly the limit", four, 4, "abcd", ""},
        {"one byte over", four, 3, "", "File \"" + four + "\" is larger than the limit of 3 bytes (3 bytes) for local files"},
        {"empty file", dir.File("empty").string(), 4, "", ""},
        {"zero limit", four, 0, "", "File \"" + four + "\" is larger than the limit of 0 bytes (0 bytes) for local files"},
        {"device without end", "/dev/zero", std::size_t{1} << 20, "",
         "File \"/dev/zero\" is larger than the limit of 1 MiB (1048576 bytes) for local files"},
        {"missing file", missing, 4, "", "Cannot open file \"" + missing + "\". No such file or directory"},
        {"directory", dir.Path().string(), 4, "", "Cannot open file \"" + dir.Path().string() + "\". Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            EXPECT_EQ(soap::ReadLocalFile(c.Path, c.Limit), c.Content);
            EXPECT_EQ(c.Error, "");
        } catch (const soap::Exception& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST(LocalFile, SizeTextUsesTheLargestWholeUnit)
{
    EXPECT_EQ(soap::SizeText(soap::LocalFileLimit), "256 MiB");
    EXPECT_EQ(soap::SizeText(2048), "2 KiB");
    EXPECT_EQ(soap::SizeText(1000), "1000 bytes");
    EXPECT_EQ(soap::SizeText(1), "1 byte");
}

} // namespace
