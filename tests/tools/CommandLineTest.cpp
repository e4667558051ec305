// The commands of `torvexa` run in-process with the mock as the service.
// CTest label: net
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"
#include "tests/tools/mock/RunningMock.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"
#include "tools/Torvexa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using tools_test::Closing;
using tools_test::Opening;
using tools_test::RunningMock;
using tools_test::ToolRun;

// Runs the tool's commands inside the test process against a mock or scripted server and compares
// the exit status and the printed text with what is expected. Torvexa() passes the arguments on
// together with FProgramDir as the program's folder, so a settings file written there supplies the
// address when the arguments give none. In these tests status 0 means the service answered 00, or
// that send got its response. Status 1 means servicetest got another code, and 2 means the call or
// its trace failed. Each test has a fixture of its own, so files stored by one test are not seen
// by the next.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { support::ExemptLoopbackFromProxies(); }

    ToolRun Torvexa(const std::vector<std::string>& args)
    {
        return tools_test::RunCommands(tools::TorvexaCommandLine(), args, FProgramDir.Path());
    }

    // Starts from default options and lets the callable change them, so a table entry can build
    // its options in place and name only what differs.
    template <class F>
    static tools::TMockOptions Options(F change)
    {
        tools::TMockOptions options;
        change(options);
        return options;
    }

    support::TempDir FProgramDir;
};

TEST_F(CommandLine, ServiceTestPrintsTheWindowsConsoleLinesAndExitsByTheOutcome)
{
    struct Case {
        const char* Name;
        tools::TMockOptions Mock;
        int ExitStatus;
        std::string Out; // %s: the mock's address
        // A case that leaves this out expects nothing on standard error.
        std::string Err = {};
    };
    // Closing is expected only where the call failed (status 2); an answered code, even an unknown
    // one, ends the output without it. In the forged fault the carriage return, line feed and tab
    // must come out as backslash escapes, so the imitated success message stays inside the HATA
    // line.
    const Case cases[] = {
        {"00", {}, 0, std::string(Opening) + "İŞLEM Sonuç: 00- Başarılı\n"},
        {"10", Options([](auto& o) { o.Code = "10"; }), 1,
         std::string(Opening) + "İŞLEM Sonuç: 10- Veritabanı bağlantı hatası\n"},
        {"11", Options([](auto& o) { o.Code = "11"; }), 1,
         std::string(Opening) + "İŞLEM Sonuç: 11- Tablo yazma okuma hatası\n"},
        // The window shows no line for another code; the status is explained.
        {"01", Options([](auto& o) { o.Code = "01"; }), 1, Opening,
         "torvexa: the service answered code \"01\", which the window shows no line for\n"},
        {"fault", Options([](auto& o) { o.Fault = "Veritabanı kapalı"; }), 2,
         std::string(Opening) + "HATA: Veritabanı kapalı\n" + Closing},
        {"fault that forges a line", Options([](auto& o) { o.Fault = "kapalı\r\nİŞLEM Sonuç: 00- Başarılı\t"; }), 2,
         std::string(Opening) + "HATA: kapalı\\r\\nİŞLEM Sonuç: 00- Başarılı\\t\n" + Closing},
        {"status", Options([](auto& o) { o.Status = 404; }), 2,
         std::string(Opening) + "HATA: Not Found (404) - '%s/soap/ITorvexa'\n" + Closing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The options are fixed at construction, so each case starts a mock of its own, which ends
        // with the iteration.
        RunningMock mock(c.Mock);
        std::string expected = c.Out;
        // The mock's address is known only once it runs, so the table holds a placeholder. Only
        // the first one in a text is replaced.
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, mock.Address());
        const ToolRun run = Torvexa({"servicetest", "--address", mock.Address()});
        EXPECT_EQ(run.ExitStatus, c.ExitStatus);
        EXPECT_EQ(run.Out, expected);
        EXPECT_EQ(run.Err, c.Err);
    }
}

