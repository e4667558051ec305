/*
 * Runs the settings-file class against real files in a temporary directory and compares both what
 * it returns and the exact bytes it leaves on disk. The larger tests are tables: a loop rebuilds
 * the directory's content for a row, makes a new client::TIniFile on the path, reads or saves one
 * key, and checks the outcome. Reading reports trouble through a fallback value and a problem
 * text, while a refused save throws soap::Exception and must leave what was there before. Rows of
 * one test share the directory, so clearing it comes first in each round. The UTF-16 rows build
 * their input and their expected bytes with the same helper.
 */
#include "client/IniFile.h"

#include "soap/base/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using support::ReadFileOr;
using support::WriteFile;

// Selects both the byte-order mark and the order of the two bytes in each unit that Utf16 writes.
enum class Order { LittleEndian, BigEndian };

// `text` (UTF-8, characters of the basic plane) in UTF-16 with its byte-order mark.
std::string Utf16(std::string_view text, Order order = Order::LittleEndian)
{
    std::string bytes = order == Order::LittleEndian ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
    // The index moves by whole characters at the end of the body, so the header has no increment.
    for (std::size_t i = 0; i < text.size();) {
        // Plain char may be signed, and bytes from 0x80 up would then be negative and fail both
        // comparisons below.
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t c = lead;
        std::size_t length = 1;
        // The larger bound is tested first because a three-byte lead is also at least 0xC0. The
        // masks keep the payload bits of the lead byte: four for three-byte characters, five for
        // two-byte ones.
        if (lead >= 0xE0)
            c = lead & 0x0F, length = 3;
        else if (lead >= 0xC0)
            c = lead & 0x1F, length = 2;
        // Each following byte adds six bits. For "ğ", bytes C4 9F, the lead gives 4, and 4 << 6 |
        // 0x1F is 0x11F, stored as 1F 01 in little-endian and 01 1F in big-endian. The bytes are
        // read without a bounds check, so the text must end on a complete character.
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        // The braces make a string of exactly these two bytes. With parentheses the first would be
        // taken as a repeat count. An ASCII letter gives a zero byte here, which std::string
        // keeps: "A" becomes 41 00 in little-endian.
        bytes += order == Order::LittleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// GoogleTest builds a new fixture for each test, so no file passes from one test to the next, only
// from row to row within a test.
class IniFileTest : public ::testing::Test {
protected:
    // Only names the file. Nothing exists there until a test or a save creates it.
    fs::path Path() const { return FDir.File("TorvexaTest.ini"); }
    // An empty argument means Path(). The marker "<missing>" stands for a file that is not there,
    // so a test can tell that from an empty file, which loads as "".
    std::string Load(const fs::path& path = {}) const { return ReadFileOr(path.empty() ? Path() : path, "<missing>"); }

    support::TempDir FDir;
};

TEST_F(IniFileTest, ReadFollowsTheProfileRules)
{
    const std::string longValue(3000, 'x');
    // "ğ" takes two bytes, so this is 3,000 characters in 6,000 bytes. Cut at 2,047 characters it
    // keeps 4,094 bytes, while a cut at 2,047 bytes would split a letter.
    const std::string longTurkish = [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "ğ";
        return s;
    }();
    // A nullopt file means that none is created, which differs from an empty one. In the last row
    // the quoted value has 3,002 characters: stripping first leaves 2,047 x's, whereas cutting
    // first would lose the closing quote and keep the opening one. In the row with the byte E9,
    // that byte announces a three-byte character but CR follows, so it alone becomes U+FFFD.
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string expected;
    } cases[] = {
        {"missing file gives the fallback", std::nullopt, "fallback"},
        {"missing section gives the fallback", "[Diger]\r\nServisAdres=a\r\n", "fallback"},
        {"missing key gives the fallback", "[Ayarlar]\r\nBaska=a\r\n", "fallback"},
        {"empty value is a value", "[Ayarlar]\r\nServisAdres=\r\n", ""},
        {"plain value", "[Ayarlar]\r\nServisAdres=http://h:1\r\n", "http://h:1"},
        {"names match without regard to case", "[AYARLAR]\r\nservisadres=http://h:2\r\n", "http://h:2"},
        {"blanks around names and value", "  [ Ayarlar ]  \r\n  ServisAdres =  http://h:3  \r\n", "http://h:3"},
        {"double quotes are stripped", "[Ayarlar]\r\nServisAdres=\"http://h:4\"\r\n", "http://h:4"},
        {"single quotes are stripped", "[Ayarlar]\r\nServisAdres='http://h:5'\r\n", "http://h:5"},
        {"unpaired quotes stay", "[Ayarlar]\r\nServisAdres=\"http://h:6'\r\n", "\"http://h:6'"},
        {"a lone quote stays", "[Ayarlar]\r\nServisAdres=\"\r\n", "\""},
        {"only the outer pair goes", "[Ayarlar]\r\nServisAdres=\"\"a\"\"\r\n", "\"a\""},
        {"a key of another section is not taken", "[Diger]\r\nServisAdres=yanlis\r\n[Ayarlar]\r\nBaska=b\r\n",
         "fallback"},
        {"the key after blank lines and comments", "\r\n; not\r\n[Ayarlar]\r\n\r\n;x=y\r\nServisAdres=z\r\n", "z"},
        {"first of two equal keys", "[Ayarlar]\r\nServisAdres=bir\r\nServisAdres=iki\r\n", "bir"},
        {"value may hold '='", "[Ayarlar]\r\nServisAdres=http://h/?a=b\r\n", "http://h/?a=b"},
        {"lines ending in LF only", "[Ayarlar]\nServisAdres=lf\n", "lf"},
        {"last line without line end", "[Ayarlar]\r\nServisAdres=son", "son"},
        {"UTF-8 text", "[Ayarlar]\r\nServisAdres=https://çağrı.örnek\r\n", "https://çağrı.örnek"},
        {"bytes that are no UTF-8 become U+FFFD", "[Ayarlar]\r\nServisAdres=caf\xE9\r\n", "caf\xEF\xBF\xBD"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=bom\r\n", "bom"},
        {"UTF-16 LE with byte-order mark", Utf16("[Ayarlar]\r\nServisAdres=https://ğ:1\r\n"), "https://ğ:1"},
        {"UTF-16 BE with byte-order mark", Utf16("[Ayarlar]\r\nServisAdres=https://ş:2\r\n", Order::BigEndian),
         "https://ş:2"},
        {"3000 characters are cut to 2047", "[Ayarlar]\r\nServisAdres=" + longValue + "\r\n", longValue.substr(0, 2047)},
        {"the cut counts characters, not bytes", "[Ayarlar]\r\nServisAdres=" + longTurkish + "\r\n",
         longTurkish.substr(0, 2 * 2047)},
        {"quotes go before the cut", "[Ayarlar]\r\nServisAdres=\"" + longValue + "\"\r\n", longValue.substr(0, 2047)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is not there is no error, so the first row and those after a
        // nullopt row need no special case.
        fs::remove(Path());
        if (c.file)
            WriteFile(Path(), *c.file);
        const client::TIniFile ini(Path().string());
        const client::TIniRead read = ini.Read("Ayarlar", "ServisAdres", "fallback");
        EXPECT_EQ(read.Value, c.expected);
        // Stays empty even when the fallback was used: a missing file, section or key is an
        // ordinary answer, not a problem.
        EXPECT_EQ(read.Problem, "");
        // The shorter call must agree with Read in every row. It returns the value alone, without
        // the problem text.
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), c.expected);
    }
}

TEST_F(IniFileTest, AFileThatCannotBeReadGivesTheFallbackAndSaysWhy)
{
    // The setups are plain function pointers, so the lambdas capture nothing and get the path as
    // an argument. The length 26 keeps the NUL in the text, which would otherwise end there: 9 for
    // the section, 2 for CR LF, 12 for "ServisAdres=" and 3 for a, NUL and b. An ordinary open of
    // the pipe would wait for a writer and /dev/zero never ends, so these rows finish only if the
    // kind of file is checked before its content is read. The last file exceeds 1 MiB by 26 bytes.
    struct Case {
        const char* name;
        void (*make)(const fs::path& path);
        std::string problem;
    } cases[] = {
        {"a directory under the name", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
        {"two links to each other",
         [](const fs::path& p) {
             // Link texts without a directory are resolved from the directory that holds the link,
             // so each of the two names leads to the other.
             fs::create_symlink("other.ini", p);
             fs::create_symlink(p.filename(), p.parent_path() / "other.ini");
         },
         "Too many levels of symbolic links"},
        {"binary bytes", [](const fs::path& p) { WriteFile(p, std::string("[Ayarlar]\r\nServisAdres=a\0b\r\n", 26)); },
         "not a text file"},
        {"UTF-16 holding a NUL character",
         [](const fs::path& p) { WriteFile(p, Utf16("[Ayarlar]\r\n") + std::string(2, '\0')); }, "not a text file"},
        {"a named pipe nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"more than 1 MiB",
         [](const fs::path& p) { WriteFile(p, "[Ayarlar]\r\nServisAdres=a\r\n" + std::string(1 << 20, ';')); },
         "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows leave folders, links and a second name behind, so the whole directory is rebuilt.
        // remove_all deletes a link itself and does not follow it, so /dev/zero is not touched.
        fs::remove_all(FDir.Path());
        fs::create_directory(FDir.Path());
        c.make(Path());
        const client::TIniRead read = client::TIniFile(Path().string()).Read("Ayarlar", "ServisAdres", "fallback");
        EXPECT_EQ(read.Value, "fallback");
        // The value alone could not tell these rows from a missing key. The problem text is what
        // separates them.
        EXPECT_EQ(read.Problem, c.problem);
    }
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    // The changed line is written anew as name=value, so blanks around its parts go, while the
    // name keeps its spelling in the file. Other lines stay byte for byte, even the invalid FF FE
    // that a read would turn into U+FFFD. A missing key goes behind the last line of its section
    // that is not blank. In the half-unit rows the odd byte 41 must become a whole unit, or all
    // text added after it would be shifted by one byte.
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string value;
        std::string after;
    } cases[] = {
        {"missing file is created", std::nullopt, "https://localhost:8080",
         "[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n"},
        {"empty file gets the section", "", "v", "[Ayarlar]\r\nServisAdres=v\r\n"},
        {"value replaced in place",
         "; kept\r\n[Ayarlar]\r\nOnce=1\r\nServisAdres=eski\r\nSonra=2\r\n[Diger]\r\nServisAdres=x\r\n", "yeni",
         "; kept\r\n[Ayarlar]\r\nOnce=1\r\nServisAdres=yeni\r\nSonra=2\r\n[Diger]\r\nServisAdres=x\r\n"},
        {"other lines keep their bytes", "[Diger]\nA = 1 \n\xFF\xFE broken\r\n[Ayarlar]\r\n  ServisAdres = eski  \r\nB=\"q\"\n",
         "yeni", "[Diger]\nA = 1 \n\xFF\xFE broken\r\n[Ayarlar]\r\nServisAdres=yeni\r\nB=\"q\"\n"},
        {"the file's own spelling of the names stays", "[AYARLAR]\r\nservisadres=eski\r\n", "yeni",
         "[AYARLAR]\r\nservisadres=yeni\r\n"},
        {"missing key goes behind the section's last line", "[Ayarlar]\r\nA=1\r\n\r\n[Diger]\r\nB=2\r\n", "v",
         "[Ayarlar]\r\nA=1\r\nServisAdres=v\r\n\r\n[Diger]\r\nB=2\r\n"},
        {"missing key in the last section", "[Diger]\r\nB=2\r\n[Ayarlar]\r\nA=1\r\n", "v",
         "[Diger]\r\nB=2\r\n[Ayarlar]\r\nA=1\r\nServisAdres=v\r\n"},
        {"missing section is appended", "[Diger]\r\nB=2\r\n", "v", "[Diger]\r\nB=2\r\n[Ayarlar]\r\nServisAdres=v\r\n"},
        {"an unterminated last line gets its line end", "[Diger]\r\nB=2", "v",
         "[Diger]\r\nB=2\r\n[Ayarlar]\r\nServisAdres=v\r\n"},
        {"empty value", "[Ayarlar]\r\nServisAdres=eski\r\n", "", "[Ayarlar]\r\nServisAdres=\r\n"},
        {"text is written in UTF-8", std::nullopt, "https://çağrı:1", "[Ayarlar]\r\nServisAdres=https://çağrı:1\r\n"},
        {"UTF-8 byte-order mark stays", "\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=a\r\n", "b",
         "\xEF\xBB\xBF[Ayarlar]\r\nServisAdres=b\r\n"},
        {"UTF-16 LE stays UTF-16 LE", Utf16("[Ayarlar]\r\nServisAdres=a\r\n[Diger]\r\nC=ğ\r\n"), "https://ş",
         Utf16("[Ayarlar]\r\nServisAdres=https://ş\r\n[Diger]\r\nC=ğ\r\n")},
        {"UTF-16 LE gets a new section in UTF-16 LE", Utf16("[Diger]\r\nC=1\r\n"), "v",
         Utf16("[Diger]\r\nC=1\r\n[Ayarlar]\r\nServisAdres=v\r\n")},
        {"UTF-16 BE stays UTF-16 BE", Utf16("[Ayarlar]\r\nServisAdres=a\r\n[Diger]\r\nC=ğ\r\n", Order::BigEndian),
         "https://ş", Utf16("[Ayarlar]\r\nServisAdres=https://ş\r\n[Diger]\r\nC=ğ\r\n", Order::BigEndian)},
        {"UTF-16 BE gets a new section in UTF-16 BE", Utf16("[Diger]\r\nC=1", Order::BigEndian), "v",
         Utf16("[Diger]\r\nC=1\r\n[Ayarlar]\r\nServisAdres=v\r\n", Order::BigEndian)},
        // Half a unit at the end reads as U+FFFD and is written as that
        // unit: the lines added after it are read back.
        {"UTF-16 BE ending in half a unit", Utf16("[Ayarlar]\r\nC=1", Order::BigEndian) + "\x41", "v",
         Utf16("[Ayarlar]\r\nC=1\uFFFD\r\nServisAdres=v\r\n", Order::BigEndian)},
        {"UTF-16 LE ending in half a unit", Utf16("[Diger]\r\nC=1") + "\x41", "v",
         Utf16("[Diger]\r\nC=1\uFFFD\r\n[Ayarlar]\r\nServisAdres=v\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path());
        if (c.before)
            WriteFile(Path(), *c.before);
        client::TIniFile ini(Path().string());
        ini.WriteString("Ayarlar", "ServisAdres", c.value);
        // Must change nothing: other tests find the new text on disk right after WriteString,
        // without this call.
        ini.UpdateFile();
        EXPECT_EQ(Load(), c.after);
        // The object that saved must also read the new value. The fallback differs from all values
        // in the table, so the empty value is seen to come from the file.
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), c.value);
    }
}

TEST_F(IniFileTest, FailedWriteNamesTheFileAndLeavesNoTrace)
{
    // Both rows fail for reasons of the file system, and the expected message then carries the
    // path alone, with no explanation after it.
    struct Case {
        const char* name;
        fs::path path;
        bool pathIsDirectory;
    } cases[] = {
        {"directory missing", FDir.File("yok/TorvexaTest.ini"), false},
        {"the name is taken by a directory", Path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pathIsDirectory) {
            // create_directories returns true only when it made something, so this also shows that
            // the name was still free.
            ASSERT_TRUE(fs::create_directories(c.path));
        }
        client::TIniFile ini(c.path.string());
        try {
            ini.WriteString("Ayarlar", "ServisAdres", "v");
            ADD_FAILURE() << "no error";
        } catch (const soap::Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + c.path.string());
        }
        // The refused value must not live on in the object: a read after the failure gives the
        // fallback, not "v".
        EXPECT_EQ(ini.ReadString("Ayarlar", "ServisAdres", "fallback"), "fallback");
        // Folders are allowed because the second row puts one at Path() itself. A regular file
        // here would be left over from the failed save.
        for (const fs::directory_entry& entry : fs::directory_iterator(FDir.Path()))
            EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
    }
}

TEST_F(IniFileTest, ALineBreakOrNulInASectionKeyOrValueIsRefusedAndTheFileStaysAsItWas)
{
    const std::string before = "[Ayarlar]\r\nServisAdres=http://h:1\r\n";
    const std::string lineBreak = ": a line break (CR or LF) cannot be part of a section name, key or value";
    const std::string nul = ": a NUL character cannot be part of a section name, key or value";
    // The member why refers to one of the two strings above, which outlive the table. The NUL rows
    // give their length, 12 in both, since a literal would otherwise end at the NUL: 10 + 1 + 1
    // for the value, 6 + 1 + 5 for the key.
    struct Case {
        const char* name;
        std::string section;
        std::string ident;
        std::string value;
        const std::string& why;
    } cases[] = {
        {"LF in the value adds a section", "Ayarlar", "ServisAdres", "http://a:1\n[Ayarlar]\nServisAdres=http://evil.example:1",
         lineBreak},
        {"CR LF in the value", "Ayarlar", "ServisAdres", "http://a:1\r\nX=1", lineBreak},
        {"a lone CR in the value", "Ayarlar", "ServisAdres", "http://a:1\rX=1", lineBreak},
        {"a line break at the value's end", "Ayarlar", "ServisAdres", "http://a:1\n", lineBreak},
        {"LF in the key", "Ayarlar", "Servis\nAdres", "v", lineBreak},
        {"CR in the section", "Ayar\rlar", "ServisAdres", "v", lineBreak},
        // The file would be no text: read as missing, never written again.
        {"NUL in the value", "Ayarlar", "ServisAdres", std::string("http://a:1\0x", 12), nul},
        {"NUL in the key", "Ayarlar", std::string("Servis\0Adres", 12), "v", nul},
    };
    // Each row runs twice, because a refused save must neither alter a file that exists nor create
    // one that does not.
    for (const std::optional<std::string>& file : {std::optional<std::string>(before), std::optional<std::string>()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (file ? ", existing file" : ", no file"));
            fs::remove(Path());
            if (file)
                WriteFile(Path(), *file);
            client::TIniFile ini(Path().string());
            try {
                ini.WriteString(c.section, c.ident, c.value);
                ADD_FAILURE() << "no error";
            } catch (const soap::Exception& e) {
                EXPECT_EQ(e.Message(), "Unable to write to " + Path().string() + c.why);
            }
            EXPECT_EQ(Load(), file.value_or("<missing>"));
        }
    }
}

