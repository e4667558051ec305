// CTest label: process
// A save as one user of a file that belongs to another: the test is root and
// looks at the refusals as "nobody", in a child process (outside a user
// namespace, where root may give files away).
#include "client/IniFile.h"

#include "soap/base/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using support::ReadFileOr;
using support::WriteFile;

class IniFileOwnerTest : public ::testing::Test {
protected:
    fs::path Path() const { return FDir.File("TorvexaTest.ini"); }
    std::string Load() const { return ReadFileOr(Path(), "<missing>"); }

    support::TempDir FDir;
};

// The message of the error `write` raises when run as the user `user` in a
// child process ("" when it raises none).
std::string WriteErrorAs(const passwd& user, const std::function<void()>& write)
{
    int out[2];
    if (::pipe(out) != 0)
        return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string message;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) {
            message = "<cannot become the user>";
        } else {
            try {
                write();
            } catch (const soap::Exception& e) {
                message = e.Message();
            }
        }
        const bool written = ::write(out[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST_F(IniFileOwnerTest, ASaveKeepsTheOwnerAndGroupAndLeavesAReadOnlyFileAlone)
{
    // Permission bits do not stop root: the refusals are seen as "nobody".
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    WriteFile(Path(), "");
    if (::chown(Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        GTEST_SKIP() << "root here cannot give a file to nobody (a user namespace?)";
    fs::permissions(FDir.Path(), fs::perms(0777));
    const std::string before = "[Ayarlar]\r\nServisAdres=a\r\n";

    // Root saves nobody's file: it stays nobody's.
    WriteFile(Path(), before);
    ASSERT_EQ(::chown(Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(Path(), fs::perms(0640));
    client::TIniFile(Path().string()).WriteString("Ayarlar", "ServisAdres", "b");
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, nobody->pw_uid);
    EXPECT_EQ(after.st_gid, nobody->pw_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Load(), "[Ayarlar]\r\nServisAdres=b\r\n");

    struct Case {
        const char* name;
        bool ownedByNobody;
        fs::perms mode;
        std::string why;
    } cases[] = {
        {"nobody's own file, made read-only", true, fs::perms(0444), ""},
        {"root's file that nobody may write", false, fs::perms(0666), ": the file's owner and group cannot be kept (a save replaces the file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path());
        WriteFile(Path(), before);
        if (c.ownedByNobody) {
            ASSERT_EQ(::chown(Path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        fs::permissions(Path(), c.mode);
        const std::string path = Path().string();
        EXPECT_EQ(WriteErrorAs(*nobody, [&] { client::TIniFile(path).WriteString("Ayarlar", "ServisAdres", "b"); }),
                  "Unable to write to " + path + c.why);
        EXPECT_EQ(Load(), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator()), 1);
    }
}

} // namespace
