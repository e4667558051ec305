/*
 * Runs the local file functions against real files, FIFOs and a device, in a temporary directory
 * that each test creates for itself. Reading is checked for its size limit, its refusal of things
 * that are not regular files and its time limit; opening for output is checked with a FIFO and
 * with a file that already exists. Failures are compared by the full message text, so a change of
 * wording in the code under test has to be made here too.
 */
#include "soap/base/LocalFile.h"

#include "soap/base/Exceptions.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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
        // A row expects either Content or Error. An empty Error means that the read must succeed,
        // which also holds for the empty file, whose Content is empty as well.
        std::string Error;   // expected instead, when not empty
    };
    std::ofstream(dir.File("four")) << "abcd";
    std::ofstream(dir.File("empty"));
    const std::string four = dir.File("four").string();
    const std::string missing = dir.File("missing").string();
    // Nobody opens this FIFO for writing. A plain blocking open for reading would wait for a
    // writer forever, so these rows also show that the read does not hang.
    const std::string fifo = dir.File("fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLink = dir.File("fifo-link").string();
    std::filesystem::create_symlink(fifo, fifoLink);
    const Case cases[] = {
        {"under the limit", four, 5, "abcd", ""},
        {"exactly the limit", four, 4, "abcd", ""},
        {"one byte over", four, 3, "", "File \"" + four + "\" is larger than the limit of 3 bytes (3 bytes) for local files"},
        {"empty file", dir.File("empty").string(), 4, "", ""},
        {"zero limit", four, 0, "", "File \"" + four + "\" is larger than the limit of 0 bytes (0 bytes) for local files"},
        {"device without end", "/dev/zero", std::size_t{1} << 20, "",
         "File \"/dev/zero\" is a character device, not a regular file; only a regular file is read"},
        {"missing file", missing, 4, "", "Cannot open file \"" + missing + "\". No such file or directory"},
        {"directory", dir.Path().string(), 4, "",
         "File \"" + dir.Path().string() + "\" is a directory, not a regular file; only a regular file is read"},
        {"FIFO without writer", fifo, 4, "", "File \"" + fifo + "\" is a FIFO, not a regular file; only a regular file is read"},
        {"link to a FIFO", fifoLink, 4, "",
         "File \"" + fifoLink + "\" is a FIFO, not a regular file; only a regular file is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A read that succeeds where an error was expected fails at the second check, as c.Error
        // is not empty then. An exception in a row that should succeed fails in the handler, where
        // its message is compared with "".
        try {
            EXPECT_EQ(soap::ReadLocalFile(c.Path, c.Limit), c.Content);
            EXPECT_EQ(c.Error, "");
        } catch (const soap::Exception& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST(LocalFile, ReadingStopsWhenItsTimeLimitHasPassed)
{
    const support::TempDir dir;
    std::ofstream(dir.File("four")) << "abcd";
    // The limit of 4 bytes fits the file exactly, so only the time limit of one nanosecond can end
    // this read. Running late is reported in the result and not thrown.
    const soap::TLocalFileRead late = soap::TryReadLocalFile(dir.File("four"), 4, std::chrono::nanoseconds(1));
    EXPECT_TRUE(late.TimedOut);
    EXPECT_EQ(late.Content, "");
    EXPECT_EQ(soap::TryReadLocalFile(dir.File("four"), 4, std::chrono::seconds(5)).Content, "abcd");
}

TEST(LocalFile, AnOutputFIFOWithoutReaderIsRefusedAtOnceAndOneWithAReaderIsWritten)
{
    const support::TempDir dir;
    const std::string fifo = dir.File("fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        soap::OpenOutputFile(fifo);
        ADD_FAILURE() << "no error";
    } catch (const soap::Exception& e) {
        EXPECT_EQ(e.Message(), "no process reads the FIFO");
    }
    // O_NONBLOCK lets the read end open without a writer. A blocking open would wait here for the
    // writer that this same thread opens only afterwards.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    *soap::OpenOutputFile(fifo) << "trace line\n";
    char got[32] = {};
    // "trace line" and its line feed are 11 bytes. The read does not wait, so the text must have
    // reached the FIFO by the end of the statement above.
    EXPECT_EQ(::read(reader, got, sizeof got), 11);
    EXPECT_STREQ(got, "trace line\n");
    ::close(reader);

    const std::string file = dir.File("trace.txt").string();
    // The old content is longer than the new, so a file opened without being emptied would read
    // back as "newolder and longer trace".
    std::ofstream(file) << "an older and longer trace";
    *soap::OpenOutputFile(file) << "new";
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST(LocalFile, SizeTextUsesTheLargestWholeUnit)
{
    // A unit is used only when it divides the size without a rest: 2048 is 2 * 1024, while 1000 is
    // no multiple of 1024 and stays in bytes.
    EXPECT_EQ(soap::SizeText(soap::LocalFileLimit), "256 MiB");
    EXPECT_EQ(soap::SizeText(2048), "2 KiB");
    EXPECT_EQ(soap::SizeText(1000), "1000 bytes");
    EXPECT_EQ(soap::SizeText(1), "1 byte");
}

} // namespace
