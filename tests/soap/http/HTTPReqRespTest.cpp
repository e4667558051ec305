// What the transport puts on the wire, how it judges the answer, and when
// it keeps or renews its connection, against a real HTTP server on loopback.
// CTest label: net
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/http/HTTPReqResp.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/TestHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using soap::ESOAPHTTPException;
using soap::THTTPReqResp;
using support::HttpResponse;
using support::MakeResponse;
using support::SoapResponse;
using support::TestHttpServer;

// Runs THTTPReqResp against a scripted loopback server and checks both directions: the exact bytes
// of the request, and what the caller gets for each kind of answer. Answers are queued first,
// Execute or Get consumes them in order, and the server's record of requests and connections is
// inspected afterwards. The fixture supplies one server and one transport aimed at it. Several
// tests send many calls through that single transport, so they also show that it still works after
// a failed call.
constexpr char Action[] = "urn:TorvexaIntf-ITorvexa#ServiceTest";
constexpr char Envelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";

// Returns nullopt when the call succeeds, so a test can assert either outcome. Other exception
// types pass through and fail the test.
std::optional<ESOAPHTTPException> CatchHTTPError(THTTPReqResp& transport, const std::string& request,
                                                 std::string& response)
{
    try {
        transport.Execute(request, response);
    } catch (const ESOAPHTTPException& e) {
        return e;
    }
    return std::nullopt;
}

class HTTPReqResp : public testing::Test {
protected:
    // Runs before each test on a new fixture object, so connection counts start at zero and no
    // test inherits another's URL or settings.
    void SetUp() override
    {
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
    }

    // Adds Content-Length as the last header, then the blank line that ends the head. Comparing
    // the full text this way catches an extra, missing or reordered header.
    std::string Head(std::string_view firstLines, std::size_t length) const
    {
        return std::string(firstLines) + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    }

    // Declared before the transport and therefore destroyed after it: the client closes its
    // connection while the server still runs.
    TestHttpServer server;
    THTTPReqResp transport;
};

