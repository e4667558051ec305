// Every call is bounded: a response body larger than the size limit and a
// call longer than its time limit end with an error naming the limit and
// its value, and the connection is closed.
// CTest label: net
#include "soap/base/Exceptions.h"
#include "soap/http/HTTPReqResp.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using soap::ESOAPHTTPException;
using soap::THTTPReqResp;
using support::HttpResponse;
using support::TestHttpServer;

// Provokes the transport's limits on size and time with servers that do not finish: bodies and
// heads without an end, answers that stall or drip byte by byte, and a port that takes no more
// connections. Several tests run a table of cases with a new server and a new transport for each,
// and Failure hands the raised error back so that its full text can be compared. Where two limits
// could strike, the values are set far apart, so the message shows which one ended the call.
// Waiting for the server's connection to close then proves that the client hung up.
constexpr char Action[] = "urn:TorvexaIntf-ITorvexa#ServiceTest";

// Runs `call` and returns the transport error it raised ("" and a test
// failure when it raised none).
ESOAPHTTPException Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ESOAPHTTPException& e) {
        return e;
    }
    // Reached only when the call returned normally; an exception of another type passes through to
    // the test runner. ADD_FAILURE records the failure without leaving the function, which has to
    // return a value.
    ADD_FAILURE() << "no error";
    return ESOAPHTTPException("", 0);
}

// Builds the chunks without the closing zero chunk, so a reader has to expect more. Sizes are
// written in hex: 1024 becomes the line "400", and 64 such chunks carry 65536 body bytes.
std::string Chunked(std::size_t chunks, std::size_t chunkSize)
{
    std::string out;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunkSize);
    for (std::size_t i = 0; i < chunks; ++i)
        out += size + std::string(chunkSize, 'x') + "\r\n";
    return out;
}

