// The HTTP server under the mock, with a service of the test's own.
// CTest label: net
#include "tools/mock/HTTPServer.h"

#include "tests/tools/mock/RawHTTP.h"

#include "soap/http/HTTPReqResp.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using tools_test::RawConnection;
using tools_test::StatusOf;

// Answers with the size of the body; a request it holds (by default one
// with a large body, as a job that takes long to answer) waits for Release
// first.
class TGatedService : public tools::THTTPService {
public:
    // Fulfilled once by the test. Until then Handle blocks on the requests that Holds picks, and
    // it has no timeout of its own.
    std::promise<void> Release;
    // Called on the server's threads without a lock, so a test that wants another rule sets it
    // before the server starts.
    std::function<bool(const tools::THTTPRequest&)> Holds = [](const tools::THTTPRequest& request) {
        return request.Body.size() > tools::AnsweredAtOnceBytes;
    };

    tools::THTTPResponse Handle(const tools::THTTPRequest& request) override
    {
        // Once Release is fulfilled the wait returns at once, so requests held later are no longer
        // delayed.
        if (Holds(request))
            FReleased.wait();
        tools::THTTPResponse response;
        response.ContentType = "text/plain";
        response.Body = std::to_string(request.Body.size());
        return response;
    }

    tools::THTTPResponse Reject(int status, const std::string& why) override
    {
        tools::THTTPResponse response;
        response.Status = status;
        response.Body = why;
        return response;
    }

    tools::THTTPResponse Fail(const std::string& why) override { return Reject(500, why); }

private:
    // Members are initialised in the order they are declared, so Release exists by the time its
    // future is taken. get_future may be called once per promise; share() turns the result into a
    // future that several held requests can wait on.
    std::shared_future<void> FReleased = Release.get_future().share();
};

// Fails as its request's path says: "/bad_alloc" and "/unknown" throw from
// Handle; "/fail-too" throws from Fail as well; every other path is
// answered with 200.
class TThrowingService : public tools::THTTPService {
public:
    tools::THTTPResponse Handle(const tools::THTTPRequest& request) override
    {
        // Set anew by each request, so an ordinary request after "/fail-too" makes Fail work
        // again. The flag belongs to the latest request, which fits a test that sends one request
        // at a time.
        FFailToo = request.Path == "/fail-too";
        if (request.Path == "/bad_alloc" || FFailToo)
            throw std::bad_alloc();
        // An int has no what(), so the server can get at it only through a catch-all handler.
        if (request.Path == "/unknown")
            throw 42;
        return Answer(200, "ok");
    }

    tools::THTTPResponse Reject(int status, const std::string& why) override { return Answer(status, why); }

    tools::THTTPResponse Fail(const std::string& why) override
    {
        // Stands for a server so short of memory that even the error answer cannot be built. The
        // caller is then left without a response to send.
        if (FFailToo)
            throw std::bad_alloc();
        return Answer(500, "fail: " + why);
    }

private:
    static tools::THTTPResponse Answer(int status, std::string body)
    {
        tools::THTTPResponse response;
        response.Status = status;
        response.ContentType = "text/plain";
        response.Body = std::move(body);
        return response;
    }

    // Handle writes it and Fail reads it, possibly on different server threads, hence atomic.
    std::atomic<bool> FFailToo = false;
};

// Answers GET /size/N with a body of N bytes that never repeats within 251.
class TSizedService : public tools::THTTPService {
public:
    static std::string Body(std::size_t size)
    {
        std::string body(size, '\0');
        // The pattern starts over every 251 bytes, which is no divisor of 16384. Byte 16384 has
        // index 69 in the pattern and is 'f', byte 0 is '!', so a block sent twice, lost or out of
        // place shows in the comparison.
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<char>('!' + i % 251 % 90);
        return body;
    }

    tools::THTTPResponse Handle(const tools::THTTPRequest& request) override
    {
        tools::THTTPResponse response;
        response.ContentType = "application/octet-stream";
        // "/size/22153" leaves "22153". The rest of the path must begin with a number, as stoul
        // throws otherwise.
        response.Body = Body(std::stoul(request.Path.substr(std::string_view("/size/").size())));
        return response;
    }
    tools::THTTPResponse Reject(int status, const std::string& why) override
    {
        tools::THTTPResponse response;
        response.Status = status;
        response.Body = why;
        return response;
    }
    tools::THTTPResponse Fail(const std::string& why) override { return Reject(500, why); }
};

