// A test certificate authority and server certificates, generated once per
// test program with OpenSSL into a temporary directory: a valid server
// certificate, one for another host name, a self-signed one, an expired one,
// one not valid before tomorrow and one for clients only. All files are PEM.
#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace support {

// Certificate and private key files a TLS server presents.
struct TlsIdentity {
    std::string CertFile;
    std::string KeyFile;
};

class TestCertificates {
public:
    // The certificates of this process, generated on first use (aborts the
    // test program when OpenSSL fails).
    static const TestCertificates& Get();

    // The test CA's certificate: give it to a client as its trusted roots.
    const std::string& CAFile() const { return FCAFile; }
    // Issued by the test CA for localhost, 127.0.0.1 and ::1, valid now.
    const TlsIdentity& Server() const { return FServer; }
    // Issued by the test CA for "wrong-host.invalid" only.
    const TlsIdentity& WrongHost() const { return FWrongHost; }
    // Signed by its own key, for localhost, 127.0.0.1 and ::1.
    const TlsIdentity& SelfSigned() const { return FSelfSigned; }
    // Issued by the test CA for localhost, 127.0.0.1 and ::1; expired yesterday.
    const TlsIdentity& Expired() const { return FExpired; }
    // Issued by the test CA for localhost, 127.0.0.1 and ::1; valid from tomorrow.
    const TlsIdentity& NotYetValid() const { return FNotYetValid; }
    // Issued by the test CA for localhost, 127.0.0.1 and ::1, valid now, for
    // client authentication only.
    const TlsIdentity& ClientOnly() const { return FClientOnly; }
    // Issued by the test CA for localhost, 127.0.0.1 and ::1, valid now; its
    // common name is "localhost" followed by U+0085, U+009B, U+2028 and
    // U+202E, as a hostile server may present.
    const TlsIdentity& ControlsInSubject() const { return FControlsInSubject; }

private:
    TestCertificates();
    TempDir FDir;
    std::string FCAFile;
    TlsIdentity FServer, FWrongHost, FSelfSigned, FExpired, FNotYetValid, FClientOnly, FControlsInSubject;
};

} // namespace support