TEST_F(IniFileTest, ASaveThatWouldNotReadBackOrWouldChangeMoreThanTheKeyIsRefusedAndTheFileStaysAsItWas)
{
    // The size is 11 + 1,048,536 + 17 = 1,048,564 bytes, 12 below the limit of 1,048,576.
    // Replacing "a" with 100 letters adds 99 and passes the limit by 87, while replacing it with
    // "b" adds nothing.
    const std::string nearlyFull = "[Ayarlar]\r\n" + std::string((1 << 20) - 40, ';') + "\r\nServisAdres=a\r\n";
    // substr(2) takes off the two bytes of the mark. Without it, the zero byte in each ASCII unit
    // looks like a NUL character, so that row gets the same refusal as the first.
    struct Case {
        const char* name;
        std::string before;
        std::string value;
        bool hardLink;
        std::string why;
    } cases[] = {
        {"a NUL in the file", std::string("junk\0\r\n[Ayarlar]\r\nServisAdres=a\r\n", 32), "b", false,
         ": the file is not a text file (it holds a NUL character, or is UTF-16 without a byte-order mark) and is left "
         "as it is"},
        {"UTF-16 without a byte-order mark", Utf16("[Ayarlar]\r\nServisAdres=a\r\n").substr(2), "b", false,
         ": the file is not a text file (it holds a NUL character, or is UTF-16 without a byte-order mark) and is left "
         "as it is"},
        {"past 1 MiB", nearlyFull, std::string(100, 'b'), false,
         ": the file would be larger than the limit of 1 MiB (1048576 bytes) for settings files"},
        {"a second name", "[Ayarlar]\r\nServisAdres=a\r\n", "b", true,
         ": the file has other names (hard links), which a save would leave with the old content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path());
        // create_hard_link fails when the new name is already taken, so the second name is cleared
        // along with the first.
        fs::remove(FDir.File("other.ini"));
        WriteFile(Path(), c.before);
        if (c.hardLink)
            fs::create_hard_link(Path(), FDir.File("other.ini"));
        client::TIniFile ini(Path().string());
        try {
            ini.WriteString("Ayarlar", "ServisAdres", c.value);
            ADD_FAILURE() << "no error";
        } catch (const soap::Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + Path().string() + c.why);
        }
        EXPECT_EQ(Load(), c.before);
    }
    // Up to the limit the file is written.
    fs::remove(FDir.File("other.ini"));
    // The second name is gone, so the hard-link rule no longer applies, and the save below keeps
    // the size at 1,048,564 bytes.
    WriteFile(Path(), nearlyFull);
    client::TIniFile(Path().string()).WriteString("Ayarlar", "ServisAdres", "b");
    // A new object does the reading, so the value must come from the file and not from anything
    // the writing object kept.
    EXPECT_EQ(client::TIniFile(Path().string()).ReadString("Ayarlar", "ServisAdres", "fallback"), "b");
}