TEST_F(HTTPReqResp, PostsTheDocumentWithExactlyTheSoapHeaders)
{
    struct Case {
        const char* action;
        const char* actionLine;
    };
    // The action is sent in quotes even when empty. In the last case CR and LF each become one
    // space, so "urn:a\r\nX-Injected: 1" stays on one line with two spaces after "urn:a".
    const Case cases[] = {
        {Action, "SOAPAction: \"urn:TorvexaIntf-ITorvexa#ServiceTest\"\r\n"},
        {"", "SOAPAction: \"\"\r\n"},
        // A line break (e.g. from a WSDL document) cannot start a header of its own.
        {"urn:a\r\nX-Injected: 1", "SOAPAction: \"urn:a  X-Injected: 1\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A server of its own for each case, so that the request under test is the only one it has
        // recorded.
        TestHttpServer fresh;
        fresh.Enqueue(SoapResponse("<answer/>"));
        transport.SetURL(fresh.Url("/soap/ITorvexa"));
        transport.SoapAction = c.action;
        std::string response;
        transport.Execute(Envelope, response);

        const auto request = fresh.OnlyRequest();
        EXPECT_EQ(request.Head, Head("POST /soap/ITorvexa HTTP/1.1\r\n"
                                     "Host: 127.0.0.1:" + std::to_string(fresh.Port()) + "\r\n"
                                     "User-Agent: TorvexaTest/1.0\r\n" + c.actionLine +
                                     "Content-Type: text/xml; charset=utf-8\r\n",
                                     std::string_view(Envelope).size()));
        EXPECT_EQ(request.Body, Envelope);
        EXPECT_EQ(response, "<answer/>");
    }
}

TEST_F(HTTPReqResp, AnnouncesTheLengthOfEveryBodyAndNeverChunks)
{
    // Covers an empty body, both sides of 32 KiB and 3 MiB, so a switch to chunking for large
    // bodies or a header left out for empty ones would show.
    for (const std::size_t size : {std::size_t{0}, std::size_t{32768}, std::size_t{32769}, std::size_t{3 << 20}}) {
        SCOPED_TRACE(size);
        std::string body(size, 'x');
        // The letters repeat every 26 bytes, which does not divide 32768 (26 * 1260 + 8). A block
        // of that size lost or sent twice shifts the rest by 8 letters and makes the comparison
        // fail.
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<char>('a' + i % 26);
        server.Enqueue(SoapResponse("<ok/>"));
        std::string response;
        transport.Execute(body, response);

        const auto request = server.Requests().back();
        EXPECT_EQ(request.Header("Content-Length"), std::to_string(size));
        // The complete list in order: it leaves no room for Transfer-Encoding or for an extra
        // header on large bodies.
        EXPECT_THAT(request.HeaderNames(),
                    testing::ElementsAre("Host", "User-Agent", "SOAPAction", "Content-Type", "Content-Length"));
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not up to 3 MiB of
        // text.
        EXPECT_TRUE(request.Body == body) << "body of " << request.Body.size() << " bytes differs";
    }
}

TEST_F(HTTPReqResp, JudgesStatusThenContentTypeOfTheResponse)
{
    const std::string url = server.Url("/soap/ITorvexa");
    // One character more than the longest accepted Content-Type; substr(1) below gives the 511
    // that still pass.
    const std::string overlong(512, 't');
    struct Case {
        const char* name;
        HttpResponse answer;
        std::optional<std::string> error; // nullopt: the body is handed on
        // Holds the HTTP status when the status is refused, 0 when the content type is refused,
        // and a transport error number in the remaining failures.
        int statusCode;
    };
    // Status 500 passes the status check because SOAP faults arrive with it; its content type then
    // decides. A bare text/html or text/plain is refused in any letter case, yet text/html with a
    // charset is accepted. "404 cut mid-body" shows the order: the status is reported although 98
    // of the 100 announced bytes are missing. Without a reason phrase the message starts with the
    // space before "(503)".
    const Case cases[] = {
        {"200 text/xml", SoapResponse("<r/>"), std::nullopt, 0},
        {"500 fault with text/xml", SoapResponse("<fault/>", 500), std::nullopt, 0},
        {"text/html with a charset", SoapResponse("<r/>", 200, "text/html; charset=utf-8"), std::nullopt, 0},
        {"511 characters", SoapResponse("<r/>", 200, overlong.substr(1)), std::nullopt, 0},
        {"500 text/html", SoapResponse("<html/>", 500, "text/html"),
         "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"", 0},
        {"TEXT/HTML", SoapResponse("<html/>", 200, "TEXT/HTML"),
         "Received content of invalid Content-Type setting: TEXT/HTML - SOAP expects \"text/xml\"", 0},
        {"text/plain", SoapResponse("oops", 200, "Text/Plain"),
         "Received content of invalid Content-Type setting: Text/Plain - SOAP expects \"text/xml\"", 0},
        {"404", MakeResponse(404, "Not Found", {{"Content-Type", "text/html"}}, "<html/>"),
         "Not Found (404) - '" + url + "'", 404},
        {"302 is not followed", MakeResponse(302, "Found", {{"Location", server.Url("/elsewhere")}}, ""),
         "Found (302) - '" + url + "'", 302},
        {"503 without reason phrase", HttpResponse{"HTTP/1.1 503\r\nContent-Length: 0\r\n\r\n"},
         " (503) - '" + url + "'", 503},
        {"404 cut mid-body",
         HttpResponse{"HTTP/1.1 404 Not Found\r\nContent-Type: text/xml\r\nContent-Length: 100\r\n\r\n<r", true},
         "Not Found (404) - '" + url + "'", 404},
        {"no Content-Type", MakeResponse(200, "OK", {}, "<r/>"),
         "The server returned an invalid or unrecognized response - URL:" + url + " - SOAPAction:" + Action, 8},
        {"512 characters", SoapResponse("<r/>", 200, overlong),
         "The server returned an invalid or unrecognized response - URL:" + url + " - SOAPAction:" + Action, 8},
        {"body cut short",
         HttpResponse{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100\r\n\r\n<r", true},
         "The connection was closed before the whole response was received - URL:" + url +
             " - SOAPAction:" + Action,
         18},
        {"closed without answer", HttpResponse{"", true},
         "The server closed the connection without sending a response - URL:" + url + " - SOAPAction:" + Action,
         52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one transport, so each call after a refused or broken answer must also
        // recover from it.
        server.Enqueue(c.answer);
        // Text already in the string shows that Execute appends: the first case must give
        // "kept:<r/>", not "<r/>".
        std::string response = "kept:";
        const auto error = CatchHTTPError(transport, Envelope, response);
        if (!c.error) {
            EXPECT_FALSE(error) << error->Message();
            // The expected body is everything after the first blank line of the raw answer; 4 is
            // the length of "\r\n\r\n".
            EXPECT_EQ(response, "kept:" + c.answer.Bytes.substr(c.answer.Bytes.find("\r\n\r\n") + 4));
            continue;
        }
        // Has to be fatal, since the lines below dereference the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), *c.error);
        EXPECT_EQ(error->StatusCode, c.statusCode);
    }
}

TEST_F(HTTPReqResp, FindsTheBoundaryOfAMultipartRelatedResponse)
{
    struct Case {
        const char* contentType;
        const char* boundary;
    };
    // Quotes around the value are removed and it ends at the next semicolon or at the end of the
    // header. The media type matches in any letter case, the parameter name only in lower case.
    // Without multipart/related a boundary parameter is ignored.
    const Case cases[] = {
        {"multipart/related; type=\"text/xml\"; boundary=\"MIME_boundary\"; start=\"<soap>\"", "MIME_boundary"},
        {"Multipart/Related; boundary=plain-boundary", "plain-boundary"},
        {"multipart/related; boundary=last", "last"},
        {"multipart/related; BOUNDARY=upper", ""},
        {"multipart/related; type=\"text/xml\"", ""},
        {"text/xml; boundary=not-multipart", ""},
        {"text/xml; charset=utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        // The body is no valid multipart document; the boundary comes from the header alone and
        // the call succeeds anyway.
        server.Enqueue(SoapResponse("--x", 200, c.contentType));
        std::string response;
        transport.Execute(Envelope, response);
        EXPECT_EQ(transport.ContentType(), c.contentType);
        // The transport is reused, so the value must be replaced with each answer: the fourth case
        // expects "" right after the third has set "last".
        EXPECT_EQ(transport.MimeBoundary(), c.boundary);
    }
}

TEST_F(HTTPReqResp, NamesURLAndActionWhenTheServerCannotBeReached)
{
    // The top-level name "invalid" is reserved and does not resolve, so this case does not depend
    // on some real host being down.
    const std::string unresolvable = "http://torvexa-test.invalid/soap/ITorvexa";
    const std::string refused = "http://127.0.0.1:" + std::to_string(support::ClosedPort()) + "/soap/ITorvexa";
    struct Case {
        std::string url;
        const char* action;
        std::string message;
        int statusCode;
    };
    // An empty action appears in the message as two quote characters, while a set action appears
    // without quotes.
    const Case cases[] = {
        {unresolvable, Action,
         "The server name or address could not be resolved - URL:" + unresolvable + " - SOAPAction:" + Action, 6},
        {refused, Action,
         "A connection with the server could not be established - URL:" + refused + " - SOAPAction:" + Action, 7},
        {refused, "",
         "A connection with the server could not be established - URL:" + refused + " - SOAPAction:\"\"", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        transport.SetURL(c.url);
        transport.SoapAction = c.action;
        std::string response;
        const auto error = CatchHTTPError(transport, Envelope, response);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), c.message);
        EXPECT_EQ(error->StatusCode, c.statusCode);
    }
}

TEST_F(HTTPReqResp, TimesOutWhenTheServerStopsSending)
{
    transport.ReceiveTimeout = std::chrono::seconds(1);
    // Eight of the ten announced bytes never come and the connection stays open, so the missing
    // data shows up as a timeout and not as a body cut short.
    server.Enqueue(HttpResponse{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\n<r", false,
                                true});
    std::string response;
    const auto error = CatchHTTPError(transport, Envelope, response);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "No data was received within the idle time limit of 1 s - URL:" +
                                    server.Url("/soap/ITorvexa") +
                                    " - SOAPAction:" + Action);
    EXPECT_EQ(error->StatusCode, 28);
}

TEST_F(HTTPReqResp, ReusesItsConnectionUntilACallFails)
{
    server.Enqueue(SoapResponse("<one/>"));
    server.Enqueue(SoapResponse("<two/>"));
    // This answer arrives complete and is refused only for its content type, so the connection is
    // given up even though it could still carry another call.
    server.Enqueue(SoapResponse("<fault/>", 500, "text/html"));
    server.Enqueue(SoapResponse("<three/>"));
    std::string response;
    transport.Execute(Envelope, response);
    transport.Execute(Envelope, response);
    EXPECT_TRUE(CatchHTTPError(transport, Envelope, response));
    // Checked before the next call, so that the close is tied to the failure and not to whatever
    // the fourth call does.
    EXPECT_TRUE(server.WaitForConnectionsClosed(1)) << "the failed call closes its connection";
    transport.Execute(Envelope, response);

    std::vector<int> connections;
    for (const auto& r : server.Requests())
        connections.push_back(r.Connection);
    // The first three requests, the refused one included, share connection 1; the fourth opens
    // connection 2.
    EXPECT_THAT(connections, testing::ElementsAre(1, 1, 1, 2));
    EXPECT_EQ(server.ConnectionsAccepted(), 2);
}

TEST_F(HTTPReqResp, ClosesItsConnectionOnANewURLAndWhenDestroyed)
{
    server.Enqueue(SoapResponse("<one/>"));
    server.Enqueue(SoapResponse("<two/>"));
    std::string response;
    transport.Execute(Envelope, response);
    // The URL is the same as before: setting it closes the connection even when the address does
    // not change.
    transport.SetURL(server.Url("/soap/ITorvexa"));
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));
    {
        THTTPReqResp other;
        other.SetURL(server.Url("/soap/ITorvexa"));
        other.Execute(Envelope, response);
        // Still 1 after a finished call: the second transport keeps its connection open until it
        // is destroyed at the end of this block.
        EXPECT_EQ(server.ConnectionsClosed(), 1);
    }
    EXPECT_TRUE(server.WaitForConnectionsClosed(2));
    EXPECT_EQ(server.ConnectionsAccepted(), 2);
}

TEST_F(HTTPReqResp, GetFetchesADocumentAndClosesTheConnection)
{
    server.ServeDocument("/wsdl/ITorvexa", "text/html", "<definitions/>");
    transport.SetURL(server.Url("/wsdl/ITorvexa"));
    // Get accepts text/html here, a type that Execute refuses when it comes without parameters.
    std::string response;
    transport.Get(response);
    EXPECT_EQ(response, "<definitions/>");
    // The transport still exists and its URL has not changed, so Get itself closes the connection,
    // unlike a successful Execute.
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));

    const auto request = server.OnlyRequest();
    // The action set by the fixture must not show up: a GET carries neither SOAPAction nor any
    // content header.
    EXPECT_EQ(request.Head, "GET /wsdl/ITorvexa HTTP/1.1\r\n"
                            "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
                            "User-Agent: TorvexaTest/1.0\r\n"
                            "Accept: */*\r\n\r\n");
    EXPECT_TRUE(request.Body.empty());
}

