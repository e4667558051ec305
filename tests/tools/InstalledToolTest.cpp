// torvexa installed where its user cannot write (as /usr/bin is): run as an
// ordinary user, it reads the settings file of that user's configuration
// folder, and says which file it could not read and why.
// CTest label: process
#include "tests/tools/mock/RunningMock.h"
#include "tests/tools/ToolPaths.h"

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct UserRun {
    int ExitStatus = -1;
    std::string Output; // standard output and standard error, in order
};

class InstalledTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Permission bits do not stop root: the program runs as "nobody".
        FUser = ::getpwnam("nobody");
        if (::geteuid() != 0 || !FUser || ::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs root, the user nobody and setpriv";
        fs::permissions(FRoot.Path(), fs::perms(0755));
        fs::create_directories(Bin());
        fs::copy_file(tools_test::ToolProgram(), Bin() / "torvexa");
        fs::create_directories(Home());
        ASSERT_EQ(::chown(Home().c_str(), FUser->pw_uid, FUser->pw_gid), 0);
    }

    fs::path Bin() const { return FRoot.File("bin"); }
    fs::path Home() const { return FRoot.File("home"); }

    // Writes `text` as nobody's file at `path` below Home(), folders included.
    void StoreAsUser(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644))
    {
        fs::create_directories(path.parent_path());
        for (fs::path folder = path.parent_path(); folder != Home(); folder = folder.parent_path())
            ASSERT_EQ(::chown(folder.c_str(), FUser->pw_uid, FUser->pw_gid), 0);
        support::WriteFile(path, text);
        ASSERT_EQ(::chown(path.c_str(), FUser->pw_uid, FUser->pw_gid), 0);
        fs::permissions(path, mode);
    }

    // Runs the installed torvexa as nobody with HOME and, when not empty, XDG_CONFIG_HOME.
    UserRun Torvexa(const std::string& args, const std::string& xdgConfigHome = {})
    {
        const std::string command = "setpriv --reuid=" + std::to_string(FUser->pw_uid) +
                                    " --regid=" + std::to_string(FUser->pw_gid) + " --clear-groups env -i HOME=" +
                                    Home().string() + " no_proxy=127.0.0.1,localhost" +
                                    (xdgConfigHome.empty() ? "" : " XDG_CONFIG_HOME=" + xdgConfigHome) + " " +
                                    (Bin() / "torvexa").string() + " " + args + " 2>&1";
        UserRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) {
            ADD_FAILURE() << "cannot run " << command;
            return run;
        }
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            run.Output.append(buffer, n);
        const int status = ::pclose(pipe);
        run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    const passwd* FUser = nullptr;
    support::TempDir FRoot;
};

TEST_F(InstalledTool, ReadsTheSettingsOfTheUsersConfigurationFolder)
{
    tools_test::RunningMock mock;
    const std::string settings = "[Ayarlar]\r\nServisAdres=" + mock.Address() + "\r\n";
    struct Case {
        const char* name;
        fs::path file;
        std::string xdgConfigHome;
    } cases[] = {
        {"~/.config", Home() / ".config/TorvexaTest/TorvexaTest.ini", ""},
        {"XDG_CONFIG_HOME", Home() / "cfg/TorvexaTest/TorvexaTest.ini", (Home() / "cfg").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreAsUser(c.file, settings);
        const UserRun run = Torvexa("servicetest", c.xdgConfigHome);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, "Test metodu çağrılıyor.\nİŞLEM Sonuç: 00- Başarılı\n");
        fs::remove(c.file);
    }
}

TEST_F(InstalledTool, WarnsOfASettingsFileItMayNotRead)
{
    const fs::path file = Home() / ".config/TorvexaTest/TorvexaTest.ini";
    StoreAsUser(file, "[Ayarlar]\r\nServisAdres=http://127.0.0.1:1\r\n", fs::perms::none);
    const UserRun run = Torvexa("servicetest");
    EXPECT_EQ(run.Output.substr(0, run.Output.find('\n') + 1),
              "torvexa: warning: cannot read the settings file " + file.string() +
                  " (Permission denied); using the address https://localhost:8080\n");
}

} // namespace
