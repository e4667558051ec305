// One service test run on its own thread, against a real loopback server:
// what it reports reaches the window's thread in order, and a stopped run
// reports nothing more.
#include "app/ServiceTestRun.h"

#include "binding/Registrations.h"
#include "tests/support/SoapAnswers.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

using support::TestHttpServer;

const std::string Opening = "Test metodu çağrılıyor.";

class ServiceTestRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ITorvexa1::InitITorvexa1(); }

    // Reports that record what arrives and on which thread.
    app::TServiceTestRun::TReports Recording()
    {
        return {[this](const std::string& line) {
                    lines.push_back(line);
                    onWindowThread = onWindowThread && QThread::currentThread() == window.thread();
                },
                [this](std::exception_ptr error) {
                    ++ends;
                    endError = error;
                    onWindowThread = onWindowThread && QThread::currentThread() == window.thread();
                    ended.quit();
                }};
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }

    TestHttpServer server;
    QObject window;
    std::vector<std::string> lines;
    int ends = 0;
    std::exception_ptr endError;
    bool onWindowThread = true;
    QEventLoop ended;
};

TEST_F(ServiceTestRun, ReportsTheLinesAndThenTheEndOnTheWindowsThread)
{
    server.Enqueue(support::SoapResponse(support::ServiceTestAnswer("10")));
    app::TServiceTestRun run(&window, Address(), Recording());
    QTimer::singleShot(30000, &ended, &QEventLoop::quit);
    ended.exec();
    EXPECT_EQ(lines, (std::vector<std::string>{Opening, "İŞLEM Sonuç: 10- Veritabanı bağlantı hatası"}));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(endError);
    EXPECT_TRUE(onWindowThread);
}

TEST_F(ServiceTestRun, AStoppedRunEndsAtOnceAndReportsNothingMore)
{
    support::HttpResponse noAnswer;
    noAnswer.Stall = true;
    server.Enqueue(noAnswer);
    auto run = std::make_unique<app::TServiceTestRun>(&window, Address(), Recording());
    ASSERT_TRUE(server.WaitForRequests(1));
    // The opening line was posted before the request went out.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(lines, std::vector<std::string>{Opening});

    QElapsedTimer sinceStop;
    sinceStop.start();
    run->Stop();
    EXPECT_TRUE(run->Stopped());
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    // Once its thread has ended, whatever it posted lies in the queue.
    run.reset();
    EXPECT_LT(sinceStop.elapsed(), 1000);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(lines, std::vector<std::string>{Opening}) << "a line after the stop";
    EXPECT_EQ(ends, 0) << "an end after the stop";
}

} // namespace
