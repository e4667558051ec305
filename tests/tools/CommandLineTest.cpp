// The commands of `torvexa`, run in-process through RunTorvexa.
// CTest label: net
#include "RunningMock.h"
#include "ToolPaths.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tools/CommandLine.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tools_test::RunningMock;

struct ToolRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

using support::ReadFile;

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { tools_test::BypassProxyForLoopback(); }

    ToolRun Torvexa(const std::vector<std::string>& args)
    {
        std::ostringstream out, err;
        const tools::TToolEnvironment environment{FProgramDir.Path(), out, err, {}};
        const int status = tools::RunTorvexa(args, environment);
        return {status, out.str(), err.str()};
    }

    template <class F>
    static tools::TMockOptions Options(F change)
    {
        tools::TMockOptions options;
        change(options);
        return options;
    }

    support::TempDir FProgramDir;
};

constexpr char Opening[] = "Test metodu çağrılıyor.\n";
constexpr char Closing[] = "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n";

TEST_F(CommandLine, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h", "help"}) {
        const ToolRun run = Torvexa({option});
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Out, tools::UsageText());
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CommandLine, CommandLinesThatCannotBeUnderstoodEndWithStatus2)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Why;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"ping"}, "unknown command \"ping\""},
        {{"servicetest", "--adress", "x"}, "unknown option --adress for servicetest"},
        {{"servicetest", "-a"}, "unknown option -a for servicetest"},
        {{"servicetest", "--address"}, "option --address needs a value"},
        {{"servicetest", "--address=a", "--address", "b"}, "option --address is given twice"},
        {{"servicetest", "extra"}, "servicetest takes no argument \"extra\""},
        {{"servicetest", "--address", "a", "--wsdl", "b"}, "--address and --wsdl exclude each other"},
        {{"send"}, "send needs exactly one job file"},
        {{"send", "a.json", "b.json"}, "send needs exactly one job file"},
        {{"request"}, "request needs \"servicetest\" or one job file"},
        {{"request", "--cacert", "x", "servicetest"}, "unknown option --cacert for request"},
        {{"mock", "--status", "99"}, "option --status needs a whole number from 200 to 599, not \"99\""},
        {{"mock", "--status", "2oo"}, "option --status needs a whole number from 200 to 599, not \"2oo\""},
        {{"mock", "--delay-ms", "-1"}, "option --delay-ms needs a whole number from 0 to 3600000, not \"-1\""},
        {{"mock", "--listen", "8080"}, "--listen needs HOST:PORT, not \"8080\""},
        {{"mock", "--listen", "127.0.0.1:70000"},
         "option --listen PORT needs a whole number from 0 to 65535, not \"70000\""},
        {{"mock", "--listen", "::1:8080"}, "--listen needs an IPv6 address in brackets: [::1]:PORT"},
        {{"mock", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
        {{"mock", "--threads", "0"}, "option --threads needs a whole number from 1 to 256, not \"0\""},
        {{"ping\x1b]0;x\x07\xC2\x9B" "2J\xE2\x80\xAE"}, "unknown command \"ping\\x1b]0;x\\x07\\u009b2J\\u202e\""},
        {{"servicetest", "--max-time", "1\r\n\x7f\xff"},
         "option --max-time needs a whole number from 0 to 31536000, not \"1\\r\\n\\x7f\\xff\""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.Args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const ToolRun run = Torvexa(c.Args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

TEST_F(CommandLine, RequestPrintsTheEncodersReferenceDocumentsByteForByte)
{
    const std::string serviceTest = ReadFile(tools_test::BindingData("ServiceTestRequest.xml"));
    const std::string job = ReadFile(tools_test::BindingData("osImpExpInterfaceRequest.xml"));
    ASSERT_FALSE(serviceTest.empty());
    ASSERT_FALSE(job.empty());

    const ToolRun first = Torvexa({"request", "servicetest"});
    EXPECT_EQ(first.ExitStatus, 0);
    EXPECT_EQ(first.Out, serviceTest);
    EXPECT_EQ(first.Err, "");

    const ToolRun second = Torvexa({"request", tools_test::TestData("golden-job.json").string()});
    EXPECT_EQ(second.ExitStatus, 0);
    EXPECT_EQ(second.Out, job);
    EXPECT_EQ(second.Err, "");
}

TEST_F(CommandLine, ABadJobFileIsReportedAndNothingIsSent)
{
    RunningMock mock;
    const auto bad = FProgramDir.File("bad.json");
    std::ofstream(bad) << "{\"invoice\": [{\"invoiceLine\": [{\"lineNo\": 4294967296}]}]}";
    const std::string error = "HATA: " + bad.string() +
                              ": $.invoice[0].invoiceLine[0].lineNo: expected an integer within 32 bits "
                              "(-2147483648 to 2147483647), found 4294967296\n";
    const ToolRun request = Torvexa({"request", bad.string()});
    EXPECT_EQ(request.ExitStatus, 2);
    EXPECT_EQ(request.Out, "");
    EXPECT_EQ(request.Err, error);

    const ToolRun send = Torvexa({"send", bad.string(), "--address", mock.Address()});
    EXPECT_EQ(send.ExitStatus, 2);
    EXPECT_EQ(send.Out, "");
    EXPECT_EQ(send.Err, error);
    EXPECT_TRUE(mock.Log().empty());
}

TEST_F(CommandLine, ServiceTestPrintsTheWindowsConsoleLinesAndExitsByTheOutcome)
{
    struct Case {
        const char* Name;
        tools::TMockOptions Mock;
        int ExitStatus;
        std::string Out; // %s: the mock's address
    };
    const Case cases[] = {
        {"00", {}, 0, std::string(Opening) + "İŞLEM Sonuç: 00- Başarılı\n"},
        {"10", Options([](auto& o) { o.Code = "10"; }), 1,
         std::string(Opening) + "İŞLEM Sonuç: 10- Veritabanı bağlantı hatası\n"},
        {"11", Options([](auto& o) { o.Code = "11"; }), 1,
         std::string(Opening) + "İŞLEM Sonuç: 11- Tablo yazma okuma hatası\n"},
        {"01", Options([](auto& o) { o.Code = "01"; }), 1, Opening},
        {"fault", Options([](auto& o) { o.Fault = "Veritabanı kapalı"; }), 2,
         std::string(Opening) + "HATA: Veritabanı kapalı\n" + Closing},
        {"fault that forges a line", Options([](auto& o) { o.Fault = "kapalı\r\nİŞLEM Sonuç: 00- Başarılı\t"; }), 2,
         std::string(Opening) + "HATA: kapalı\\r\\nİŞLEM Sonuç: 00- Başarılı\\t\n" + Closing},
        {"status", Options([](auto& o) { o.Status = 404; }), 2,
         std::string(Opening) + "HATA: Not Found (404) - '%s/soap/ITorvexa'\n" + Closing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunningMock mock(c.Mock);
        std::string expected = c.Out;
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, mock.Address());
        const ToolRun run = Torvexa({"servicetest", "--address", mock.Address()});
        EXPECT_EQ(run.ExitStatus, c.ExitStatus);
        EXPECT_EQ(run.Out, expected);
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CommandLine, ServiceTestReportsAnUnreachableServiceWithStatus2)
{
    std::string address;
    {
        RunningMock gone;
        address = gone.Address();
    }
    const ToolRun run = Torvexa({"servicetest", "--address", address});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, std::string(Opening) + "HATA: A connection with the server could not be established - URL:" +
                           address + "/soap/ITorvexa - SOAPAction:urn:TorvexaIntf-ITorvexa#ServiceTest\n" + Closing);
}

TEST_F(CommandLine, ServiceTestTakesTheAddressOfTheSettingsFileBesideTheProgram)
{
    RunningMock mock(Options([](auto& o) { o.Code = "11"; }));
    std::ofstream(FProgramDir.File("TorvexaTest.ini"), std::ios::binary)
        << "[ayarlar]\r\nSERVISADRES=\"" << mock.Address() << "\"\r\n";
    const ToolRun run = Torvexa({"servicetest"});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, std::string(Opening) + "İŞLEM Sonuç: 11- Tablo yazma okuma hatası\n");
    EXPECT_EQ(mock.Log().size(), 1u);
}

TEST_F(CommandLine, ServiceTestWithoutSettingsFileUsesTheDefaultAddress)
{
    const ToolRun run = Torvexa({"servicetest"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_NE(run.Out.find("URL:https://localhost:8080/soap/ITorvexa - SOAPAction:"), std::string::npos) << run.Out;
    EXPECT_FALSE(std::filesystem::exists(FProgramDir.File("TorvexaTest.ini")));
}

TEST_F(CommandLine, ServiceTestWarnsOfASettingsFileItCannotReadAndUsesTheDefault)
{
    const std::filesystem::path settings = FProgramDir.File("TorvexaTest.ini");
    struct Case {
        const char* Name;
        void (*Make)(const std::filesystem::path& settings);
        std::string Why;
    } cases[] = {
        {"a directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "Is a directory"},
        {"a link loop", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
        {"not text",
         [](const std::filesystem::path& p) {
             std::ofstream(p, std::ios::binary) << std::string("\x7F" "ELF\0\0\0[Ayarlar]\r\nServisAdres=x\r\n", 33);
         },
         "not a text file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(settings);
        c.Make(settings);
        const ToolRun run = Torvexa({"servicetest"});
        EXPECT_EQ(run.Err, "torvexa: warning: cannot read the settings file " + settings.string() + " (" + c.Why +
                               "); using the address https://localhost:8080\n");
        EXPECT_EQ(run.Out.substr(0, std::string_view(Opening).size()), Opening);
    }
}

TEST_F(CommandLine, ServiceTestReadsASettingsFileInUTF16EitherWay)
{
    RunningMock mock;
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string text = "[Ayarlar]\r\nServisAdres=" + mock.Address() + "\r\n";
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : text)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        std::ofstream(FProgramDir.File("TorvexaTest.ini"), std::ios::binary) << bytes;
        const ToolRun run = Torvexa({"servicetest"});
        EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(CommandLine, ServiceTestInWSDLModeReadsTheMocksWSDL)
{
    RunningMock mock(Options([](auto& o) { o.Code = "10"; }));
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

    const ToolRun viaWSDL = Torvexa(
        {"send", tools_test::ExampleJob().string(), "--wsdl", mock.Address() + "/wsdl/ITorvexa", "--cacert", certificates.CAFile()});
    EXPECT_EQ(viaWSDL.ExitStatus, 0);
    EXPECT_EQ(viaWSDL.Err, "");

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

    const ToolRun viaWSDL = Torvexa({"send", "--wsdl", mock.Address() + "/wsdl/ITorvexa", tools_test::ExampleJob().string()});
    EXPECT_EQ(viaWSDL.ExitStatus, 0);
    EXPECT_EQ(viaWSDL.Out, expected);
}

TEST_F(CommandLine, SendReportsAFailedCallWithStatus2)
{
    RunningMock mock(Options([](auto& o) { o.Fault = "İş emri reddedildi"; }));
    const ToolRun run = Torvexa({"send", tools_test::ExampleJob().string(), "--address", mock.Address()});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "HATA: İş emri reddedildi\n");
}

TEST_F(CommandLine, OnlyARegularFileIsReadAsAWSDLOrJobFileAndATraceFIFOWithoutReaderIsRefused)
{
    const std::string fifo = FProgramDir.File("pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto wsdlRefused = [](const std::string& file, const std::string& kind) {
        return "HATA: Unable to load WSDL File/Location: " + file + ".  Error [File \"" + file + "\" is " + kind +
               ", not a regular file; only a regular file is read]\n";
    };
    const auto jobRefused = [](const std::string& file, const std::string& kind) {
        return "HATA: " + file + ": the file is " + kind + ", not a regular file; only a regular file is read as a job file\n";
    };
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
        std::string Err;
    };
    const Case cases[] = {
        {{"servicetest", "--wsdl", fifo}, Opening + wsdlRefused(fifo, "a FIFO") + Closing, ""},
        {{"servicetest", "--wsdl", "/dev/zero", "--max-time", "1"},
         Opening + wsdlRefused("/dev/zero", "a character device") + Closing, ""},
        {{"wsdl-check", fifo}, "", wsdlRefused(fifo, "a FIFO")},
        {{"send", fifo, "--address", "http://127.0.0.1:9"}, "", jobRefused(fifo, "a FIFO")},
        {{"request", "/dev/zero"}, "", jobRefused("/dev/zero", "a character device")},
        {{"servicetest", "--address", "http://127.0.0.1:9", "--trace", fifo}, "",
         "torvexa: cannot write the trace file \"" + fifo + "\": no process reads the FIFO\nTry 'torvexa --help'.\n"},
        {{"servicetest", "--address", "https://127.0.0.1:9", "--cacert", fifo}, "",
         "torvexa: option --cacert needs a regular file: \"" + fifo + "\" is a FIFO\nTry 'torvexa --help'.\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.Args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const ToolRun run = Torvexa(c.Args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, c.Err);
    }
}

} // namespace