std::string Post(std::size_t bodySize, const std::string& path = "/x")
{
    // The body is plain filler; what counts is its size, which TGatedService sends back, and the
    // path, by which both TThrowingService and the holding rule of a test decide.
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
           std::string(bodySize, 'b');
}

TEST(HTTPServer, ALargeRequestBeingAnsweredHoldsUpNoOtherConnection)
{
    TGatedService service;
    tools::THTTPServerOptions options;
    options.Port = "0";
    // With a single serving thread the small request can be answered only if the held one does not
    // occupy that thread.
    options.Threads = 1;
    tools::THTTPServer server(options, service, {});
    server.Start();

    // One byte past the limit is the smallest body the default Holds rule blocks, since it
    // compares with "greater than".
    constexpr std::size_t Large = tools::AnsweredAtOnceBytes + 1;
    RawConnection large(server.Port());
    large.Send(Post(Large));
    RawConnection small(server.Port());
    small.Send(Post(10));
    const std::string smallAnswer = small.ReadResponse();
    EXPECT_EQ(StatusOf(smallAnswer), 200);
    EXPECT_EQ(tools_test::BodyOf(smallAnswer), "10");

    // Has to come before the large answer is read: Handle is still waiting, and nothing else would
    // let it go on.
    service.Release.set_value();
    const std::string largeAnswer = large.ReadResponse();
    EXPECT_EQ(StatusOf(largeAnswer), 200);
    EXPECT_EQ(tools_test::BodyOf(largeAnswer), std::to_string(Large));
    server.Stop();
}

// Connections are served by the serving threads in turn: a request being
// answered on one holds up neither the connections of the other nor new
// ones.
TEST(HTTPServer, ARequestBeingAnsweredOnItsThreadHoldsUpNoConnectionOfAnother)
{
    TGatedService service;
    service.Holds = [](const tools::THTTPRequest& request) { return request.Path == "/wait"; };
    tools::THTTPServerOptions options;
    options.Port = "0";
    options.Threads = 2;
    tools::THTTPServer server(options, service, {});
    server.Start();

    RawConnection waiting(server.Port());
    RawConnection other(server.Port());
    // The bodies are 1, 2, 3 and 4 bytes long, so each answer's text tells which request it
    // belongs to. This one is held for its path, although its body is far too small for the
    // default rule.
    waiting.Send(Post(1, "/wait"));
    other.Send(Post(2));
    EXPECT_EQ(tools_test::BodyOf(other.ReadResponse()), "2");
    // A new connection goes to the thread that is waiting, and is accepted
    // meanwhile; the one after it is answered.
    RawConnection third(server.Port());
    RawConnection fourth(server.Port());
    fourth.Send(Post(4));
    EXPECT_EQ(tools_test::BodyOf(fourth.ReadResponse()), "4");

    service.Release.set_value();
    EXPECT_EQ(tools_test::BodyOf(waiting.ReadResponse()), "1");
    // Sent only after the release, since the thread this connection was given to was blocked in
    // Handle until then.
    third.Send(Post(3));
    EXPECT_EQ(tools_test::BodyOf(third.ReadResponse()), "3");
    server.Stop();
}

TEST(HTTPServer, AnswersOfEverySizeArriveWholeOverTLSAndPlain)
{
    // Around the 16 KiB of one TLS record, the WSDL document's 22 KB, and
    // many records.
    const std::size_t sizes[] = {0, 1, 16383, 16384, 16385, 22153, 100000, 3 * 1024 * 1024};
    const auto& certificates = support::TestCertificates::Get();
    support::ExemptLoopbackFromProxies();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        TSizedService service;
        tools::THTTPServerOptions options;
        options.Port = "0";
        if (tls) {
            options.TLSCertFile = certificates.Server().CertFile;
            options.TLSKeyFile = certificates.Server().KeyFile;
        }
        tools::THTTPServer server(options, service, {});
        server.Start();
        // One client for all, so that the answers follow each other on one kept connection.
        soap::THTTPReqResp client;
        client.CAFile = certificates.CAFile();
        // The sizes run from an empty body to 3 MiB, which is 192 full TLS records of 16384 bytes.
        // The middle three lie one byte below, at and one byte above a single record.
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(size);
            client.SetURL(std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.Port()) +
                          "/size/" + std::to_string(size));
            std::string body;
            client.Get(body);
            EXPECT_EQ(body.size(), size);
            // Compared inside EXPECT_TRUE, so that a failure does not print two bodies of up to 3
            // MiB.
            EXPECT_TRUE(body == TSizedService::Body(size));
        }
        server.Stop();
    }
}

