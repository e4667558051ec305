// The fixed texts of the HTTP transport. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char InvalidURL[] = "Invalid url '%s' - only supports 'http' and 'https' schemes";
inline constexpr char TransportError[] = "%s - URL:%s - SOAPAction:%s";
inline constexpr char StatusError[] = "%s (%d) - '%s'";
inline constexpr char InvalidContentType[] =
    "Received content of invalid Content-Type setting: %s - SOAP expects \"text/xml\"";
inline constexpr char InvalidHTTPRequestLength[] = "Invalid HTTP Request: Length is 0";
inline constexpr char NoURLForGet[] = "No URL was specified for 'GET'";

// The first part of TransportError when a limit ended the call, and when
// the server certificate failed verification for a known cause.
inline constexpr char ResponseTooLarge[] = "The response exceeds the size limit of %d bytes";
inline constexpr char ResponseHeadTooLarge[] = "The response head exceeds the size limit of %d bytes";
inline constexpr char ResponseHeadTimeLimit[] = "The response head was not complete within %d s of its status line";
inline constexpr char ConnectTimeLimit[] = "No connection was established within the connect time limit of %d s";
inline constexpr char IdleTimeLimit[] = "No data was received within the idle time limit of %d s";
inline constexpr char CertificateNotVerified[] = "The server certificate could not be verified: %s";
inline constexpr char CertificateExpired[] = "it has expired";
inline constexpr char CertificateNotYetValid[] = "it is not yet valid";
inline constexpr char CertificateWrongHost[] = "it was issued for another host name";
inline constexpr char CertificateSelfSigned[] = "it is self-signed";
inline constexpr char CertificateUnknownIssuer[] = "its issuer is unknown";
inline constexpr char CertificateUntrustedRoot[] = "its chain ends in a self-signed certificate that is not trusted";
inline constexpr char CertificateWrongPurpose[] = "it is not meant for a TLS server";
inline constexpr char CertificateIssuerNoCA[] = "a certificate of its chain is no certificate authority";

// A multipart answer.
inline constexpr char MultipartTruncated[] =
    "Multipart response truncated: no closing boundary \"--%s--\" after its parts";

} // namespace soap::texts
