// The client commands run in-process: command lines that cannot be
// understood, the request documents, job files, settings files and local
// files that are refused, an unreachable service.
// CTest label: net
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"

#include "tests/support/ClosedPort.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "tools/cli/ClientCommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using support::ReadFile;
using support::TestHttpServer;
using tools_test::Closing;
using tools_test::Opening;
using tools_test::ToolRun;

// Runs client command lines in-process, with a temporary folder standing as the program's folder.
// GoogleTest builds a new fixture for each test, so a settings file made by one test is not seen
// by the next.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { support::ExemptLoopbackFromProxies(); }

    // `args` leaves out the program's name. What the command prints comes back as two separate
    // strings, so a test can tell standard output from standard error.
    ToolRun Torvexa(const std::vector<std::string>& args)
    {
        return tools_test::RunCommands(tools::ClientCommandLine(), args, FProgramDir.Path());
    }

    // The settings file TorvexaTest.ini belongs in this folder; a test that does not create it
    // runs without settings.
    support::TempDir FProgramDir;
};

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
        // The complaint belongs on standard error alone, so a caller that captures standard output
        // gets nothing.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

// Output that does not arrive is no success: a full disk, /dev/full.
TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithStatus2)
{
    // Both overrides are needed: single characters reach overflow, as the buffer has no put area,
    // and blocks reach xsputn. Flushing reports no error here, because the inherited sync
    // succeeds; the failure shows only in the stream's state after a write.
    struct TRefusingBuffer : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    // Built by hand, since the fixture's Torvexa() always collects output in string streams, which
    // accept everything.
    const tools::TToolEnvironment environment{FProgramDir.Path(), out, err, {}};
    const std::vector<std::string> args{"request", "servicetest"};
    // The same arguments end with 0 when the output can be written, so the 2 comes from the
    // refused output alone.
    EXPECT_EQ(tools::RunCommandLine(tools::ClientCommandLine(), args, environment), 2);
    EXPECT_EQ(err.str(), "torvexa: cannot write the output\n");
}

TEST_F(CommandLine, RequestPrintsTheEncodersReferenceDocumentsByteForByte)
{
    const std::string serviceTest = ReadFile(tools_test::BindingData("ServiceTestRequest.xml"));
    const std::string job = ReadFile(tools_test::BindingData("osImpExpInterfaceRequest.xml"));
    // With an empty reference, a command that printed nothing would pass the comparisons below.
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
    TestHttpServer service;
    const auto bad = FProgramDir.File("bad.json");
    // 4294967296 is 2^32: cut down to 32 bits it would become 0, so a reader that narrowed the
    // number without a range check would accept it unnoticed.
    std::ofstream(bad) << "{\"invoice\": [{\"invoiceLine\": [{\"lineNo\": 4294967296}]}]}";
    // One text serves both commands, as a job file is refused in the same words whether it is to
    // be printed or sent.
    const std::string error = "HATA: " + bad.string() +
                              ": $.invoice[0].invoiceLine[0].lineNo: expected an integer within 32 bits "
                              "(-2147483648 to 2147483647), found 4294967296\n";
    const ToolRun request = Torvexa({"request", bad.string()});
    EXPECT_EQ(request.ExitStatus, 2);
    EXPECT_EQ(request.Out, "");
    EXPECT_EQ(request.Err, error);

    // The address names the listening server, so a request sent in spite of the error would be
    // recorded there and fail the last check.
    const ToolRun send = Torvexa({"send", bad.string(), "--address", service.Url("")});
    EXPECT_EQ(send.ExitStatus, 2);
    EXPECT_EQ(send.Out, "");
    EXPECT_EQ(send.Err, error);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(CommandLine, ServiceTestReportsAnUnreachableServiceWithStatus2)
{
    const std::string address = "http://127.0.0.1:" + std::to_string(support::ClosedPort());
    const ToolRun run = Torvexa({"servicetest", "--address", address});
    EXPECT_EQ(run.ExitStatus, 2);
    // A failed call is part of the console's dialogue and goes to standard output, between the
    // opening and closing lines; a bad job file is reported on standard error instead.
    EXPECT_EQ(run.Out, std::string(Opening) + "HATA: A connection with the server could not be established - URL:" +
                           address + "/soap/ITorvexa - SOAPAction:urn:TorvexaIntf-ITorvexa#ServiceTest\n" + Closing);
}

TEST_F(CommandLine, ServiceTestWithoutSettingsFileUsesTheDefaultAddress)
{
    const ToolRun run = Torvexa({"servicetest"});
    EXPECT_EQ(run.ExitStatus, 2);
    // Only the part with the address is compared. The status of 2 relies on no working service
    // answering at localhost:8080.
    EXPECT_NE(run.Out.find("URL:https://localhost:8080/soap/ITorvexa - SOAPAction:"), std::string::npos) << run.Out;
    // Falling back to the default must not leave a settings file behind.
    EXPECT_FALSE(std::filesystem::exists(FProgramDir.File("TorvexaTest.ini")));
}

TEST_F(CommandLine, ServiceTestWarnsOfASettingsFileItCannotReadAndUsesTheDefault)
{
    const std::filesystem::path settings = FProgramDir.File("TorvexaTest.ini");
    struct Case {
        const char* Name;
        // Puts something unreadable at the settings path. The link case names itself as its
        // target, so resolving it never ends.
        void (*Make)(const std::filesystem::path& settings);
        std::string Why;
    } cases[] = {
        {"a directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "Is a directory"},
        {"a link loop", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
        {"not text",
         [](const std::filesystem::path& p) {
             // The length is given because the text holds NUL bytes and would otherwise stop after
             // the first 4 bytes. The 33 are 4 + 3 NULs + 11 for the section line + 15 for the
             // address line. That address line is well formed, so a warning naming the default
             // shows that it was not used.
             std::ofstream(p, std::ios::binary) << std::string("\x7F" "ELF\0\0\0[Ayarlar]\r\nServisAdres=x\r\n", 33);
         },
         "not a text file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case uses the same path, and a link cannot be created where something already
        // exists. remove_all deletes a link itself without following it.
        std::filesystem::remove_all(settings);
        c.Make(settings);
        const ToolRun run = Torvexa({"servicetest"});
        EXPECT_EQ(run.Err, "torvexa: warning: cannot read the settings file " + settings.string() + " (" + c.Why +
                               "); using the address https://localhost:8080\n");
        // The run continues after the warning. How the call to the default address ends is left
        // open.
        EXPECT_EQ(run.Out.substr(0, std::string_view(Opening).size()), Opening);
    }
}

TEST_F(CommandLine, OnlyARegularFileIsReadAsAWSDLOrJobFileAndATraceFIFOWithoutReaderIsRefused)
{
    const std::string fifo = FProgramDir.File("pipe").string();
    // Nothing ever opens the other end, so a plain blocking open of this FIFO would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // servicetest and wsdl-check share this text, but the first prints it to standard output and
    // the second to standard error.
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
    // /dev/zero never reaches an end, so reading it whole would not finish; even with a limit of 1
    // second the expected error is the file's kind, not a timeout. The --trace and --cacert rows
    // expect empty output: those files are refused before the opening line is printed.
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
