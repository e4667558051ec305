// HTTPS: the server certificate is verified (chain, host name, dates)
// against the system's roots, or against the CA file of the transport; a
// failure names its cause.
// CTest label: net
#include "soap/base/Exceptions.h"
#include "soap/http/HTTPReqResp.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using soap::ESOAPHTTPException;
using soap::THTTPReqResp;
using support::TestCertificates;
using support::TestHttpServer;
using support::TlsIdentity;

// Connects to TLS servers holding good and faulty certificates and checks that only a certificate
// that verifies lets a request through. One table pairs each server identity with the CA file
// given to the transport and with the expected outcome, either success or the exact cause in the
// message. The last test shows that a secure connection, once verified, serves the next call too.
constexpr char Action[] = "urn:TorvexaIntf-ITorvexa#ServiceTest";

TEST(HTTPReqRespTls, AcceptsOnlyAServerCertificateThatVerifies)
{
    const auto& pki = TestCertificates::Get();
    const std::string verifyFailed = "The server certificate could not be verified: ";
    // The server's certificate sent with the CA's own, to a client that
    // trusts another root.
    const support::TempDir dir;
    // Uses the server's own key, since only the certificate file differs from the plain identity.
    const TlsIdentity withRoot{dir.File("with-root.pem").string(), pki.Server().KeyFile};
    // The server's certificate has to come first, followed by the one that issued it, because a
    // TLS server sends its chain in that order.
    support::WriteFile(withRoot.CertFile,
                       support::ReadFile(pki.Server().CertFile) + support::ReadFile(pki.CAFile()));
    struct Case {
        const char* name;
        // A reference, so the identity must outlive the table; withRoot is declared before it for
        // that reason.
        const TlsIdentity& identity;
        std::string caFile;
        std::optional<std::string> error; // nullopt: the call succeeds
        int statusCode;
    };
    // An empty CA file stands for the system's roots. The missing file must fail the call and not
    // fall back to those roots, or a mistyped path would go unnoticed.
    const Case cases[] = {
        {"issued by the CA of the setting", pki.Server(), pki.CAFile(), std::nullopt, 0},
        {"unknown to the system's roots", pki.Server(), "", verifyFailed + "its issuer is unknown", 60},
        {"self-signed", pki.SelfSigned(), pki.CAFile(), verifyFailed + "it is self-signed", 60},
        {"its chain ending in a root not trusted", withRoot, pki.SelfSigned().CertFile,
         verifyFailed + "its chain ends in a self-signed certificate that is not trusted", 60},
        {"meant for clients only", pki.ClientOnly(), pki.CAFile(), verifyFailed + "it is not meant for a TLS server", 60},
        {"issued for another host", pki.WrongHost(), pki.CAFile(), verifyFailed + "it was issued for another host name",
         60},
        {"expired", pki.Expired(), pki.CAFile(), verifyFailed + "it has expired", 60},
        {"not yet valid", pki.NotYetValid(), pki.CAFile(), verifyFailed + "it is not yet valid", 60},
        {"CA file missing", pki.Server(), pki.CAFile() + ".missing",
         "The file of trusted certificate authorities could not be read", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server(c.identity);
        // Queued for the failing cases too. If a faulty certificate were accepted, the call would
        // succeed and the check on c.error would report it.
        server.Enqueue(support::SoapResponse("<ok/>"));
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        transport.SoapAction = Action;
        transport.CAFile = c.caFile;
        std::string response;
        try {
            transport.Execute("<x/>", response);
            EXPECT_FALSE(c.error) << "accepted";
            EXPECT_EQ(response, "<ok/>");
            EXPECT_EQ(server.OnlyRequest().Body, "<x/>");
        } catch (const ESOAPHTTPException& e) {
            // Must stop the test here, because the next line reads *c.error, which is undefined
            // when no error was expected.
            ASSERT_TRUE(c.error) << e.Message();
            EXPECT_EQ(e.Message(), *c.error + " - URL:" + server.Url("/soap/ITorvexa") + " - SOAPAction:" + Action);
            EXPECT_EQ(e.StatusCode, c.statusCode);
            // The envelope may hold confidential data, so nothing of it may be sent before the
            // certificate has been verified.
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

TEST(HTTPReqRespTls, KeepsTheSecureConnectionBetweenCalls)
{
    TestHttpServer server(TestCertificates::Get().Server());
    server.Enqueue(support::SoapResponse("<one/>"));
    server.Enqueue(support::SoapResponse("<two/>"));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.CAFile = TestCertificates::Get().CAFile();
    std::string response;
    transport.Execute("<x/>", response);
    transport.Execute("<y/>", response);
    EXPECT_EQ(response, "<one/><two/>");
    // The second call reused the open connection, so it needed no new handshake.
    EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

} // namespace
