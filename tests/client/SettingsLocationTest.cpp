/*
 * Checks where client::SettingsFile puts TorvexaTest.ini and what client::MakeSettingsFolder
 * creates for it. The choice is tested with places passed in by hand, and once with a folder
 * alone. Its result, a path and the flag InUserConfig, then goes to MakeSettingsFolder, which has
 * to run before TIniFile writes into a user folder that does not exist yet.
 */
#include "client/SettingsLocation.h"

#include "client/IniFile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The order the rows pin down: a writable program folder wins, then a read-only one with an entry
// of that name, then an absolute XDG_CONFIG_HOME, then .config under an absolute home, and at last
// the program folder again. With "" and the relative "home" nothing usable is left, so the last
// step applies.
TEST(SettingsLocation, BesideTheProgramUnlessItsFolderRefusesWritesAndHoldsNone)
{
    support::TempDir dir;
    const fs::path program = dir.File("bin");
    const fs::path withFile = dir.File("bin-with-file");
    fs::create_directories(program);
    fs::create_directories(withFile);
    support::WriteFile(withFile / "TorvexaTest.ini", "[Ayarlar]\r\n");
    const fs::path withLink = dir.File("bin-with-link");
    fs::create_directories(withLink);
    fs::create_symlink(withFile / "TorvexaTest.ini", withLink / "TorvexaTest.ini");
    const fs::path withLoop = dir.File("bin-with-loop");
    fs::create_directories(withLoop);
    // The link names itself, so following it fails. A plain test for existence would not count it
    // or the dangling link below, yet both must keep the file here.
    fs::create_symlink(withLoop / "TorvexaTest.ini", withLoop / "TorvexaTest.ini");
    const fs::path withDangling = dir.File("bin-with-dangling-link");
    fs::create_directories(withDangling);
    fs::create_symlink(dir.File("nowhere/TorvexaTest.ini"), withDangling / "TorvexaTest.ini");

    struct Case {
        const char* name;
        // Program folder, whether it can be written, XDG_CONFIG_HOME and home. Passing the second
        // as a flag spares the test a folder that is really read-only, and /cfg and /home/u need
        // not exist.
        client::TSettingsPlaces places;
        std::string expected;
        bool inUserConfig;
    } cases[] = {
        {"writable folder", {program, true, "/cfg", "/home/u"}, (program / "TorvexaTest.ini").string(), false},
        {"read-only folder holding the file", {withFile, false, "/cfg", "/home/u"},
         (withFile / "TorvexaTest.ini").string(), false},
        {"read-only folder holding a link to the file", {withLink, false, "/cfg", "/home/u"},
         (withLink / "TorvexaTest.ini").string(), false},
        {"read-only folder holding a link loop: reported there, not passed over", {withLoop, false, "/cfg", "/home/u"},
         (withLoop / "TorvexaTest.ini").string(), false},
        {"read-only folder holding a link that leads nowhere", {withDangling, false, "/cfg", "/home/u"},
         (withDangling / "TorvexaTest.ini").string(), false},
        {"read-only folder: XDG_CONFIG_HOME", {program, false, "/cfg", "/home/u"}, "/cfg/TorvexaTest/TorvexaTest.ini",
         true},
        {"read-only folder, no XDG_CONFIG_HOME: ~/.config", {program, false, "", "/home/u"},
         "/home/u/.config/TorvexaTest/TorvexaTest.ini", true},
        {"a relative XDG_CONFIG_HOME is ignored", {program, false, "cfg", "/home/u"},
         "/home/u/.config/TorvexaTest/TorvexaTest.ini", true},
        {"no usable folder at all: beside the program", {program, false, "", "home"},
         (program / "TorvexaTest.ini").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const client::TSettingsFile file = client::SettingsFile(c.places);
        EXPECT_EQ(file.Path.string(), c.expected);
        EXPECT_EQ(file.InUserConfig, c.inUserConfig);
    }
}

TEST(SettingsLocation, AWritableOrMissingProgramFolderKeepsTheFileBesideTheProgram)
{
    support::TempDir dir;
    // A folder that does not exist counts like a writable one, so the user's config folder is not
    // chosen.
    for (const fs::path& folder : {dir.Path(), dir.File("missing")}) {
        SCOPED_TRACE(folder.string());
        const client::TSettingsFile file = client::SettingsFile(folder);
        EXPECT_EQ(file.Path, folder / "TorvexaTest.ini");
        EXPECT_FALSE(file.InUserConfig);
    }
}

TEST(SettingsLocation, FirstStartInTheUserConfigFolderMakesItsFoldersPrivate)
{
    support::TempDir dir;
    const fs::path home = dir.File("home");
    fs::create_directories(home);
    // The folder "bin" is never created; the false flag and the empty XDG_CONFIG_HOME lead to
    // .config under home.
    const client::TSettingsFile file = client::SettingsFile({dir.File("bin"), false, "", home.string()});

    // Needed before the write, because TIniFile fails when the directory is missing. The assertion
    // ends the test here if no folder could be made.
    ASSERT_TRUE(client::MakeSettingsFolder(file));
    client::TIniFile(file.Path.string()).WriteString("Ayarlar", "ServisAdres", "https://localhost:8080");

    EXPECT_EQ(support::ReadFile(home / ".config/TorvexaTest/TorvexaTest.ini"),
              "[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n");
    // Both levels are new and both must be 0700; plain directory creation under umask 022 would
    // give 0755.
    for (const fs::path& folder : {home / ".config", home / ".config/TorvexaTest"}) {
        SCOPED_TRACE(folder.string());
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask 0777 drops the file type bits of st_mode.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// For a file beside the program there is nothing to make: the call reports success and leaves the
// missing folder missing.
TEST(SettingsLocation, NoFolderIsMadeBesideTheProgram)
{
    support::TempDir dir;
    const client::TSettingsFile file = client::SettingsFile({dir.File("yok"), true, "", ""});
    EXPECT_TRUE(client::MakeSettingsFolder(file));
    EXPECT_FALSE(fs::exists(dir.File("yok")));
}

} // namespace
