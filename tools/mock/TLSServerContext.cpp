/*
 * Builds an OpenSSL server context step by step and hands it over only when every step has
 * succeeded. Each failure fills the caller's error text and returns null, and the owning pointer
 * frees the half-built context. The reasons come from OpenSSL's per-thread error queue, which is
 * therefore emptied before the work starts.
 */
#include "tools/mock/TLSServerContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace tools {

namespace {

// OpenSSL's queued reasons, oldest first, "; " between them.
std::string OpenSSLError()
{
    std::string text;
    // Each call takes one entry off the queue and 0 means it is empty, so building the text also
    // clears the queue.
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text.empty() ? "unknown TLS error" : text;
}

// OpenSSL's pass-phrase callback: the mock asks for none (it would prompt on
// the terminal, or fail with a chain of unhelpful reasons); it notes that
// one was wanted.
int RefusePassPhrase(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    // A length of 0 supplies no pass phrase, so an encrypted key fails to load.
    return 0;
}

} // namespace

void TSSLContextFree::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

TSSLContext NewTLSServerContext(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    // Entries left by earlier calls on this thread would otherwise show up in the messages below.
    ERR_clear_error();
    TSSLContext context(SSL_CTX_new(TLS_server_method()));
    if (!context) {
        error = "cannot set up TLS: " + OpenSSLError();
        return nullptr;
    }
    if (SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        error = "cannot require TLS 1.2: " + OpenSSLError();
        return nullptr;
    }
    bool passPhraseAsked = false;
    SSL_CTX_set_default_passwd_cb(context.get(), &RefusePassPhrase);
    SSL_CTX_set_default_passwd_cb_userdata(context.get(), &passPhraseAsked);
    if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1) {
        error = "cannot load the certificate " + certFile + ": " + OpenSSLError();
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        if (passPhraseAsked) {
            // This message quotes no OpenSSL reason, so the queued ones are dropped here.
            ERR_clear_error();
            error = "the private key " + keyFile + " is encrypted: the mock takes a key without a pass phrase";
        } else {
            error = "cannot load the private key " + keyFile + ": " + OpenSSLError();
        }
        return nullptr;
    }
    // The context outlives this function, so it must not keep a pointer to the local flag.
    SSL_CTX_set_default_passwd_cb_userdata(context.get(), nullptr);
    SSL_CTX_set_default_passwd_cb(context.get(), nullptr);
    if (SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        error = "the private key " + keyFile + " does not match the certificate " + certFile;
        return nullptr;
    }
    return context;
}

} // namespace tools
