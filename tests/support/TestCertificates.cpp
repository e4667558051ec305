#include "tests/support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace support {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "test certificates: %s failed\n", what);
    std::abort();
}

void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

KeyPtr NewKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

// The context tells OpenSSL which certificates to derive values from: "hash" is computed from the
// public key of cert, "keyid" is taken from issuer. The key must therefore be set on cert before
// this is called.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "X509V3_EXT_conf_nid");
    Check(X509_add_ext(cert, ext, -1) == 1, "X509_add_ext");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(ext);
}

struct CertSpec {
    const char* CommonName;
    const char* AltNames;  // nullptr for the CA
    long NotBeforeDays;    // relative to now
    long NotAfterDays;
    bool IsCA;
    const char* ExtendedUsage = "serverAuth"; // what a leaf may be used for
};

// Issues a certificate for `key`; `issuer`/`issuerKey` null makes it self-signed.
CertPtr Issue(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey)
{
    static long serial = 1;
    CertPtr cert(X509_new());
    Check(cert != nullptr, "X509_new");
    X509* c = cert.get();
    Check(X509_set_version(c, 2) == 1, "X509_set_version");
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    const long day = 24L * 60 * 60;
    Check(X509_gmtime_adj(X509_getm_notBefore(c), spec.NotBeforeDays * day) != nullptr, "notBefore");
    Check(X509_gmtime_adj(X509_getm_notAfter(c), spec.NotAfterDays * day) != nullptr, "notAfter");
    Check(X509_set_pubkey(c, key) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("TorvexaTest"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.CommonName),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : c;
    Check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "X509_set_issuer_name");
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (spec.IsCA) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(c, signer, NID_ext_key_usage, spec.ExtendedUsage);
        AddExtension(c, signer, NID_subject_alt_name, spec.AltNames);
    }
    Check(X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void WriteCert(const std::string& path, X509* cert)
{
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "fopen");
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    Check(ok, "PEM_write_X509");
}

void WriteKey(const std::string& path, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "w");
    Check(f != nullptr, "fopen");
    // The null cipher writes the key unencrypted, so loading it needs no passphrase.
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    Check(ok, "PEM_write_PrivateKey");
}

// In "IP:::1" the first colon ends the prefix and "::1" is the address.
constexpr const char* LocalNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

} // namespace

const TestCertificates& TestCertificates::Get()
{
    // Initialised once even when threads race for it. Its destruction at program exit removes the
    // directory through FDir, and the paths handed out go stale with it.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    const auto file = [&](const char* name) { return FDir.File(name).string(); };

    KeyPtr caKey = NewKey();
    CertPtr ca = Issue({"TorvexaTest Test CA", nullptr, -1, 30, true}, caKey.get(), nullptr, nullptr);
    FCAFile = file("ca.pem");
    WriteCert(FCAFile, ca.get());

    const auto make = [&](const char* stem, const CertSpec& spec, bool selfSigned) {
        KeyPtr key = NewKey();
        CertPtr cert = selfSigned ? Issue(spec, key.get(), nullptr, nullptr) : Issue(spec, key.get(), ca.get(), caKey.get());
        TlsIdentity id{file((std::string(stem) + ".pem").c_str()), file((std::string(stem) + "-key.pem").c_str())};
        WriteCert(id.CertFile, cert.get());
        WriteKey(id.KeyFile, key.get());
        return id;
    };
    FServer = make("server", {"localhost", LocalNames, -1, 30, false}, false);
    FWrongHost = make("wrong-host", {"wrong-host.invalid", "DNS:wrong-host.invalid", -1, 30, false}, false);
    FSelfSigned = make("self-signed", {"localhost", LocalNames, -1, 30, false}, true);
    FExpired = make("expired", {"localhost", LocalNames, -30, -1, false}, false);
    FNotYetValid = make("not-yet-valid", {"localhost", LocalNames, 1, 30, false}, false);
    FClientOnly = make("client-only", {"localhost", LocalNames, -1, 30, false, "clientAuth"}, false);
    FControlsInSubject =
        make("controls-in-subject",
             {"localhost\xC2\x85\xC2\x9B\xE2\x80\xA8\xE2\x80\xAE\n*  issuer: CN=forged", LocalNames, -1, 30, false}, false);
}

} // namespace support
