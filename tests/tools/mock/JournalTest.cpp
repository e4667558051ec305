// The mock's request journal: one JSON line per request, whose job
// `torvexa send` takes back unchanged.
// CTest label: net
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"
#include "tests/tools/mock/RawHTTP.h"
#include "tests/tools/mock/RunningMock.h"

#include "tools/cli/ClientCommands.h"
#include "tools/mock/Journal.h"
#include "tools/mock/Scenario.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools_test::RawConnection;
using tools_test::RunningMock;

// Runs the mock with a request journal and checks what ends up in the file, also when writing to
// it fails. Lines reads the file back, one JSON value per line, and throws on a line that is not
// whole, so reading alone already proves that no broken line was left. The first test goes full
// circle: requests are journaled, a job is taken out of the journal, sent again, and must give the
// same output. The failure tests use a device that refuses every write, a file size limit and a
// directory that does not exist.
std::vector<nlohmann::json> Lines(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(support::ReadFile(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(Journal, EachRequestGetsALineAndItsJobGoesBackToSendUnchanged)
{
    support::TempDir dir;
    const std::filesystem::path journal = dir.File("journal.jsonl");
    tools::TMockOptions options;
    options.Journal = std::make_shared<tools::TJournal>(journal);
    // The only rule, so its index is 0. It answers ServiceTest alone, which is why the second
    // journal line has rule 0 and the others have null.
    options.Scenario = tools::TScenario::Parse(R"([{"when": {"operation": "ServiceTest"}, "then": {"code": "10"}}])",
                                               "s.json");
    RunningMock mock(options);
    const auto torvexa = [&](std::vector<std::string> args) {
        // Puts the address right behind the command's name: {"send", job} becomes {"send",
        // "--address", address, job}. The arguments are taken by value, so the caller's list stays
        // as it was.
        args.insert(args.begin() + 1, {"--address", mock.Address()});
        return tools_test::RunCommands(tools::ClientCommandLine(), args, dir.Path());
    };

    const tools_test::ToolRun first = torvexa({"send", tools_test::ExampleJob().string()});
    ASSERT_EQ(first.ExitStatus, 0) << first.Err;
    // The scenario's code "10" is an answer, but not the code of success, hence exit status 1.
    EXPECT_EQ(torvexa({"servicetest"}).ExitStatus, 1);
    {
        RawConnection raw(mock.Port());
        // Its body comes 0.6 s after its head.
        raw.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        raw.Send("<nope/>");
        EXPECT_NE(raw.ReadResponse(), "");
        raw.Send("GET /elsewhere HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_NE(raw.ReadResponse(), "");
    }

    std::vector<nlohmann::json> lines = Lines(journal);
    // An ASSERT, because the loop below uses the line number as an index into the four expected
    // entries; a fifth line would read past their end.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> keys{"time", "client", "method", "path", "soapAction", "operation", "job",
                                        "rule", "status", "ms"};
    struct Expected {
        std::string Operation; // "" for null
        bool HasJob;
        std::string Error;     // "" when the line has a job (or null)
        // The index of the scenario rule that gave the answer, null when none did.
        nlohmann::json Rule;
        int Status;
    };
    const Expected expected[] = {
        {"osImpExpInterface", true, "", nullptr, 200},
        {"ServiceTest", false, "", 0, 200},
        {"", false, "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :nope found", nullptr,
         500},
        {"", false, "nothing at /elsewhere; the service answers POST /soap/ITorvexa and GET /wsdl/ITorvexa", nullptr,
         404},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        const nlohmann::json& line = lines[i];
        const Expected& e = expected[i];
        EXPECT_EQ(line["operation"], e.Operation.empty() ? nlohmann::json() : nlohmann::json(e.Operation));
        // A line tells either of a job or of an error. For a request that was understood but
        // brings no job, such as ServiceTest, "job" is null and not an object.
        if (e.Error.empty()) {
            EXPECT_FALSE(line.contains("error"));
            EXPECT_EQ(line["job"].is_object(), e.HasJob);
        } else {
            EXPECT_FALSE(line.contains("job"));
            EXPECT_EQ(line["error"], e.Error);
        }
        EXPECT_EQ(line["rule"], e.Rule);
        EXPECT_EQ(line["status"], e.Status);
        EXPECT_TRUE(line["ms"].is_number_integer());
        // rfind with position 0 looks only at the start, so 0 means the text begins with the
        // address. The port behind it differs from run to run.
        EXPECT_EQ(line["client"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
        EXPECT_EQ(line["time"].get<std::string>().size(), 24u); // 2026-03-01T10:00:00.123Z
    }
    // The header's value is journaled as it was sent, its quotes included. The raw request below
    // sent no such header, which gives null.
    EXPECT_EQ(lines[0]["soapAction"], "\"urn:TorvexaIntf-ITorvexa#osImpExpInterface\"");
    EXPECT_EQ(lines[2]["soapAction"], nullptr);
    // The answer's time counts from the end of the request, its slow body
    // not included.
    EXPECT_LT(lines[2]["ms"].get<int>(), 300);
    EXPECT_EQ(lines[3]["method"], "GET");
    EXPECT_EQ(lines[3]["path"], "/elsewhere");

    // The journal's job is a job file: sent again, the same answer.
    const std::filesystem::path again = dir.File("again.json");
    support::WriteFile(again, lines[0]["job"].dump());
    const tools_test::ToolRun second = torvexa({"send", again.string()});
    EXPECT_EQ(second.ExitStatus, 0) << second.Err;
    EXPECT_EQ(second.Out, first.Out);
    // The fifth line comes from the job just sent again. That its job equals the first line's
    // shows that nothing is lost from one round to the next.
    EXPECT_EQ(Lines(journal).at(4)["job"], lines[0]["job"]);
}

// A line that cannot be written (the disk full) is said on the request's
// log line; the mock answers all the same.
TEST(Journal, ALineThatCannotBeWrittenIsSaidInTheLog)
{
    support::TempDir dir;
    tools::TMockOptions options;
    // On Linux this device can be opened, but every write to it fails with "No space left on
    // device". The journal is thus made without an error and fails at each line.
    options.Journal = std::make_shared<tools::TJournal>("/dev/full");
    RunningMock mock(options);
    // Two requests, to see that the first failure neither stops the mock nor silences the message
    // for the second.
    for (int i = 0; i < 2; ++i) {
        const tools_test::ToolRun run =
            tools_test::RunCommands(tools::ClientCommandLine(), {"servicetest", "--address", mock.Address()}, dir.Path());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    }
    const std::vector<std::string> log = mock.Log();
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log)
        EXPECT_TRUE(line.ends_with(" ServiceTest code 00 cannot write the journal \"/dev/full\": No space left on device"))
            << line;
}

// A line the disk takes only in part is taken back: the journal stays one
// JSON object a line. Run in a child process, whose file size limit stands
// for the full disk.
TEST(Journal, ALineWrittenInPartIsTakenBack)
{
    support::TempDir dir;
    const std::filesystem::path file = dir.File("journal.jsonl");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A write past the file size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, the write fails with EFBIG, the "File too large" expected below.
        std::signal(SIGXFSZ, SIG_IGN);
        tools::TJournal journal(file);
        tools::THTTPRequest request;
        request.Method = "POST";
        request.Path = "/soap/ITorvexa";
        const tools::THTTPResponse response;
        bool fine = journal.Append(request, response, {}, std::chrono::milliseconds(1)).empty();
        // Leaves room for 100 bytes after the first line. The next request has a path of 1001
        // characters, so its line fits only in part. The hard limit stays unlimited, which lets
        // the soft one be raised again without privileges.
        const rlimit small{static_cast<rlim_t>(std::filesystem::file_size(file) + 100), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        request.Path = "/" + std::string(1000, 'x');
        fine = fine && journal.Append(request, response, {}, std::chrono::milliseconds(1)).starts_with(
                           "cannot write the journal \"" + file.string() + "\": File too large");
        const rlimit large{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &large);
        // The third line must follow the first directly; a remainder of the second would spoil it
        // for the parser.
        request.Path = "/wsdl/ITorvexa";
        fine = fine && journal.Append(request, response, {}, std::chrono::milliseconds(1)).empty();
        // Ends the child without destructors or exit handlers, so it neither touches the parent's
        // temporary directory nor goes on to run tests. Its result reaches the parent in the exit
        // status alone.
        std::_Exit(fine ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<nlohmann::json> lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["path"], "/soap/ITorvexa");
    EXPECT_EQ(lines[1]["path"], "/wsdl/ITorvexa");
}

TEST(Journal, AFileThatCannotBeOpenedIsNamed)
{
    support::TempDir dir;
    try {
        tools::TJournal journal(dir.File("missing") / "journal.jsonl");
        // Reached only when the constructor did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "opened";
    } catch (const tools::EJournalError& e) {
        EXPECT_EQ(e.Message(), "cannot open the journal " + (dir.File("missing") / "journal.jsonl").string() +
                                   ": No such file or directory");
    }
}

} // namespace
