// Ending a call from another thread (THTTPReqResp::Abort): a transfer that
// waits on the network stops at once, and an aborted transport starts
// nothing more.
// CTest label: net
#include "soap/http/CallAbort.h"
#include "soap/base/Exceptions.h"
#include "soap/http/HTTPReqResp.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using support::HttpResponse;
using support::TestHttpServer;

constexpr char Envelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";

TEST(HTTPReqRespAbort, AbortEndsATransferWaitingOnTheNetworkAtOnce)
{
    HttpResponse noAnswer;
    noAnswer.Stall = true;
    HttpResponse slowAnswer;
    // The headers promise 100 bytes, which Drip then supplies with pauses of 300 ms. That is
    // longer than the 150 ms allowed below, so an abort noticed only when data arrives would
    // usually come too late.
    slowAnswer.Bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100\r\n\r\n";
    slowAnswer.Drip = std::string(100, ' ');
    slowAnswer.DripPause = 300ms;
    struct Case {
        const char* Name;
        HttpResponse Answer;
    };
    const Case cases[] = {{"no answer yet", noAnswer}, {"an answer arriving slowly", slowAnswer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestHttpServer server;
        server.Enqueue(c.Answer);
        soap::THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.Abort = std::make_shared<soap::TCallAbort>();
        // Written by the other thread and read here only after join, which orders the two
        // accesses, so no lock is needed.
        Clock::time_point aborted;
        std::thread other([&] {
            // Waits until the server has the request, so that the abort meets a transfer under way
            // and not one that has yet to start.
            ASSERT_TRUE(server.WaitForRequests(1));
            aborted = Clock::now();
            transport.Abort->Abort();
        });
        std::string response;
        EXPECT_THROW(transport.Execute(Envelope, response), soap::EAbort);
        // Taken before the join, so the time the other thread needs to finish is not counted.
        const auto ended = Clock::now();
        other.join();
        // libcurl itself looks at the abort only every 200 ms to 1 s.
        EXPECT_LT(ended - aborted, 150ms) << "the transfer went on after the abort";
        // The transport still exists at this point, so it is the abort that closed the connection,
        // not the destructor.
        EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    }
}

TEST(HTTPReqRespAbort, AnAbortedTransportConnectsNoMore)
{
    TestHttpServer server;
    soap::THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.Abort = std::make_shared<soap::TCallAbort>();
    // Aborted before the first call. The state lasts: Execute does not use it up, and Get after it
    // is refused as well.
    transport.Abort->Abort();
    std::string response;
    EXPECT_THROW(transport.Execute(Envelope, response), soap::EAbort);
    EXPECT_THROW(transport.Get(response), soap::EAbort);
    // Shows that the calls ended before connecting, not merely before sending.
    EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

TEST(HTTPReqRespAbort, WithAnAbortThatIsNotUsedTheCallRunsAsAlways)
{
    TestHttpServer server;
    // Answers are served in the order queued, one for each call below.
    server.Enqueue(support::SoapResponse("<answer/>"));
    server.Enqueue(support::SoapResponse("<again/>"));
    soap::THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.Abort = std::make_shared<soap::TCallAbort>();
    std::string response;
    transport.Execute(Envelope, response);
    EXPECT_EQ(response, "<answer/>");
    // Execute appends to the string it is given, so the first answer has to be removed before the
    // second is compared.
    response.clear();
    transport.Execute(Envelope, response);
    EXPECT_EQ(response, "<again/>");
    EXPECT_EQ(server.ConnectionsAccepted(), 1) << "the connection is kept between calls";
}

} // namespace
