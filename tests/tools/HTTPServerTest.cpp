// The HTTP server under the mock, with a service of the test's own.
#include "tools/HTTPServer.h"

#include "RawHTTP.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

using tools_test::RawConnection;
using tools_test::StatusOf;

// Answers with the size of the body; a large body waits for Release first,
// as a job that takes long to answer.
class TGatedService : public tools::THTTPService {
public:
    std::promise<void> Release;

    tools::THTTPResponse Handle(const tools::THTTPRequest& request) override
    {
        // The two body sizes in the test, 10000 and 10, must stay on either side of this limit, or
        // the gate holds neither or both.
        if (request.Body.size() > tools::AnsweredAtOnceBytes)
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

private:
    // Must stay declared after Release: members are initialized in declaration order, and this one
    // takes its future from that promise.
    std::shared_future<void> FReleased = Release.get_future().share();
};

std::string Post(std::size_t bodySize)
{
    return "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
           std::string(bodySize, 'b');
}

TEST(HTTPServer, ALargeRequestBeingAnsweredHoldsUpNoOtherConnection)
{
    TGatedService service;
    tools::THTTPServerOptions options;
    options.Port = "0";
    // With a single thread, a large request that occupied it while waiting would leave the small
    // one unanswered.
    options.Threads = 1;
    tools::THTTPServer server(options, service, {});
    server.Start();

    RawConnection large(server.Port());
    large.Send(Post(10000));
    RawConnection small(server.Port());
    small.Send(Post(10));
    // Read while the gate is still shut: this order is what shows that the small request did not
    // wait for the large one.
    const std::string smallAnswer = small.ReadResponse();
    EXPECT_EQ(StatusOf(smallAnswer), 200);
    EXPECT_EQ(tools_test::BodyOf(smallAnswer), "10");

    // Has to come before the large answer is read, since Handle does not return until then. A
    // promise can be set only once.
    service.Release.set_value();
    const std::string largeAnswer = large.ReadResponse();
    EXPECT_EQ(StatusOf(largeAnswer), 200);
    EXPECT_EQ(tools_test::BodyOf(largeAnswer), "10000");
    server.Stop();
}

} // namespace