TEST_F(IniFileTest, ExistsFollowsALinkAndCountsWhatIsNoFile)
{
    // A loop, a device and a folder count as existing although a read takes no value from them, as
    // the unreadable-file test shows. Only a dangling link counts as nothing, since its target
    // yok.ini is never made.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool exists;
    } cases[] = {
        {"nothing", [](const fs::path&) {}, false},
        {"a file", [](const fs::path& p) { WriteFile(p, ""); }, true},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "yok.ini", p); }, false},
        {"a link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, true},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path());
        c.make(Path());
        EXPECT_EQ(client::TIniFile(Path().string()).Exists(), c.exists);
    }
}

TEST_F(IniFileTest, SaveReplacesTheWholeFileAndKeepsItsPermissions)
{
    // No usual umask yields all three modes, so they can only survive if the save carries them
    // over from the old file.
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0600), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        WriteFile(Path(), "[Ayarlar]\r\nServisAdres=a\r\n");
        fs::permissions(Path(), mode);
        struct stat before {};
        ASSERT_EQ(::stat(Path().c_str(), &before), 0);

        client::TIniFile(Path().string()).WriteString("Ayarlar", "ServisAdres", "b");

        EXPECT_EQ(Load(), "[Ayarlar]\r\nServisAdres=b\r\n");
        EXPECT_EQ(fs::status(Path()).permissions(), mode);
        struct stat after {};
        ASSERT_EQ(::stat(Path().c_str(), &after), 0);
        // Both files exist at the moment of the rename, so their inode numbers differ. Writing
        // into the old file would have kept its number.
        EXPECT_NE(after.st_ino, before.st_ino) << "a new file is renamed over the old one";
        // A single entry remains, so no helper file of the save stays beside the settings file.
        EXPECT_EQ(std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator()), 1);
    }
}