// The line breaks of a parse error, which the window shows, would set the
// answer's own text on a terminal line of its own: on a terminal they are
// escaped like the rest.
TEST_F(CommandLine, AParseErrorIsOneTerminalLine)
{
    support::TestHttpServer server;
    // The status is 200 and the content type is XML, so the client goes on to parse the body. It
    // fails there because the text does not start with a tag.
    server.SetHandler([](const support::HttpRequest&) {
        return support::SoapResponse("İŞLEM Sonuç: 00- Başarılı\x1b[0m");
    });
    // The doubled backslashes are literal characters in the expected output; the only real line
    // break is the last one.
    const std::string error = "HATA: Start tag expected, '<' not found\\r\\nLine: 1\\r\\nİŞLEM Sonuç: 00- Başarılı\\x1b[0m\n";
    // The empty path gives the bare address; the default argument would end it with a slash.
    const ToolRun test = Torvexa({"servicetest", "--address", server.Url("")});
    EXPECT_EQ(test.ExitStatus, 2);
    EXPECT_EQ(test.Out, std::string(Opening) + error + Closing);
    const std::string job = FProgramDir.File("job.json");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(job, std::ios::binary) << "{}";
    const ToolRun send = Torvexa({"send", job, "--address", server.Url("")});
    EXPECT_EQ(send.ExitStatus, 2);
    // send reports the failure on standard error without the opening and closing lines that
    // servicetest prints around it.
    EXPECT_EQ(send.Err, error);
}

// A trace that opens but then refuses what is written (a full disk) is no
// success either, whatever the service answered.
TEST_F(CommandLine, ATraceThatDidNotArriveFailsTheCommand)
{
    RunningMock mock;
    const std::string job = FProgramDir.File("job.json");
    std::ofstream(job, std::ios::binary) << "{}";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"servicetest", "--address", mock.Address(), "--trace", "/dev/full"},
             {"send", job, "--address", mock.Address(), "--trace", "/dev/full"}}) {
        SCOPED_TRACE(args.front());
        const ToolRun run = Torvexa(args);
        // The mock answers with success, so status 2 can come only from the trace.
        EXPECT_EQ(run.ExitStatus, 2);
        // The result is still printed although the command fails.
        EXPECT_FALSE(run.Out.empty());
        EXPECT_EQ(run.Err, "torvexa: cannot write the trace file \"/dev/full\": No space left on device\n");
    }
}

// A host name with Turkish letters goes on the wire in its ASCII form,
// whatever the locale (these tests run in the C locale, as torvexa does);
// the messages keep the name as typed.
TEST_F(CommandLine, AnInternationalisedHostNameIsReachedInAnyLocale)
{
    RunningMock mock;
    // Only the port is taken from the mock; names below .localhost conventionally mean the
    // loopback host.
    const std::string address = "http://müşteri.localhost:" + std::to_string(mock.Port());
    const ToolRun run = Torvexa({"servicetest", "--address", address});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, std::string(Opening) + "İŞLEM Sonuç: 00- Başarılı\n");
    // No host name: a label may not begin or end with a hyphen.
    const ToolRun invalid = Torvexa({"servicetest", "--address", "http://-mü-.localhost:9"});
    EXPECT_EQ(invalid.ExitStatus, 2);
    // The service path is already appended when the URL is refused, and the host appears as typed.
    EXPECT_EQ(invalid.Out, std::string(Opening) +
                               "HATA: Invalid url 'http://-mü-.localhost:9/soap/ITorvexa' - only supports 'http' and "
                               "'https' schemes\n" +
                               Closing);
}