TEST(HTTPServer, AnExceptionWhileAnsweringEndsNeitherTheServerNorItsThreads)
{
    struct Case {
        const char* Name;
        std::string Request;
        std::string Answer; // "" when the connection ends unanswered
        std::string Logged;
    };
    // The small body is answered at once on the serving thread, the large one is handed to a
    // worker. The two take different paths to the error handling, so most failures are tried on
    // both.
    const std::size_t small = 10, large = tools::AnsweredAtOnceBytes + 1;
    const Case cases[] = {
        {"out of memory answering at once", Post(small, "/bad_alloc"),
         "fail: the request could not be answered: std::bad_alloc", "\"POST /bad_alloc HTTP/1.1\" 500 "},
        {"out of memory on a worker", Post(large, "/bad_alloc"),
         "fail: the request could not be answered: std::bad_alloc", "\"POST /bad_alloc HTTP/1.1\" 500 "},
        {"an exception of no standard class", Post(large, "/unknown"),
         "fail: the request could not be answered: an unknown exception", "\"POST /unknown HTTP/1.1\" 500 "},
        {"the answer cannot be logged", Post(small, "/log-fails"),
         "fail: the answer could not be sent: std::bad_alloc", "\"POST /log-fails HTTP/1.1\" 500 "},
        {"not even the fault can be made, at once", Post(small, "/fail-too"), "",
         "connection ended unanswered: std::bad_alloc"},
        {"not even the fault can be made, on a worker", Post(large, "/fail-too"), "",
         "connection ended unanswered: std::bad_alloc"},
    };
    // The service, the lock and the log are declared before the server, so they outlive the
    // threads that use them.
    TThrowingService service;
    std::mutex lock;
    std::condition_variable logged;
    std::vector<std::string> log;
    tools::THTTPServerOptions options;
    options.Port = "0";
    options.Threads = 1;
    tools::THTTPServer server(options, service, [&](const std::string& line) {
        // As a log whose line cannot be made.
        if (line.find("/log-fails HTTP/1.1\" 200") != std::string::npos)
            throw std::bad_alloc();
        // The callback runs on the server's threads while the test reads the same vector. The
        // exception above is thrown before the lock is taken and only for the 200 line, so the 500
        // line that follows is recorded.
        std::lock_guard guard(lock);
        log.push_back(line);
        logged.notify_all();
    });
    server.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(server.Port());
        connection.Send(c.Request);
        const std::string response = connection.ReadResponse();
        if (c.Answer.empty()) {
            EXPECT_EQ(response, "");
            EXPECT_TRUE(connection.ClosedByServer());
        } else {
            EXPECT_EQ(StatusOf(response), 500) << response;
            EXPECT_EQ(tools_test::BodyOf(response), c.Answer);
        }
        // The answer may reach the client before its line is logged, so the test waits for the
        // line, for 10 seconds at most.
        std::unique_lock guard(lock);
        EXPECT_TRUE(logged.wait_for(guard, std::chrono::seconds(10), [&] {
            return std::any_of(log.begin(), log.end(),
                               [&](const std::string& line) { return line.find(c.Logged) != std::string::npos; });
        })) << testing::PrintToString(log);
        // Neighbouring cases expect the same text, such as the two for "/bad_alloc". A line left
        // from the first would satisfy the second.
        log.clear();
        // The callback needs this lock for the lines of the next requests; held any longer, it
        // would block the server's thread.
        guard.unlock();

        // The server goes on, on both kinds of thread.
        for (const std::size_t size : {small, large}) {
            // These go to "/x", which also clears the flag left by "/fail-too". With one serving
            // thread, a thread lost to the exception would leave them unanswered.
            RawConnection next(server.Port());
            next.Send(Post(size));
            EXPECT_EQ(tools_test::BodyOf(next.ReadResponse()), "ok");
        }
    }
    server.Stop();
}

} // namespace