TEST_F(IniFileTest, ANewFileGetsTheModeOfAnyNewFile)
{
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        fs::remove(Path());
        // The mask belongs to the whole process, so the old one is put back directly after the
        // save, before anything else creates files.
        const mode_t old = ::umask(mask);
        client::TIniFile(Path().string()).WriteString("Ayarlar", "ServisAdres", "v");
        ::umask(old);
        // Mask 022 gives 0644, 077 gives 0600 and 002 gives 0664, the modes that an ordinary open
        // with 0666 would produce.
        EXPECT_EQ(fs::status(Path()).permissions(), fs::perms(0666 & ~mask));
    }
}

TEST_F(IniFileTest, LinkIsFollowedToItsTarget)
{
    // The targets lie in another directory than the links, so a save that looks for the target, or
    // puts the new file, beside the link is noticed.
    support::TempDir elsewhere;
    struct Case {
        const char* name;
        bool targetExists;
        bool relativeLink;
        bool twoLinks;
    } cases[] = {
        {"existing target", true, false, false},
        {"dangling link", false, false, false},
        {"relative link", true, true, false},
        {"a link to a link", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = elsewhere.File(c.targetExists ? "ayar.ini" : "yeni.ini");
        fs::remove(target);
        if (c.targetExists)
            WriteFile(target, "[Ayarlar]\r\nServisAdres=a\r\nX=1\r\n");
        // Removing a link leaves its target alone, so the file just written for this row stays.
        fs::remove(Path());
        fs::remove(FDir.File("middle.ini"));
        // A relative link is resolved from its own directory, not from the working directory of
        // the test, so the path is computed from FDir.
        const fs::path pointsTo = c.relativeLink ? fs::relative(target, FDir.Path()) : target;
        if (c.twoLinks) {
            fs::create_symlink(pointsTo, FDir.File("middle.ini"));
            fs::create_symlink("middle.ini", Path());
        } else {
            fs::create_symlink(pointsTo, Path());
        }

        client::TIniFile ini(Path().string());
        ini.WriteString("Ayarlar", "ServisAdres", "b");

        // Renaming a new file over Path() itself would turn the link into a regular file and leave
        // the target with its old content.
        EXPECT_TRUE(fs::is_symlink(Path()));
        // Behind a dangling link the save creates the target with just the section and key. An
        // existing target also keeps its line X=1.
        EXPECT_EQ(Load(target), c.targetExists ? "[Ayarlar]\r\nServisAdres=b\r\nX=1\r\n" : "[Ayarlar]\r\nServisAdres=b\r\n");
        // Reads back through the link, with the names in lower case to show that case does not
        // matter here either.
        EXPECT_EQ(ini.ReadString("ayarlar", "servisadres", "fallback"), "b");
    }
}

TEST_F(IniFileTest, WriteThroughALinkLoopFails)
{
    // The link holds its own bare name, so following it never reaches a file.
    fs::create_symlink(Path().filename(), Path());
    client::TIniFile ini(Path().string());
    try {
        ini.WriteString("Ayarlar", "ServisAdres", "v");
        ADD_FAILURE() << "no error";
    } catch (const soap::Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + Path().string());
    }
    // is_symlink looks at the link without following it, so it works on a loop. The failed save
    // must not have put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(Path()));
}

} // namespace