TEST_F(CommandLine, ServiceTestTakesTheAddressOfTheSettingsFileBesideTheProgram)
{
    RunningMock mock(Options([](auto& o) { o.Code = "11"; }));
    // The section and key are written in another letter case than in the UTF-16 test, and the
    // value is quoted. Reaching the mock shows that both forms are accepted.
    std::ofstream(FProgramDir.File("TorvexaTest.ini"), std::ios::binary)
        << "[ayarlar]\r\nSERVISADRES=\"" << mock.Address() << "\"\r\n";
    const ToolRun run = Torvexa({"servicetest"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, std::string(Opening) + "İŞLEM Sonuç: 11- Tablo yazma okuma hatası\n");
    // With a plain address one call makes one request, with no WSDL fetched first.
    EXPECT_EQ(mock.Log().size(), 1u);
}

TEST_F(CommandLine, ServiceTestReadsASettingsFileInUTF16EitherWay)
{
    RunningMock mock;
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string text = "[Ayarlar]\r\nServisAdres=" + mock.Address() + "\r\n";
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // The text is ASCII, so a zero byte beside each character makes a UTF-16 unit: "A" becomes
        // 00 41 in big-endian and 41 00 in little-endian. The braces matter, since they build a
        // string of exactly these two characters.
        for (const char c : text)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        // Opening the file again truncates it, so the second pass replaces the first encoding.
        std::ofstream(FProgramDir.File("TorvexaTest.ini"), std::ios::binary) << bytes;
        const ToolRun run = Torvexa({"servicetest"});
        EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CommandLine, ServiceTestInWSDLModeReadsTheMocksWSDL)
{
    RunningMock mock(Options([](auto& o) { o.Code = "10"; }));
    // Code 10 is not the mock's default answer, so seeing it shows that the call reached this
    // mock.
    const ToolRun run = Torvexa({"servicetest", "--wsdl", mock.Address() + "/wsdl/ITorvexa"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, std::string(Opening) + "İŞLEM Sonuç: 10- Veritabanı bağlantı hatası\n");

    // A location that gives no document ends the call before any request.
    const std::string nowhere = mock.Address() + "/nothing";
    const ToolRun unloadable = Torvexa({"servicetest", "--wsdl", nowhere});
    EXPECT_EQ(unloadable.ExitStatus, 2);
    EXPECT_EQ(unloadable.Out, std::string(Opening) + "HATA: Unable to load WSDL File/Location: " + nowhere +
                                  ".  Error [Not Found (404) - '" + nowhere + "']\n" + Closing);
}

TEST_F(CommandLine, ServiceTestAndSendTrustTheGivenAuthorityForHTTPS)
{
    const auto& certificates = support::TestCertificates::Get();
    RunningMock mock({}, certificates.Server().CertFile, certificates.Server().KeyFile);
    const ToolRun trusted = Torvexa({"servicetest", "--address", mock.Address(), "--cacert", certificates.CAFile()});
    EXPECT_EQ(trusted.ExitStatus, 0);
    EXPECT_EQ(trusted.Out, std::string(Opening) + "İŞLEM Sonuç: 00- Başarılı\n");

    // The WSDL is itself fetched over HTTPS here, so the given authority must apply to that
    // download too.
    const ToolRun viaWSDL = Torvexa(
        {"send", tools_test::ExampleJob().string(), "--wsdl", mock.Address() + "/wsdl/ITorvexa", "--cacert", certificates.CAFile()});
    EXPECT_EQ(viaWSDL.ExitStatus, 0);
    EXPECT_EQ(viaWSDL.Err, "");

    // The same server without --cacert must be refused, which shows that the option made the
    // earlier runs succeed.
    const ToolRun untrusted = Torvexa({"servicetest", "--address", mock.Address()});
    EXPECT_EQ(untrusted.ExitStatus, 2);
}

TEST_F(CommandLine, SendPrintsTheResponseAsJson)
{
    RunningMock mock;
    const std::string expected = tools_test::ExampleResponseJson();
    const ToolRun direct = Torvexa({"send", tools_test::ExampleJob().string(), "--address", mock.Address()});
    EXPECT_EQ(direct.ExitStatus, 0);
    EXPECT_EQ(direct.Out, expected);
    EXPECT_EQ(direct.Err, "");

    // The options stand before the job file here and after it above; both orders must work.
    const ToolRun viaWSDL = Torvexa({"send", "--wsdl", mock.Address() + "/wsdl/ITorvexa", tools_test::ExampleJob().string()});
    EXPECT_EQ(viaWSDL.ExitStatus, 0);
    EXPECT_EQ(viaWSDL.Out, expected);
}

TEST_F(CommandLine, SendReportsAFailedCallWithStatus2)
{
    RunningMock mock(Options([](auto& o) { o.Fault = "İş emri reddedildi"; }));
    const ToolRun run = Torvexa({"send", tools_test::ExampleJob().string(), "--address", mock.Address()});
    EXPECT_EQ(run.ExitStatus, 2);
    // Standard output stays empty on failure, so a caller that redirects it never takes an error
    // for JSON.
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "HATA: İş emri reddedildi\n");
}

} // namespace
