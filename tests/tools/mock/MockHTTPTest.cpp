// The mock's HTTP handling, driven byte for byte over a raw connection.
// CTest label: net
#include "tests/tools/mock/RawHTTP.h"
#include "tests/tools/mock/RunningMock.h"

#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/message/RequestEncoder.h"
#include "soap/message/ResponseDecoder.h"

#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <zlib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools_test::BodyOf;
using tools_test::HeaderOf;
using tools_test::RawConnection;
using tools_test::RunningMock;
using tools_test::StatusOf;

// Sends hand-built HTTP requests to a running mock and checks the status, headers, body, log lines
// and whether the connection is closed. Post, Compressed and Chunked build the requests,
// RawConnection carries their bytes unchanged, and FaultString reads an answer with the client's
// own decoder, so a fault is judged as a client would see it. Limits and delays are fixed when a
// RunningMock is made, so tests that need others start their own. A line about a closed connection
// may be logged after the closing, so tests look for it through LogLineWith, which waits.
std::string ServiceTestDocument()
{
    // Comes before the first use of the interface's metadata, which the next line hands to the
    // encoder.
    ITorvexa1::InitITorvexa1();
    // The 1 selects ServiceTest. FaultString passes 0, which is osImpExpInterface.
    return soap::TRequestEncoder().Encode({&ITorvexa1::ITorvexa::MetaData(), 1, {}, ""});
}

