/*
 * Collects what OpenSSL knows about a libcurl connection as text and maps failed verifications to
 * fixed texts. TLSFactsOf takes the session from the easy handle and uses OneLineName and TimeText
 * to turn the certificate's names and dates into strings. CertificateCause needs no session, just
 * a result code and a message. A fact that cannot be read stays empty; no error is raised for it.
 */
#include "soap/http/TLSSession.h"

#include "soap/http/HTTPTexts.h"

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace soap {

namespace {

std::string OneLineName(X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    // Without the ESC_MSB flag, bytes above 127 come out as they are instead of as hex escapes, so
    // a name in UTF-8 stays readable.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO and must be copied before BIO_free. A negative length counts as
    // 0, since the cast would make it a huge size.
    std::string text(data, static_cast<std::size_t>(std::max(length, 0L)));
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm tm{};
    // ASN1_TIME_to_tm takes a null time for the current time, so null has to be caught first.
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

} // namespace

TTLSFacts TLSFactsOf(void* curl)
{
    TTLSFacts facts;
    curl_tlssessioninfo* info = nullptr;
    // The internals pointer is an SSL* only with the OpenSSL backend, so this check must stay
    // ahead of the cast.
    if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return facts;
    SSL* ssl = static_cast<SSL*>(info->internals);
    facts.Protocol = SSL_get_version(ssl);
    if (const char* cipher = SSL_get_cipher_name(ssl))
        facts.Cipher = cipher;
    // This call returns a reference of its own, which X509_free releases; names and times are
    // borrowed from the certificate and must be read before that.
    if (X509* certificate = SSL_get1_peer_certificate(ssl)) {
        facts.Subject = OneLineName(X509_get_subject_name(certificate));
        facts.Issuer = OneLineName(X509_get_issuer_name(certificate));
        facts.NotBefore = TimeText(X509_get0_notBefore(certificate));
        facts.NotAfter = TimeText(X509_get0_notAfter(certificate));
        X509_free(certificate);
    }
    return facts;
}

// The cause of a failed certificate verification, from OpenSSL's result.
// libcurl checks the host name itself after a chain that verified and then
// leaves no result of OpenSSL's (or an unspecified one), only its own
// message, which names the "target host name".
const char* CertificateCause(long verifyResult, std::string_view curlMessage)
{
    switch (verifyResult) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
        return curlMessage.find("host name") != std::string_view::npos ? texts::CertificateWrongHost : nullptr;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return texts::CertificateWrongHost;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return texts::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return texts::CertificateNotYetValid;
    // Depth zero is the server's own certificate; the next case concerns one further up its chain.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return texts::CertificateSelfSigned;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return texts::CertificateUntrustedRoot;
    case X509_V_ERR_INVALID_PURPOSE:
        return texts::CertificateWrongPurpose;
    case X509_V_ERR_INVALID_CA:
        return texts::CertificateIssuerNoCA;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return texts::CertificateUnknownIssuer;
    default:
        return nullptr;
    }
}

} // namespace soap