TEST_F(HTTPReqResp, GetAppliesTheStatusAndContentTypePresenceRules)
{
    const std::string url = server.Url("/wsdl/ITorvexa");
    struct Case {
        const char* name;
        HttpResponse answer;
        std::string message;
        int statusCode;
    };
    // Get does not judge which type is sent, but one must be present, and a refused status is
    // reported just as for Execute.
    const Case cases[] = {
        {"404", MakeResponse(404, "Not Found", {{"Content-Type", "text/html"}}, ""),
         "Not Found (404) - '" + url + "'", 404},
        {"no Content-Type", MakeResponse(200, "OK", {}, "<definitions/>"),
         "The server returned an invalid or unrecognized response - URL:" + url + " - SOAPAction:\"\"", 8},
    };
    // Clears the fixture's action so that the message ends in the form used for an empty one.
    transport.SoapAction.clear();
    transport.SetURL(url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Enqueue(c.answer);
        std::string response;
        try {
            transport.Get(response);
            ADD_FAILURE() << "no error";
        } catch (const ESOAPHTTPException& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.StatusCode, c.statusCode);
        }
    }
}

TEST_F(HTTPReqResp, GetWithoutURLFails)
{
    transport.SetURL("");
    std::string response;
    try {
        transport.Get(response);
        FAIL() << "no error";
    } catch (const ESOAPHTTPException& e) {
        // This message has no URL or action suffix, unlike the transport errors above.
        EXPECT_EQ(e.Message(), "No URL was specified for 'GET'");
        EXPECT_EQ(e.StatusCode, 0);
    }
    // The check comes before any network use, so the server sees no connection at all.
    EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

} // namespace
