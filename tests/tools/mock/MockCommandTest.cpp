// The command `mock`: its options, and the command line refused before the
// mock starts.
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/tools/cli/CommandRun.h"
#include "tools/mock/MockCommand.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the command `mock` with command lines it has to refuse and compares the exit status and the
// whole error text. The first test covers options that cannot be understood, the second files that
// are unfit as certificate or key. Both go through RunCommands, which returns the status and the
// two outputs as a ToolRun. A refusal has to come before the mock starts serving, since otherwise
// the run would not return.
TEST(MockCommand, CommandLinesThatCannotBeUnderstoodEndWithStatus2)
{
    struct Case {
        std::vector<std::string> Args;
        // Only the part that differs; the comparison adds the "torvexa: " in front and the hint to
        // --help behind it.
        std::string Why;
    };
    const Case cases[] = {
        {{"mock", "--status", "99"}, "option --status needs a whole number from 200 to 599, not \"99\""},
        {{"mock", "--status", "2oo"}, "option --status needs a whole number from 200 to 599, not \"2oo\""},
        {{"mock", "--delay-ms", "-1"}, "option --delay-ms needs a whole number from 0 to 3600000, not \"-1\""},
        {{"mock", "--listen", "8080"}, "--listen needs HOST:PORT, not \"8080\""},
        {{"mock", "--listen", "127.0.0.1:70000"},
         "option --listen PORT needs a whole number from 0 to 65535, not \"70000\""},
        {{"mock", "--listen", "::1:8080"}, "--listen needs an IPv6 address in brackets: [::1]:PORT"},
        {{"mock", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
        {{"mock", "--threads", "0"}, "option --threads needs a whole number from 1 to 256, not \"0\""},
        {{"mock", "-v"}, "unknown option -v for mock"},
        {{"mock", "extra"}, "mock takes no argument \"extra\""},
    };
    const tools::TCommandLine commandLine{{&tools::MockCommand()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const tools_test::ToolRun run = tools_test::RunCommands(commandLine, c.Args, ".");
        EXPECT_EQ(run.ExitStatus, 2);
        // The error text belongs on the error output, so a script reading the normal output gets
        // nothing.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

// Files a TLS library would block on, or ask a pass phrase for, are refused
// before the mock starts.
TEST(MockCommand, ACertificateOrKeyThatIsNoPlainFileIsRefusedAtOnce)
{
    const support::TempDir dir;
    const support::TlsIdentity& server = support::TestCertificates::Get().Server();
    const std::string fifo = dir.File("fifo").string();
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a command that opened it without looking first would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The server's key, encrypted with a pass phrase.
    const std::string encrypted = dir.File("encrypted.key").string();
    {
        FILE* in = std::fopen(server.KeyFile.c_str(), "r");
        ASSERT_TRUE(in);
        // The plain key is read and written again under a cipher, so the file holds a valid key
        // that only a pass phrase opens.
        EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        ASSERT_TRUE(key);
        FILE* out = std::fopen(encrypted.c_str(), "w");
        ASSERT_TRUE(out);
        char phrase[] = "geheim";
        // The length given is that of the phrase without its closing zero byte.
        EXPECT_EQ(PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(), reinterpret_cast<unsigned char*>(phrase), 6,
                                       nullptr, nullptr),
                  1);
        // Closing writes out what stdio still buffers, so it has to happen before the command
        // reads the file.
        std::fclose(out);
        EVP_PKEY_free(key);
    }
    struct Case {
        std::vector<std::string> Args;
        // The whole text, as the cases differ in form: the FIFOs are errors of the command line
        // and end with the hint to --help, the encrypted key is reported without it.
        std::string Err;
    };
    const Case cases[] = {
        {{"mock", "--listen", "127.0.0.1:0", "--tls-cert", fifo, "--tls-key", server.KeyFile},
         "torvexa: option --tls-cert needs a regular file: \"" + fifo + "\" is a FIFO\nTry 'torvexa --help'.\n"},
        {{"mock", "--listen", "127.0.0.1:0", "--tls-cert", server.CertFile, "--tls-key", fifo},
         "torvexa: option --tls-key needs a regular file: \"" + fifo + "\" is a FIFO\nTry 'torvexa --help'.\n"},
        {{"mock", "--listen", "127.0.0.1:0", "--tls-cert", server.CertFile, "--tls-key", encrypted},
         "HATA: the private key " + encrypted + " is encrypted: the mock takes a key without a pass phrase\n"},
    };
    const tools::TCommandLine commandLine{{&tools::MockCommand()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const tools_test::ToolRun run = tools_test::RunCommands(commandLine, c.Args, dir.Path());
        // Both kinds of refusal end with the same status, so only the text tells them apart.
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Err, c.Err);
    }
}

} // namespace