TEST(HTTPReqRespLimits, StopsReadingABodyAtTheSizeLimitAndClosesTheConnection)
{
    constexpr std::uint64_t limit = 4096;
    const std::string xmlHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    struct Case {
        const char* name;
        std::string bytes; // written, then the server waits for the client to leave
        bool get;
    };
    // The first case has to fail on the announced length alone, 1000000 against 4096, since no
    // body byte follows. The others announce no length, so the limit has to strike while reading.
    // In the last one a chunk of one byte is announced, but 3145728 bytes of extension come before
    // it.
    const Case cases[] = {
        {"Content-Length above the limit, no body sent", xmlHead + "Content-Length: 1000000\r\n\r\n", false},
        {"no length: the body runs until the server closes", xmlHead + "Connection: close\r\n\r\n" +
                                                                 std::string(64 * 1024, 'x'),
         false},
        {"chunked, no last chunk", xmlHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(64, 1024), false},
        {"WSDL download, chunked", xmlHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(64, 1024), true},
        // No body byte ever comes: the framing counts on the wire.
        {"a chunk's endless extension", xmlHead + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(3 << 20, 'e'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        // The server does not end the exchange, so the call can only end by the client's own
        // decision.
        server.Enqueue(HttpResponse{c.bytes, false, true});
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
        transport.MaxResponseSize = limit;
        std::string response;
        const ESOAPHTTPException e = Failure([&] {
            // The download with Get goes through the same table, so both ways of calling are held
            // to the same limit and the same message.
            if (c.get)
                transport.Get(response);
            else
                transport.Execute("<x/>", response);
        });
        EXPECT_EQ(e.Message(), "The response exceeds the size limit of 4096 bytes - URL:" +
                                   server.Url("/soap/ITorvexa") + " - SOAPAction:" + Action);
        EXPECT_EQ(e.StatusCode, 63);
        // Nothing of the body read so far may reach the caller, who could take it for a complete
        // answer.
        EXPECT_EQ(response, "");
        // The rest of the oversized body may still be on its way, so this connection cannot serve
        // another call.
        EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    }
}

// The limit is inclusive: with 4096 allowed, a body of exactly 4096 bytes is still a good answer.
TEST(HTTPReqRespLimits, ABodyUpToTheLimitIsRead)
{
    TestHttpServer server;
    server.Enqueue(support::SoapResponse(std::string(4096, 'x')));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.MaxResponseSize = 4096;
    std::string response;
    transport.Execute("<x/>", response);
    EXPECT_EQ(response.size(), 4096u);
}

// A loopback port whose listen queue is full: the kernel drops further
// connection attempts, so a connect to it never completes.
class FullListenQueue {
public:
    FullListenQueue()
    {
        FListen = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one; getsockname below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: the port is known only after bind, and the chain stops at the first
        // step that fails. A backlog of 0 keeps the queue as short as the system allows.
        if (bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FListen, 0) != 0 ||
            getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        FPort = ntohs(address.sin_port);
        // Fill the queue: these complete at once, later ones hang.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, so a connect that hangs does not hold up the constructor. Its result
            // is not looked at, since an attempt still in progress is expected.
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), length);
            // The sockets are kept open because closing them could free their places in the queue.
            FClients.push_back(client);
        }
    }
    ~FullListenQueue()
    {
        for (const int client : FClients)
            close(client);
        close(FListen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/soap/ITorvexa"; }

private:
    int FListen = -1;
    std::uint16_t FPort = 0;
    std::vector<int> FClients;
};

TEST(HTTPReqRespLimits, NamesTheConnectTimeLimit)
{
    FullListenQueue queue;
    THTTPReqResp transport;
    transport.SetURL(queue.Url());
    transport.SoapAction = Action;
    // Only this limit is shortened. The idle limit and the limit for the whole call keep their
    // defaults of 60 s and 120 s, so neither can end the call first.
    transport.ConnectTimeout = 1s;
    std::string response;
    const ESOAPHTTPException e = Failure([&] { transport.Execute("<x/>", response); });
    EXPECT_EQ(e.Message(), "No connection was established within the connect time limit of 1 s - URL:" + queue.Url() +
                               " - SOAPAction:" + Action);
    EXPECT_EQ(e.StatusCode, 28);
}

TEST(HTTPReqRespLimits, NamesTheTimeLimitThatEndedTheCall)
{
    struct Case {
        const char* name;
        std::chrono::seconds idle, whole;
        std::string message;
    };
    // A whole-call limit of 0 s means none, which leaves the first case to the idle limit. The
    // second turns it round: the idle limit would need 60 s, so the whole-call limit strikes after
    // 1 s.
    const Case cases[] = {
        {"nothing moves for the idle limit", 1s, 0s, "No data was received within the idle time limit of 1 s"},
        {"the whole call runs out while the idle limit still waits", 60s, 1s,
         "The call exceeded its time limit of 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        // Announces 10 body bytes and sends 2, then stays silent with the connection open.
        server.Enqueue(HttpResponse{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\n<r",
                                    false, true});
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
        transport.ReceiveTimeout = c.idle;
        transport.MaxTime = c.whole;
        std::string response;
        const ESOAPHTTPException e = Failure([&] { transport.Execute("<x/>", response); });
        EXPECT_EQ(e.Message(), c.message + " - URL:" + server.Url("/soap/ITorvexa") + " - SOAPAction:" + Action);
        EXPECT_EQ(e.StatusCode, 28);
        EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    }
}

TEST(HTTPReqRespLimits, ABodyDrippingFasterThanTheIdleLimitEndsAtTheWholeCallLimit)
{
    TestHttpServer server;
    HttpResponse drip{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n", false, false};
    // At one byte every 0.2 s the 1000 announced bytes would take 200 s, so the body cannot be
    // complete when the 2 s are over.
    drip.Drip = std::string(1000, 'x');
    drip.DripPause = 200ms;
    server.Enqueue(drip);
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.SoapAction = Action;
    transport.ReceiveTimeout = 1s; // never reached: a byte comes every 0.2 s
    transport.MaxTime = 2s;
    std::string response;
    const ESOAPHTTPException e = Failure([&] { transport.Execute("<x/>", response); });
    EXPECT_EQ(e.Message(), "The call exceeded its time limit of 2 s - URL:" + server.Url("/soap/ITorvexa") +
                               " - SOAPAction:" + Action);
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));
}

TEST(HTTPReqRespLimits, DefaultsAreSixtyFourMebibytesAndTwoMinutes)
{
    // Left untouched, so these are the values a caller gets without setting anything. Tests that
    // shorten one limit rely on the others being longer.
    const THTTPReqResp transport;
    EXPECT_EQ(transport.MaxResponseSize, 64u * 1024 * 1024);
    EXPECT_EQ(transport.MaxTime, 120s);
    EXPECT_EQ(transport.ConnectTimeout, 30s);
    EXPECT_EQ(transport.ReceiveTimeout, 60s);
}

TEST(HTTPReqRespLimits, AResponseHeadOverItsLimitEndsTheCallNamingTheLimit)
{
    const std::string status = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    std::string manyLines;
    // Each line has 102 bytes, so the loop stops after 1004 lines with 102408 bytes, just over the
    // limit of 102400. No single line is long, so only their sum can break the limit.
    while (manyLines.size() <= THTTPReqResp::MaxResponseHeadSize)
        manyLines += "X-Filler: " + std::string(90, 'f') + "\r\n";
    struct Case {
        const char* name;
        HttpResponse answer;
    };
    const Case cases[] = {
        {"one endless header line", {status + "X-Long: " + std::string(2 * THTTPReqResp::MaxResponseHeadSize, 'a'), false, true}},
        {"an endless status line", {"HTTP/1.1 200 " + std::string(2 * THTTPReqResp::MaxResponseHeadSize, 'a'), false, true}},
        {"many header lines", {status + manyLines + "\r\n<r/>", false, true}},
        {"many interim heads", {[] {
                                    std::string heads;
                                    // One interim head has 25 bytes. 4096 of them make exactly
                                    // 102400, which is not yet over the limit, so the loop adds
                                    // one more. The size must be counted across all heads and not
                                    // start again with each.
                                    while (heads.size() <= THTTPReqResp::MaxResponseHeadSize)
                                        heads += "HTTP/1.1 100 Continue\r\n\r\n";
                                    return heads;
                                }(),
                                false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.Enqueue(c.answer);
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
        std::string response;
        const auto start = std::chrono::steady_clock::now();
        const ESOAPHTTPException e = Failure([&] { transport.Execute("<x/>", response); });
        // Far below the default idle limit of 60 s, so it was the size and not a timer that ended
        // the call.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(e.Message(), "The response head exceeds the size limit of 102400 bytes - URL:" +
                                   server.Url("/soap/ITorvexa") + " - SOAPAction:" + Action);
        EXPECT_EQ(e.StatusCode, 63);
        EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    }
}

TEST(HTTPReqRespLimits, AHeadLineDrippingSlowlyIsNoIdleConnectionAndEndsAtTheHeadTimeLimit)
{
    struct Case {
        const char* name;
        std::chrono::seconds whole;
        std::string message;
    };
    // The head limit of 10 s counts from the status line. With 3 s for the whole call that limit
    // comes first; with 60 s the head's own does.
    const Case cases[] = {
        {"the whole call runs out first", 3s, "The call exceeded its time limit of 3 s"},
        {"the head's own time limit", 60s, "The response head was not complete within 10 s of its status line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        // The status line is complete, but the header line after it never ends. 1000 bytes at 0.2
        // s each last 200 s, and the few that arrive in 10 s stay far below the size limit for
        // heads.
        HttpResponse drip{"HTTP/1.1 200 OK\r\nX-Slow: ", false, false};
        drip.Drip = std::string(1000, 'a');
        drip.DripPause = 200ms;
        server.Enqueue(drip);
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
        transport.ReceiveTimeout = 1s; // never reached: a byte of the line comes every 0.2 s
        transport.MaxTime = c.whole;
        std::string response;
        const ESOAPHTTPException e = Failure([&] { transport.Execute("<x/>", response); });
        EXPECT_EQ(e.Message(), c.message + " - URL:" + server.Url("/soap/ITorvexa") + " - SOAPAction:" + Action);
        EXPECT_EQ(e.StatusCode, 28);
        EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    }
}

} // namespace