// The action is given without quotes, which are added here. Each header in extraHeaders has to
// bring its own "\r\n", as it is put straight before Content-Length. The length is that of the
// body as handed in, so for a compressed body it counts the compressed bytes.
std::string Post(const std::string& body, const std::string& action, const std::string& extraHeaders = "")
{
    return "POST /soap/ITorvexa HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "SOAPAction: \"" + action + "\"\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The fault's message and code as the client reads them.
std::string FaultString(const std::string& response, std::string* code = nullptr)
{
    const std::string body = BodyOf(response);
    try {
        // Read as the answer to osImpExpInterface, whose result may be
        // missing: only a fault or an unreadable answer raises.
        soap::TResultValue result = std::unique_ptr<soap::TRemotable>();
        soap::TResponseDecoder().Decode(body, ITorvexa1::ITorvexa::MetaData(), 0, result);
    } catch (const soap::ERemotableException& e) {
        // Set only when the answer is a fault. In the two other outcomes the caller's string keeps
        // its value.
        if (code)
            *code = e.FaultCode;
        return e.Message();
    } catch (const soap::Exception& e) {
        // The words in brackets here and below keep an unreadable or successful answer from being
        // taken for the expected fault text, and show in the failed comparison what came instead.
        return "(unreadable) " + e.Message();
    }
    return "(no fault) " + body;
}

// zlib's windowBits for the three forms of compressed data.
constexpr int GzipForm = 16 + MAX_WBITS, ZlibForm = MAX_WBITS, BareDeflateForm = -MAX_WBITS;

// `data` compressed in the form `windowBits` gives.
std::string Compressed(const std::string& data, int windowBits)
{
    // The zeros matter: deflateInit2 reads the allocator fields, and null ones select zlib's own
    // allocation.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the most bytes the result can take, so a single call with Z_FINISH is
    // enough and no loop for more room is needed.
    std::string out(deflateBound(&z, data.size()), '\0');
    // zlib's input pointer is not const by default, but deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the upper bound to the bytes really written. Left as it was, zero bytes
    // would follow the compressed data, and the deflate case about trailing bytes shows that these
    // are refused.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// `body` in the chunked coding, cut into pieces of `size` bytes, each chunk
// header carrying `extension`, the trailer fields `trailer` at the end.
std::string Chunked(const std::string& body, std::size_t size, const std::string& extension = "",
                    const std::string& trailer = "")
{
    std::string out;
    // The last piece may be shorter: 250 bytes in pieces of 100 make chunks of 100, 100 and 50. An
    // empty body makes no chunk here, only the closing one below. The size must be above zero, or
    // the loop would not advance.
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        char length[32];
        // Chunk sizes are hexadecimal, so 100 bytes are announced as "64".
        std::snprintf(length, sizeof length, "%zx", piece.size());
        out += length + extension + "\r\n" + piece + "\r\n";
    }
    // The chunk of size 0 ends the data, then come the trailer fields and an empty line. Each
    // trailer field has to bring its own line end.
    return out + "0\r\n" + trailer + "\r\n";
}

// `text` repeated `count` times.
std::string Repeated(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// " a0="1" a1="1" ..." with `count` attributes.
std::string ManyAttributes(int count)
{
    std::string s;
    // The names are numbered because XML forbids two attributes of the same name in one element; a
    // repeated name would be refused for that and not for the count.
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string(i) + "=\"1\"";
    return s;
}

// One request the mock has to refuse, and what its client gets to see.
struct RefusalCase {
    const char* Name;
    // The complete bytes sent, broken on purpose in many cases, which is why they are written out
    // and not left to an HTTP library.
    std::string Request;
    int Status;
    // The exact fault text, compared in full.
    std::string Why;
    // Whether the mock must close the connection afterwards. In the table the cases with status
    // 404, 405 and 500 have false here, as the request was read to its end and the next one can
    // follow. The others were refused over their head, length or coding.
    bool Closes;
};

TEST(MockHTTP, RefusedRequestsGetAClientFaultWithTheirStatus)
{
    RunningMock mock;
    const std::string serviceTest = ServiceTestDocument();
    // Carries no SOAPAction. The cases that use it are refused while the body is still being read,
    // before the action would matter.
    const std::string chunkedHead = "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string action = "urn:TorvexaIntf-ITorvexa#ServiceTest";
    const std::string gzipped = Compressed(serviceTest, GzipForm);
    // Several cases lie just past a limit. 16777217 and the chunk size 1000001 (hexadecimal) both
    // mean 16 MiB plus one byte, and are refused on the announced size, since no body is sent. The
    // 70 chunk extensions take 1009 bytes each, 70630 in all, against 65536 allowed, although none
    // is too long alone. The cut gzip body loses 9 bytes: the 8 of gzip's trailer and one of the
    // compressed data.
    const RefusalCase cases[] = {
        {"garbage request line", "HELLO\r\n\r\n", 400, "malformed request line", true},
        {"missing Host", "GET /wsdl/ITorvexa HTTP/1.1\r\n\r\n", 400, "an HTTP/1.1 request needs exactly one Host header", true},
        {"HTTP/2.0", "GET /wsdl/ITorvexa HTTP/2.0\r\nHost: x\r\n\r\n", 505, "only HTTP/1.0 and HTTP/1.1 are served", true},
        // What Beast also calls a bad version is no version at all.
        {"a line end without CR", "GET /wsdl/ITorvexa HTTP/1.1\nHost: x\n\n", 400, "malformed request line", true},
        {"the version in small letters", "GET /wsdl/ITorvexa http/1.1\r\nHost: x\r\n\r\n", 400,
         "malformed request line", true},
        {"a space in the target", "GET /wsdl/ITorvexa?a b HTTP/1.1\r\nHost: x\r\n\r\n", 400, "malformed request line",
         true},
        {"a line end without CR, a version further on", "GET /wsdl/ITorvexa HTTP/1.1\nX: HTTP/1.1\r\n\r\n", 400,
         "malformed request line", true},
        {"two Host headers", "GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400,
         "an HTTP/1.1 request needs exactly one Host header", true},
        {"body too large", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 16777217\r\n\r\n", 413,
         "request body larger than 16777216 bytes", true},
        {"chunked body too large",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n", 413,
         "request body larger than 16777216 bytes", true},
        {"length beyond any number", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         400, "malformed or conflicting Content-Length", true},
        {"malformed length", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n", 400,
         "malformed or conflicting Content-Length", true},
        {"conflicting lengths", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         400, "malformed or conflicting Content-Length", true},
        {"chunked and a length",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400,
         "malformed or conflicting Content-Length", true},
        {"coding other than chunked", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 400,
         "the transfer codings of a request body must end with chunked, named once", true},
        {"chunked applied twice", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n",
         400, "the transfer codings of a request body must end with chunked, named once", true},
        {"transfer coding unknown", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: br, chunked\r\n\r\n",
         501, "transfer coding \"br\" is not supported; gzip, deflate and chunked are", true},
        {"content coding unknown", Post(serviceTest, action, "Content-Encoding: br\r\n"), 415,
         "content coding \"br\" is not supported; gzip and deflate are", true},
        // 16 MiB and one byte of zeros, 1000 times smaller gzipped.
        {"gzip body too large once inflated",
         Post(Compressed(std::string(16 * 1024 * 1024 + 1, '\0'), GzipForm), action, "Content-Encoding: gzip\r\n"), 413,
         "request body larger than 16777216 bytes once decoded from gzip", true},
        {"gzip body that is not gzip", Post(serviceTest, action, "Content-Encoding: gzip\r\n"), 400,
         "malformed gzip body: incorrect header check", true},
        {"gzip body cut short", Post(gzipped.substr(0, gzipped.size() - 9), action, "Content-Encoding: gzip\r\n"), 400,
         "malformed gzip body: the compressed data is cut short", true},
        {"deflate body followed by other bytes",
         Post(Compressed(serviceTest, ZlibForm) + "x", action, "Content-Encoding: deflate\r\n"), 400,
         "malformed deflate body: bytes after the end of the compressed data", true},
        {"chunk extension without a line end", chunkedHead + "1;" + std::string(70000, 'e'), 431,
         "request head with chunk extensions and trailers larger than 65536 bytes", true},
        {"chunk extensions adding up", chunkedHead + Repeated("1;e=" + std::string(1000, 'e') + "\r\nx\r\n", 70), 431,
         "request head with chunk extensions and trailers larger than 65536 bytes", true},
        {"trailer section without an end", chunkedHead + "1\r\nx\r\n0\r\n" + Repeated("X-T: " + std::string(1000, 't') + "\r\n", 70),
         431, "request head with chunk extensions and trailers larger than 65536 bytes", true},
        {"SOAPAction in the trailer only",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             Chunked(serviceTest, 100, "", "SOAPAction: \"\"\r\n"),
         500, "the request has no SOAPAction header", false},
        {"malformed chunk size",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", 400,
         "malformed chunked body", true},
        {"header without colon", "GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\nX-A\r\n\r\n", 400, "malformed header line", true},
        {"header too large", "GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(70000, 'a') + "\r\n\r\n",
         431, "request head larger than 65536 bytes", true},
        {"GET of the SOAP endpoint", "GET /soap/ITorvexa HTTP/1.1\r\nHost: x\r\n\r\n", 405,
         "the SOAP endpoint takes POST requests only", false},
        {"DELETE of the WSDL", "DELETE /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\n\r\n", 405,
         "the WSDL document is read with GET", false},
        {"unknown path", "GET /soap/ITorvexa/x HTTP/1.1\r\nHost: x\r\n\r\n", 404,
         "nothing at /soap/ITorvexa/x; the service answers POST /soap/ITorvexa and GET /wsdl/ITorvexa", false},
        {"body that is no XML", Post("hello", "urn:TorvexaIntf-ITorvexa#ServiceTest"), 500,
         "Start tag expected, '<' not found\r\nLine: 1\r\nhello", false},
        {"no SOAP envelope", Post("<a/>", "urn:TorvexaIntf-ITorvexa#ServiceTest"), 500,
         "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :a found", false},
        {"SOAPAction of another operation", Post(serviceTest, "urn:TorvexaIntf-ITorvexa#osImpExpInterface"), 500,
         "SOAPAction \"urn:TorvexaIntf-ITorvexa#osImpExpInterface\" does not name the operation ServiceTest "
         "(expected \"urn:TorvexaIntf-ITorvexa#ServiceTest\")",
         false},
        {"no SOAPAction",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(serviceTest.size()) +
             "\r\n\r\n" + serviceTest,
         500, "the request has no SOAPAction header", false},
        {"unknown operation",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:Ping "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"/></e:Body></e:Envelope>",
              ""),
         500, "unknown operation {urn:TorvexaIntf-ITorvexa}Ping", false},
        {"empty Body",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>", ""), 500,
         "the SOAP Body holds no operation element", false},
        {"nil job",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface xsi:nil=\"true\"/></o:osImpExpInterface>"
              "</e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "the ImpExpInterface parameter of osImpExpInterface is nil", false},
        {"job without parameter",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"/></e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "osImpExpInterface needs its ImpExpInterface parameter", false},
        {"integer that is no integer",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface><invoice><item><invoiceLine><item>"
              "<lineNo>one</lineNo></item></invoiceLine></item></invoice></ImpExpInterface></o:osImpExpInterface>"
              "</e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "'one' is not a valid integer value", false},
        // What a job file could not hold, so that the journal's job goes back with send.
        {"a decimal that is none",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface><invoice><item><totAmount>abc</totAmount>"
              "</item></invoice></ImpExpInterface></o:osImpExpInterface></e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "malformed value at $.invoice[0].totAmount: expected an xsd:decimal such as \"1234.50\", found \"abc\"",
         false},
        {"job whose reference names a missing id",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface href=\"#1\"/></o:osImpExpInterface>"
              "<job id=\"2\"/></e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "Reference '#1' names no element of the document", false},
        {"invoice whose reference names a missing id",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:osImpExpInterface "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface><invoice><item href=\"#9\"/></invoice>"
              "</ImpExpInterface></o:osImpExpInterface></e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#osImpExpInterface"),
         500, "Reference '#9' names no element of the document", false},
        {"element with more attributes than allowed",
         Post("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><o:ServiceTest "
              "xmlns:o=\"urn:TorvexaIntf-ITorvexa\"" + ManyAttributes(300) + "/></e:Body></e:Envelope>",
              "urn:TorvexaIntf-ITorvexa#ServiceTest"),
         500,
         "Element with more than 256 attributes (namespace declarations included)\r\nLine: 1\r\n"
         "<e:Envelope xmlns:e=\"http://schemas.xmls",
         false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new connection per case, since many of them end with the mock closing it.
        RawConnection connection(mock.Port());
        connection.Send(c.Request);
        const std::string response = connection.ReadResponse();
        EXPECT_EQ(StatusOf(response), c.Status) << response;
        // Even a request that could not be parsed as HTTP is answered with a SOAP fault, so a SOAP
        // client can show the reason.
        EXPECT_EQ(HeaderOf(response, "Content-Type"), "text/xml; charset=utf-8");
        std::string code;
        EXPECT_EQ(FaultString(response, &code), c.Why);
        // The code for an error on the sender's side, whatever the HTTP status. The cases with a
        // 500 have it as well.
        EXPECT_EQ(code, "SOAP-ENV:Client");
        // A fault about the Body carries a detail element (SOAP 1.1, 4.4).
        EXPECT_NE(BodyOf(response).find("</faultstring><detail/></SOAP-ENV:Fault>"), std::string::npos) << response;
        // Nothing is checked for the others: false says only that the table does not demand a
        // closing.
        if (c.Closes) {
            EXPECT_TRUE(connection.ClosedByServer());
        }
    }
    // Still serving after all of them.
    RawConnection connection(mock.Port());
    connection.Send(Post(serviceTest, "urn:TorvexaIntf-ITorvexa#ServiceTest"));
    EXPECT_EQ(StatusOf(connection.ReadResponse()), 200);
}

TEST(MockHTTP, KeepsTheConnectionForPipelinedRequestsAndClosesWhenAsked)
{
    RunningMock mock;
    const std::string request = Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest");
    RawConnection connection(mock.Port());
    // Both requests go out in one piece, so the second is already there while the first is
    // answered. The mock has to keep those bytes for the next round and not drop them with the
    // first request.
    connection.Send(request + request);
    const std::string first = connection.ReadResponse();
    const std::string second = connection.ReadResponse();
    EXPECT_EQ(StatusOf(first), 200);
    EXPECT_EQ(BodyOf(first), BodyOf(second));
    EXPECT_NE(BodyOf(first).find("<return xsi:type=\"xsd:string\">00</return>"), std::string::npos);
    // HTTP/1.1 keeps a connection open unless told otherwise, so the answer need not say so.
    EXPECT_EQ(HeaderOf(first, "Connection"), "");

    connection.Send(Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest", "Connection: close\r\n"));
    const std::string last = connection.ReadResponse();
    EXPECT_EQ(StatusOf(last), 200);
    EXPECT_EQ(HeaderOf(last, "Connection"), "close");
    EXPECT_TRUE(connection.ClosedByServer());
    // One line for each of the three requests; the closing that was asked for adds none.
    EXPECT_EQ(mock.Log().size(), 3u);
}

TEST(MockHTTP, HTTP10ClosesUnlessKeepAliveIsAsked)
{
    RunningMock mock;
    RawConnection plain(mock.Port());
    // HTTP/1.0 knows no duty to send a Host header, so this request passes without one, while the
    // same under HTTP/1.1 gets 400.
    plain.Send("GET /wsdl/ITorvexa HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StatusOf(plain.ReadResponse()), 200);
    EXPECT_TRUE(plain.ClosedByServer());

    RawConnection kept(mock.Port());
    kept.Send("GET /wsdl/ITorvexa HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const std::string response = kept.ReadResponse();
    // A client of HTTP/1.0 expects the connection to close, so the mock has to confirm that it
    // keeps it.
    EXPECT_EQ(HeaderOf(response, "Connection"), "keep-alive");
    // Does not ask for keep-alive again. That an answer comes at all shows the connection was kept
    // after the first request.
    kept.Send("GET /wsdl/ITorvexa HTTP/1.0\r\n\r\n");
    EXPECT_EQ(BodyOf(kept.ReadResponse()), BodyOf(response));
}

TEST(MockHTTP, AnswersExpectContinueBeforeTheBodyArrives)
{
    RunningMock mock;
    const std::string body = ServiceTestDocument();
    RawConnection connection(mock.Port());
    // Only the head, with the length of a body still to come. A mock that waited for the body
    // first would leave both sides waiting.
    connection.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nSOAPAction: \"\"\r\nExpect: 100-continue\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // The interim answer is read as a response of its own; the final one follows on the same
    // connection once the body is sent.
    EXPECT_EQ(StatusOf(connection.ReadResponse()), 100);
    connection.Send(body);
    EXPECT_EQ(StatusOf(connection.ReadResponse()), 200);
}

TEST(MockHTTP, HeadOfTheWSDLHasItsLengthButNoBody)
{
    RunningMock mock;
    RawConnection connection(mock.Port());
    connection.Send("GET /wsdl/ITorvexa?wsdl HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string get = connection.ReadResponse();
    connection.Send("HEAD /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The true tells the reader that no body follows. Otherwise the Content-Length would make it
    // wait for bytes that a HEAD answer does not have.
    const std::string head = connection.ReadResponse(true);
    EXPECT_EQ(StatusOf(head), 200);
    // The length is that of the GET answer, which was asked for with a query: "?wsdl" makes no
    // difference to the document.
    EXPECT_EQ(HeaderOf(head, "Content-Length"), std::to_string(BodyOf(get).size()));
    EXPECT_TRUE(connection.ClosedByServer());
}

TEST(MockHTTP, AClientLeavingMidBodyDoesNotDisturbTheOthers)
{
    RunningMock mock;
    {
        RawConnection leaving(mock.Port());
        // Announces 1000 bytes and sends 8. The connection closes at the end of this block, so the
        // mock sees the client go while it waits for the other 992.
        leaving.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n<partial");
    }
    // Opened without a request, so that stopping the mock also meets a connection that has sent
    // nothing.
    RawConnection idle(mock.Port());
    RawConnection connection(mock.Port());
    connection.Send(Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest"));
    EXPECT_EQ(StatusOf(connection.ReadResponse()), 200);
    // Stopping ends the idle and the open connection too.
    mock.Stop();
    EXPECT_TRUE(idle.ClosedByServer());
    EXPECT_TRUE(connection.ClosedByServer());
}

TEST(MockHTTP, AcceptsChunkedRequestBodies)
{
    RunningMock mock;
    const std::string document = ServiceTestDocument();
    const std::string head = "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml; charset=utf-8\r\n"
                             "SOAPAction: \"urn:TorvexaIntf-ITorvexa#ServiceTest\"\r\nTransfer-Encoding: chunked\r\n\r\n";
    RawConnection reference(mock.Port());
    reference.Send(Post(document, "urn:TorvexaIntf-ITorvexa#ServiceTest"));
    // The answer to the same document sent with a Content-Length. The chunked forms below must
    // lead to exactly this text, so a byte lost or added in decoding would show.
    const std::string expected = BodyOf(reference.ReadResponse());

    struct Case {
        const char* Name;
        std::string Body; // after the head
        bool InPieces;    // sent a few bytes at a time
    };
    const Case cases[] = {
        {"one chunk", Chunked(document, document.size()), false},
        {"many small chunks", Chunked(document, 7), false},
        {"chunk extensions and a trailer", Chunked(document, 100, ";x=1", "X-Trailer: 1\r\n"), false},
        {"arriving in pieces", Chunked(document, 50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(mock.Port());
        connection.Send(head);
        if (c.InPieces) {
            // Pieces of 13 bytes do not line up with the chunks. A full chunk of 50 takes 56 bytes
            // with its "32" header and line ends, so the cuts wander through sizes, line ends and
            // data, and the decoder has to resume at any of them.
            for (std::size_t at = 0; at < c.Body.size(); at += 13)
                connection.Send(std::string_view(c.Body).substr(at, 13));
        } else {
            connection.Send(c.Body);
        }
        const std::string response = connection.ReadResponse();
        EXPECT_EQ(StatusOf(response), 200) << response;
        EXPECT_EQ(BodyOf(response), expected);
        // The connection stays usable after a chunked body.
        connection.Send(Post(document, "urn:TorvexaIntf-ITorvexa#ServiceTest"));
        EXPECT_EQ(StatusOf(connection.ReadResponse()), 200);
    }
}

// The log line naming `text`; "" when none comes within 10 seconds (a line
// about a closed connection may follow the closing).
std::string LogLineWith(const RunningMock& mock, const std::string& text)
{
    // A thousand rounds of 10 ms make up the 10 seconds. The log is fetched anew in each round, as
    // the line may be added in between.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (const std::string& line : mock.Log())
            if (line.find(text) != std::string::npos)
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The request bodies the mock holds at once are bounded: a request whose
// body would pass the bound gets 503, and a body answered is given back.
TEST(MockHTTP, RequestBodiesHeldAtOnceStayWithinTheirBound)
{
    const std::string document = ServiceTestDocument();
    const std::string request = Post(document, "urn:TorvexaIntf-ITorvexa#ServiceTest");
    const std::size_t head = request.size() - document.size();
    // Just over half, so that this part and one whole document exceed the bound below. With a
    // document of 400 bytes it is 201, the bound is 600, and 201 + 400 = 601.
    const std::size_t half = document.size() / 2 + 1;
    tools::TMockServerOptions options;
    options.Host = "127.0.0.1";
    // Room for one whole body and half of another: any single request fits, two at once do not.
    options.Limits.MaxHeldBodyBytes = document.size() + document.size() / 2;
    RunningMock mock(options);

    RawConnection first(mock.Port());
    first.Send(request.substr(0, head + half));
    // Gives the mock time to read the first part. Were the second request to arrive first, it
    // would be answered and nothing refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RawConnection second(mock.Port());
    second.Send(request);
    const std::string refused = second.ReadResponse();
    EXPECT_EQ(StatusOf(refused), 503);
    EXPECT_NE(refused.find("the request bodies the server holds at once would pass " +
                           std::to_string(options.Limits.MaxHeldBodyBytes) + " bytes"),
              std::string::npos)
        << refused;

    // The refusal of the second request must not cost the first its place; its rest is still taken
    // and answered.
    first.Send(request.substr(head + half));
    EXPECT_EQ(StatusOf(first.ReadResponse()), 200);
    // Proves that the first body was given back. If its bytes still counted, this one would bring
    // the total to two documents and be refused.
    RawConnection third(mock.Port());
    third.Send(request);
    EXPECT_EQ(StatusOf(third.ReadResponse()), 200);
}

TEST(MockHTTP, ClosesClientsTooSlowWhileServingOthers)
{
    struct Case {
        const char* Name;
        std::string Start;   // sent first
        std::string Trickle; // then sent again and again until the mock closes
        std::string Logged;
    };
    // Each case runs into one of three separate limits: the time for the whole head, the longest
    // pause within a body and the time for the whole body. The log line names the limit, so a
    // closing for another reason does not pass.
    const Case cases[] = {
        // Each byte of the head comes in time, the whole head does not.
        {"head sent a line at a time", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\n", "X-Slow: 1\r\n",
         "\"POST /soap/ITorvexa HTTP/1.1\" closed: no complete request head within 300 ms"},
        {"body that stops coming", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n<partial", "",
         "\"POST /soap/ITorvexa HTTP/1.1\" closed: the request body stalled: no bytes for 300 ms"},
        // Each byte of the body comes in time, the whole body does not.
        {"body sent a byte at a time", "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n", "x",
         "\"POST /soap/ITorvexa HTTP/1.1\" closed: the request body did not arrive within 600 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tools::TMockServerOptions options;
        options.Host = "127.0.0.1";
        // Short limits keep the test quick. The whole body gets twice the time of a pause, so that
        // a body arriving steadily passes the pause limit and still fails at 600 ms.
        options.Limits.HeadTimeout = std::chrono::milliseconds(300);
        options.Limits.BodyTimeout = std::chrono::milliseconds(300);
        options.Limits.WholeBodyTimeout = std::chrono::milliseconds(600);
        RunningMock mock(options);
        RawConnection slow(mock.Port());
        slow.Send(c.Start);

        // Checked while the slow connection is still open, so waiting for one client must not keep
        // a thread from the others.
        RawConnection other(mock.Port());
        other.Send(Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest"));
        EXPECT_EQ(StatusOf(other.ReadResponse()), 200);

        // Bounded: the mock closes long before the client runs out of lines.
        bool sending = true;
        // At most 200 rounds of 50 ms, so 10 seconds. One byte every 50 ms stays well within the
        // 300 ms pause, and the 1000 announced bytes would take 50 seconds, so only the limit for
        // the whole body can end that case. A case without a trickle skips the loop.
        for (int i = 0; i < 200 && sending && !c.Trickle.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // False once the connection no longer takes data, which here is the expected end and
            // no failure of the test.
            sending = slow.TrySend(c.Trickle);
        }
        EXPECT_TRUE(slow.ClosedByServer());
        EXPECT_NE(LogLineWith(mock, c.Logged), "") << testing::PrintToString(mock.Log());
    }
}

// Over TLS the first request's head is due within the head's time from the
// start of the handshake: a client that shakes hands and sends nothing is
// closed then, not when an idle kept connection would be.
TEST(MockHTTP, OverTLSTheFirstHeadIsDueWithinTheHeadTimeOfTheHandshake)
{
    const auto& certificates = support::TestCertificates::Get();
    tools::TMockServerOptions options;
    options.Host = "127.0.0.1";
    options.TLSCertFile = certificates.Server().CertFile;
    options.TLSKeyFile = certificates.Server().KeyFile;
    // The two limits lie far apart on purpose: closed after about 300 ms means the head's time was
    // applied, after 20 seconds the idle time. The check for 10 seconds below tells one from the
    // other.
    options.Limits.HeadTimeout = std::chrono::milliseconds(300);
    options.Limits.IdleTimeout = std::chrono::seconds(20);
    RunningMock mock(options);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(mock.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // No verification is switched on, and a client context does not verify by default, so the
    // handshake passes without the test's CA. The certificate is not what is tested here.
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), &SSL_free);
    SSL_set_fd(tls.get(), fd);
    // Taken before the handshake, as the time for the head is counted from the handshake's start.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SSL_connect(tls.get()), 1);
    char byte = 0;
    EXPECT_LE(SSL_read(tls.get(), &byte, 1), 0); // the mock closes; nothing was asked
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::close(fd);
    EXPECT_NE(LogLineWith(mock, "closed: no complete request head within 300 ms of the TLS handshake's start"), "")
        << testing::PrintToString(mock.Log());
}

// At the cap, a new connection takes the place of the kept connection idle
// the longest; when none is idle, it gets 503.
TEST(MockHTTP, AConnectionOverTheCapTakesTheLongestIdlePlaceOrGets503)
{
    tools::TMockServerOptions options;
    options.Host = "127.0.0.1";
    // Two places are enough to have one connection that is idle longer than another.
    options.Limits.MaxConnections = 2;
    RunningMock mock(options);
    const std::string request = Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest");
    RawConnection first(mock.Port()), second(mock.Port());
    // The order decides which one goes: the first is answered before the second, so it has been
    // idle longer when the third arrives.
    for (RawConnection* connection : {&first, &second}) {
        connection->Send(request);
        EXPECT_EQ(StatusOf(connection->ReadResponse()), 200);
    }

    RawConnection third(mock.Port());
    third.Send(request);
    EXPECT_EQ(StatusOf(third.ReadResponse()), 200);
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_NE(LogLineWith(mock, " closed: idle, its place taken by a new connection at the limit of 2 connections"), "")
        << testing::PrintToString(mock.Log());
    // The second connection kept its place, and this request makes it a connection in use again.
    second.Send(request);
    EXPECT_EQ(StatusOf(second.ReadResponse()), 200);

    // Both in the middle of a request: no place to take.
    second.Send("POST /soap/ITorvexa HTTP/1.1\r\n");
    // A request line without the end of the head. The connection is neither idle nor answered, so
    // its place cannot be taken.
    third.Send("POST /soap/ITorvexa HTTP/1.1\r\n");
    // Lets the mock read both beginnings. Until then it would still count the connections as idle
    // and give one away.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection fourth(mock.Port());
    // Nothing was sent on this connection: the refusal comes on connecting, without waiting for a
    // request.
    const std::string refused = fourth.ReadResponse();
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_EQ(HeaderOf(refused, "Connection"), "close");
    EXPECT_EQ(FaultString(refused), "too many connections: 2 are open, the most served at once");
    EXPECT_TRUE(fourth.ClosedByServer());
    // No request was read, so the log has a dash where the request line would be.
    EXPECT_NE(LogLineWith(mock, "\"-\" 503 "), "") << testing::PrintToString(mock.Log());
}

TEST(MockHTTP, DelayedAnswersDoNotHoldUpOtherConnections)
{
    // More delayed requests than the mock has threads.
    tools::TMockOptions options;
    // A full minute, far longer than the test should run. Only if stopping cuts the delays short
    // does the test end in time.
    options.Delay = std::chrono::milliseconds(60000);
    RunningMock mock(options);
    const std::string request = Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest");
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 4; ++i) {
        // Held in the vector so that the connections stay open until after the stop; a client that
        // left by itself would prove nothing about it.
        waiting.push_back(std::make_unique<RawConnection>(mock.Port()));
        waiting.back()->Send(request);
    }
    RawConnection other(mock.Port());
    other.Send("GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(other.ReadResponse()), 200);
    // Stopping ends the delays: the waiting connections close unanswered.
    mock.Stop();
    for (const auto& connection : waiting)
        EXPECT_TRUE(connection->ClosedByServer());
}

// A client that leaves while its answer is held back gets a log line saying
// so at once, not the line of an answer nobody took; a client that stays gets
// its answer after the delay, also with its next request already sent.
TEST(MockHTTP, AClientLeavingDuringTheDelayIsLoggedAtOnce)
{
    tools::TMockOptions options;
    options.Delay = std::chrono::milliseconds(1500);
    RunningMock mock(options);
    const std::string request = Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest");
    const auto started = std::chrono::steady_clock::now();
    {
        RawConnection leaving(mock.Port());
        leaving.Send(request);
        // The request has to be read and its delay begun before the connection closes at the end
        // of the block. Otherwise the client would be leaving at another stage, with another log
        // line.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string line = LogLineWith(mock, "closed: the client left during its answer's delay of 1500 ms");
    EXPECT_NE(line, "") << testing::PrintToString(mock.Log());
    EXPECT_NE(line.find("\"POST /soap/ITorvexa HTTP/1.1\""), std::string::npos) << line;
    // Less than the delay of 1500 ms, so the mock noticed the closing while it waited and not when
    // it tried to send.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));

    RawConnection staying(mock.Port());
    // The second request is already waiting during the delay of the first. Watching for the
    // client's leaving must not mistake these bytes for an end, nor swallow them.
    staying.Send(request + request);
    EXPECT_EQ(StatusOf(staying.ReadResponse()), 200);
    EXPECT_EQ(StatusOf(staying.ReadResponse()), 200);
    // By now the first client's delay is long over: its answer is never logged.
    const std::vector<std::string> log = mock.Log();
    // The two answers to the client that stayed. A third would be the one for the client that
    // left.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find(" 200 ") != std::string::npos; }),
              2)
        << testing::PrintToString(log);
}

TEST(MockHTTP, ListensOnIPv6Loopback)
{
    const int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Binding is the real test, as a system may offer IPv6 sockets without having the loopback
    // address. The port is 0, so the system picks a free one and no other program can be in the
    // way.
    const bool available = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        close(probe);
    if (!available)
        GTEST_SKIP() << "no IPv6 loopback on this machine";

    tools::TMockServerOptions options;
    // Given without brackets. The mock has to add them wherever a port follows, or the address's
    // own colons could not be told from the one before the port.
    options.Host = "::1";
    RunningMock mock(options);
    EXPECT_EQ(mock.Address(), "http://[::1]:" + std::to_string(mock.Port()));
    RawConnection connection(mock.Port(), "::1");
    connection.Send("GET /wsdl/ITorvexa HTTP/1.1\r\nHost: [::1]\r\n\r\n");
    const std::string response = connection.ReadResponse();
    EXPECT_EQ(StatusOf(response), 200);
    // The WSDL names the address the mock really listens on, port included, so a client that reads
    // it finds its way back to this mock.
    EXPECT_NE(BodyOf(response).find("location=\"http://[::1]:" + std::to_string(mock.Port()) + "/soap/ITorvexa\""),
              std::string::npos);
    // The client's address is written in brackets in the log as well.
    EXPECT_NE(LogLineWith(mock, " [::1]:"), "");
}

TEST(MockHTTP, ReadsGzipAndDeflateBodiesAndLogsTheirCoding)
{
    RunningMock mock;
    const std::string document = ServiceTestDocument();
    const std::string action = "urn:TorvexaIntf-ITorvexa#ServiceTest";
    RawConnection reference(mock.Port());
    reference.Send(Post(document, action));
    const std::string expected = BodyOf(reference.ReadResponse());
    const std::string gzipped = Compressed(document, GzipForm);
    const std::string half = document.substr(0, document.size() / 2);
    // Two complete gzip streams, one for each half of the document. The format allows this, and a
    // decoder that stopped after the first would deliver only half.
    const std::string members = Compressed(half, GzipForm) + Compressed(document.substr(half.size()), GzipForm);
    // The codings are undone one after the other. The log names the bytes received and the bytes
    // at the very end, not the size in between.
    const std::string twice = Compressed(gzipped, GzipForm);
    const std::string zlib = Compressed(document, ZlibForm);
    // The name "deflate" stands for the zlib format, but some clients send the bare compressed
    // data. Both have to be read, although the header is the same.
    const std::string bare = Compressed(document, BareDeflateForm);
    // Begins with the unit of the size put before it, giving for example " gzip body of 250B
    // decoded to 400B".
    const std::string decoded = "B decoded to " + std::to_string(document.size()) + "B";

    struct Case {
        const char* Name;
        std::string Request;
        std::string Logged; // "": the log line names no coding
    };
    const Case cases[] = {
        {"gzip", Post(gzipped, action, "Content-Encoding: gzip\r\n"),
         " gzip body of " + std::to_string(gzipped.size()) + decoded},
        {"x-gzip in capitals", Post(gzipped, action, "Content-Encoding: X-GZIP\r\n"),
         " X-GZIP body of " + std::to_string(gzipped.size()) + decoded},
        {"gzip members one after another", Post(members, action, "Content-Encoding: gzip\r\n"),
         " gzip body of " + std::to_string(members.size()) + decoded},
        {"gzip applied twice", Post(twice, action, "Content-Encoding: gzip, gzip\r\n"),
         " gzip, gzip body of " + std::to_string(twice.size()) + decoded},
        {"deflate in the zlib format", Post(zlib, action, "Content-Encoding: deflate\r\n"),
         " deflate body of " + std::to_string(zlib.size()) + decoded},
        {"deflate without the zlib format", Post(bare, action, "Content-Encoding: deflate\r\n"),
         " deflate body of " + std::to_string(bare.size()) + decoded},
        {"identity", Post(document, action, "Content-Encoding: identity\r\n"), ""},
        {"gzip as a transfer coding",
         "POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nSOAPAction: \"\"\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
             Chunked(gzipped, 100),
         " gzip body of " + std::to_string(gzipped.size()) + decoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The mock is shared by all cases, so the new line is recognised by the count before the
        // request.
        const std::size_t logged = mock.Log().size();
        RawConnection connection(mock.Port());
        connection.Send(c.Request);
        const std::string response = connection.ReadResponse();
        EXPECT_EQ(StatusOf(response), 200) << response;
        EXPECT_EQ(BodyOf(response), expected);
        const std::vector<std::string> log = mock.Log();
        ASSERT_EQ(log.size(), logged + 1);
        // The identity coding changes nothing, so here the line must not speak of a decoded body.
        // The other cases also check that status and answer size stand before the coding's note.
        if (c.Logged.empty())
            EXPECT_EQ(log.back().find(" body of "), std::string::npos) << log.back();
        else
            EXPECT_NE(log.back().find("\" 200 " + std::to_string(expected.size()) + "B "), std::string::npos) << log.back();
        EXPECT_NE(log.back().find(c.Logged), std::string::npos) << log.back();
    }
}

TEST(MockHTTP, AHeaderEntryThatMustBeUnderstoodGetsAMustUnderstandFault)
{
    const std::string soap11 = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string soap12 = "http://www.w3.org/2003/05/soap-envelope";
    // A ServiceTest request with `entry` in its Header.
    const auto request = [](const std::string& envelopeNamespace, const std::string& entry) {
        return Post("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + envelopeNamespace + "\"><SOAP-ENV:Header>" + entry +
                        "</SOAP-ENV:Header><SOAP-ENV:Body><ns1:ServiceTest xmlns:ns1=\"urn:TorvexaIntf-ITorvexa\"/>"
                        "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
                    "urn:TorvexaIntf-ITorvexa#ServiceTest");
    };
    // The same text for all refused entries: it gives the name without its prefix, so
    // "ns1:Session" and "Session" read alike.
    const std::string refused = "Soap header Session with attribute 'mustUnderstand' set to true was not handled";
    struct Case {
        const char* Name;
        std::string Request;
        std::string Fault; // "": answered
    };
    // The attribute counts when it belongs to the envelope's namespace or has no prefix, and its
    // value is "1" or "true". With "0", without the attribute, or with one from the entry's own
    // namespace, the entry is ignored and the request answered.
    const Case cases[] = {
        // As PHP's SoapServer and SoapClient write it.
        {"SOAP 1.1, \"1\"",
         request(soap11, "<ns1:Session xmlns:ns1=\"urn:s\" SOAP-ENV:mustUnderstand=\"1\">S-1</ns1:Session>"), refused},
        {"SOAP 1.2, \"true\"",
         request(soap12, "<ns1:Session xmlns:ns1=\"urn:s\" SOAP-ENV:mustUnderstand=\"true\">S-1</ns1:Session>"), refused},
        {"SOAP 1.2, \"1\"",
         request(soap12, "<ns1:Session xmlns:ns1=\"urn:s\" SOAP-ENV:mustUnderstand=\"1\">S-1</ns1:Session>"), refused},
        {"unprefixed", request(soap11, "<Session mustUnderstand=\"1\">S-1</Session>"), refused},
        {"SOAP 1.1, \"0\"",
         request(soap11, "<ns1:Session xmlns:ns1=\"urn:s\" SOAP-ENV:mustUnderstand=\"0\">S-1</ns1:Session>"), ""},
        {"no mustUnderstand", request(soap11, "<ns1:Session xmlns:ns1=\"urn:s\">S-1</ns1:Session>"), ""},
        {"mustUnderstand of another namespace",
         request(soap11, "<ns1:Session xmlns:ns1=\"urn:s\" ns1:mustUnderstand=\"1\">S-1</ns1:Session>"), ""},
    };
    RunningMock mock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(mock.Port());
        connection.Send(c.Request);
        const std::string response = connection.ReadResponse();
        if (c.Fault.empty()) {
            EXPECT_EQ(StatusOf(response), 200) << response;
            continue;
        }
        EXPECT_EQ(StatusOf(response), 500);
        std::string code;
        EXPECT_EQ(FaultString(response, &code), c.Fault);
        // A code of its own, not the Client code of the other refusals, so that a client can tell
        // a header not understood from a faulty request.
        EXPECT_EQ(code, "SOAP-ENV:MustUnderstand");
        // A fault about a header entry carries none.
        EXPECT_EQ(BodyOf(response).find("<detail"), std::string::npos) << response;
    }
}

TEST(MockHTTP, AJobWhoseReferencesCopyTooMuchGetsAClientFaultAndTheMockGoesOn)
{
    // 42 KB: one invoice of 2,000 lines, inline, referred to 2,000 times.
    const std::string job =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<o:osImpExpInterface xmlns:o=\"urn:TorvexaIntf-ITorvexa\"><ImpExpInterface><invoice>" +
        Repeated("<item href=\"#1\"/>", 2000) +
        "</invoice></ImpExpInterface></o:osImpExpInterface><invoice id=\"1\"><invoiceLine>" + Repeated("<i/>", 2000) +
        "</invoiceLine></invoice></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Followed blindly, 2,000 references to an invoice of 2,000 lines would make 4,000,000 lines
    // out of these 42 KB. The limit grows with the document: for 42,000 bytes it is 672,000 plus
    // 16,777,216, about 17.4 million.
    RunningMock mock;
    RawConnection connection(mock.Port());
    connection.Send(Post(job, "urn:TorvexaIntf-ITorvexa#osImpExpInterface"));
    const std::string response = connection.ReadResponse();
    // Only the beginning is shown on failure, as an answer that did copy the lines could be huge.
    EXPECT_EQ(StatusOf(response), 500) << response.substr(0, 2000);
    std::string code;
    const std::string fault = FaultString(response, &code);
    EXPECT_EQ(code, "SOAP-ENV:Client");
    // The reader's limit: 16 times the document plus 16 MiB.
    EXPECT_NE(fault.find(std::to_string(16 * job.size() + 16 * 1024 * 1024)), std::string::npos) << fault;

    // On a new connection, to see that the mock as a whole has survived the job and not just this
    // one exchange.
    RawConnection next(mock.Port());
    next.Send(Post(ServiceTestDocument(), "urn:TorvexaIntf-ITorvexa#ServiceTest"));
    EXPECT_EQ(StatusOf(next.ReadResponse()), 200);
}

TEST(MockHTTP, LogsAClientThatNeverTakesItsAnswer)
{
    tools::TMockServerOptions options;
    options.Host = "127.0.0.1";
    // The same limit covers the answer: it is also the longest the mock waits for a client to take
    // more of it, as the log line below shows.
    options.Limits.BodyTimeout = std::chrono::milliseconds(300);
    RunningMock mock(options);
    // More answers than the sockets' buffers hold (about 9 MB), never read.
    RawConnection greedy(mock.Port());
    // All requests are sent at once and the answers are left unread. When the buffers on both
    // sides are full the mock cannot write on, and only its limit frees the connection.
    greedy.Send(Repeated("GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\n\r\n", 400));
    EXPECT_NE(LogLineWith(mock, "\"GET /wsdl/ITorvexa HTTP/1.1\" closed: the answer was not taken within 300 ms"), "")
        << testing::PrintToString(mock.Log().size());

    // The blocked answer must not hold up another client, nor may its closing take the server
    // along.
    RawConnection other(mock.Port());
    other.Send("GET /wsdl/ITorvexa HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(other.ReadResponse()), 200);
}

TEST(MockHTTP, LogShowsTheClientsTextWithTheConsolesEscapes)
{
    // C1 controls (raw and as UTF-8), the line separator, a bidirectional
    // override, a tab: each would act on a terminal or split the line.
    const std::string controls = "\x9b" "\xc2\x85" "\xc2\x9b" "\xe2\x80\xa8" "\xe2\x80\xae" "\t";
    const std::string escaped = "\\x9b\\u0085\\u009b\\u2028\\u202e\\t";
    struct Case {
        const char* Name;
        std::string Request;
        std::string Logged;
    };
    // The target goes without the tab, which a request line cannot hold: one byte less of the
    // controls, two characters less of the escaped text. The header's value takes all of them.
    const Case cases[] = {
        {"request target", "GET /x" + controls.substr(0, controls.size() - 1) + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "\"GET /x" + escaped.substr(0, escaped.size() - 2) + " HTTP/1.1\" 404 "},
        {"SOAPAction", Post(ServiceTestDocument(), "urn:a" + controls),
         "SOAPAction \"urn:a" + escaped + "\" does not name the operation ServiceTest"},
    };
    RunningMock mock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(mock.Port());
        connection.Send(c.Request);
        // Any answer will do here, as the two cases end with different statuses; what counts is
        // the log line.
        EXPECT_NE(StatusOf(connection.ReadResponse()), 0);
        const std::string line = LogLineWith(mock, c.Logged);
        EXPECT_NE(line, "") << testing::PrintToString(mock.Log());
        // 0x85 and 0x9b are also the second bytes of the controls' UTF-8 forms, so one that
        // slipped through unescaped would be found in either form.
        for (const char raw : {'\x9b', '\x85', '\t'})
            EXPECT_EQ(line.find(raw), std::string::npos) << line;
    }
}

} // namespace
