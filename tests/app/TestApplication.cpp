// The application object every app test runs in: the program's own, on the
// offscreen platform unless another one is asked for.
#include "ModalBoxes.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        FApplication = support::MakeTestApplication();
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
