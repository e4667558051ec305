// The application object every app test runs in: the program's own, on the
// offscreen platform unless another one is asked for.
#include "ModalBoxes.h"
#include "app/Application.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int argc = 1;
char programName[] = "app_tests";
char* argv[] = {programName, nullptr};

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FApplication = std::make_unique<app::TApplication>(argc, argv);
        // Closing a test's window must not end the test program's loops.
        FApplication->setQuitOnLastWindowClosed(false);
        FUnexpected = std::make_unique<UnexpectedBoxes>();
    }
    void TearDown() override
    {
        FUnexpected.reset();
        FApplication.reset();
    }

private:
    std::unique_ptr<app::TApplication> FApplication;
    std::unique_ptr<UnexpectedBoxes> FUnexpected;
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
