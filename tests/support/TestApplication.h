// The program's own application object for a test program that shows the
// window: on the offscreen platform unless QT_QPA_PLATFORM names another,
// and closing a test's window does not end the test program's loops.
// Header only, so that the support library itself needs no Qt.
#pragma once

#include "app/Application.h"

#include <memory>

namespace support {

// Creates the application object; the caller keeps it for as long as any
// window or widget of the test lives.
inline std::unique_ptr<app::TApplication> MakeTestApplication()
{
    static int argc = 1;
    static char programName[] = "torvexa_tests";
    static char* argv[] = {programName, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto application = std::make_unique<app::TApplication>(argc, argv);
    application->setQuitOnLastWindowClosed(false);
    return application;
}

} // namespace support
