/*
 * Checks how the title of the program's boxes is made from the file name of the executable.
 */
#include "app/ApplicationTitle.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithOnlyTheFirstCharacterKeptAsIs)
{
    // Directories go first, so their dots do not count. "I" becomes "i", not the Turkish "ı", and
    // a name that starts with a dot leaves nothing.
    struct Case {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"TorvexaTest.exe", "Torvexatest"},
        {"MY.TEST.EXE", "My"},
        {"TorvexaTest", "Torvexatest"},
        {"torvexa.exe", "torvexa"},
        {"/opt/Torvexa.Test/BIN.X", "Bin"},
        {"C:/Program Files/App.v2/ÇALIŞ.EXE", "Çaliş"},
        {".hidden", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(app::TitleFromFileName(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.title));
    }
}

TEST(ApplicationTitle, OfTheRunningProgramComesFromItsExecutable)
{
    EXPECT_EQ(app::ApplicationTitle(), "app_tests");
}

} // namespace
