// The built window program as its user meets it, typed at through Qt's VNC
// platform: leaving during a slow call ends the call and the program at
// once, and cleanly (a sanitizer build reports on standard error and fails
// the exit status).
// CTest label: process
#include "tests/tools/mock/RunningMock.h"
#include "tests/tools/ToolPaths.h"
#include "VncKeyboard.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/TestApplication.h"
#include "tools/mock/HTTPServer.h"
#include "tools/mock/MockService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using tools_test::VncKeyboard;

#ifdef __SANITIZE_ADDRESS__
// The leak check at the exit of a sanitizer build alone takes some 0.7 s.
constexpr qint64 ExitWithinMs = 3000;
#else
constexpr qint64 ExitWithinMs = 1000;
#endif

// The mock service, telling the test when a request has come in.
class ArrivalSignal : public tools::THTTPService {
public:
    explicit ArrivalSignal(tools::THTTPService& service) : FService(service) {}

    tools::THTTPResponse Handle(const tools::THTTPRequest& request) override
    {
        {
            std::lock_guard guard(FLock);
            ++FArrived;
        }
        FChanged.notify_all();
        return FService.Handle(request);
    }

    tools::THTTPResponse Reject(int status, const std::string& why) override { return FService.Reject(status, why); }
    tools::THTTPResponse Fail(const std::string& why) override { return FService.Fail(why); }

    // Waits until `count` requests have come in; false when `patience` ran out first.
    bool WaitFor(int count, std::chrono::milliseconds patience)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, patience, [&] { return FArrived >= count; });
    }

    int Arrived()
    {
        std::lock_guard guard(FLock);
        return FArrived;
    }

private:
    tools::THTTPService& FService;
    std::mutex FLock;
    std::condition_variable FChanged;
    int FArrived = 0;
};

class WindowProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FApplication = support::MakeTestApplication(); }
    static void TearDownTestSuite() { FApplication.reset(); }

    static std::unique_ptr<app::TApplication> FApplication;
};

std::unique_ptr<app::TApplication> WindowProgram::FApplication;

TEST_F(WindowProgram, LeavingDuringASlowCallEndsTheProgramWithinASecond)
{
    if (!QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms").entryList({"*qvnc*"}).size())
        GTEST_SKIP() << "needs Qt's VNC platform plugin";
    struct Case {
        const char* Name;
        std::initializer_list<std::uint32_t> Keys;
    };
    const Case cases[] = {
        {"Esc", {tools_test::KeyEscape}},
        {"Alt+K", {tools_test::KeyAltLeft, tools_test::KeyLetterK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tools::TMockOptions slow;
        slow.Delay = 10s;
        tools::TMockService mock(slow, "http", "127.0.0.1");
        ArrivalSignal service(mock);
        tools::THTTPServerOptions options;
        options.Host = "127.0.0.1";
        options.Port = "0";
        tools::THTTPServer server(options, service, {});
        server.Start();
        support::ExemptLoopbackFromProxies();

        QTemporaryDir dir;
        const QString program = dir.filePath("TorvexaTest");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(tools_test::WindowProgram().string()), program));
        QFile settings(dir.filePath("TorvexaTest.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Ayarlar]\r\nServisAdres=http://127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n");
        settings.close();

        // Qt's VNC platform does not free its screen at exit; a sanitizer
        // build is told so, and still reports every other leak.
        QFile suppressions(dir.filePath("lsan.supp"));
        ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
        suppressions.write("leak:libqvnc.so\n");
        suppressions.close();

        const std::uint16_t vncPort = support::ClosedPort();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "vnc:size=800x600:port=" + QString::number(vncPort));
        const QString lsan = environment.value("LSAN_OPTIONS");
        environment.insert("LSAN_OPTIONS", (lsan.isEmpty() ? "" : lsan + ":") + "suppressions=" + suppressions.fileName());
        process.setProcessEnvironment(environment);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();

        VncKeyboard keyboard(vncPort, 60s);
        ASSERT_TRUE(keyboard.Connected());
        // Keys typed before the window has the focus go nowhere, and nothing
        // tells when it has: Enter again until the call has begun (while it
        // runs, Enter starts no other).
        bool began = false;
        for (int i = 0; i < 100 && !began; ++i) {
            ASSERT_TRUE(keyboard.Type({tools_test::KeyReturn}));
            began = service.WaitFor(1, 300ms);
        }
        ASSERT_TRUE(began) << "Enter started no call";

        QElapsedTimer sinceKeys;
        sinceKeys.start();
        ASSERT_TRUE(keyboard.Type(c.Keys));
        ASSERT_TRUE(process.waitForFinished(30000)) << "the program still runs";
        const qint64 exitAfter = sinceKeys.elapsed();
        std::cout << c.Name << " during the call to the program's exit: " << exitAfter << " ms\n";
        EXPECT_LT(exitAfter, ExitWithinMs);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const std::string errors = process.readAllStandardError().toStdString();
        for (const char* report : {"Sanitizer", "runtime error", "QObject::", "QThread"})
            EXPECT_EQ(errors.find(report), std::string::npos) << errors;
        EXPECT_EQ(service.Arrived(), 1) << "one call";
        server.Stop();
    }
}

} // namespace
