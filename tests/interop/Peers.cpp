/*
 * Finds out whether a foreign SOAP stack can run here, runs its client once, or keeps its server
 * running for a test. Both ways of running a peer split on GeneratedPeer: a stack with a built
 * program gets that program with a mode word, the others get an interpreter with a script. Data
 * goes to a server through server.json in its own folder and comes back through record.jsonl
 * there, while its address is read from its standard error. Callers should ask MissingStack first,
 * because nothing after it checks that the stack is installed.
 */
#include "Peers.h"

#include "tests/support/Files.h"
#include "tests/support/MockWSDL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace interop_test {

namespace {

std::filesystem::path Script(const char* name) { return std::filesystem::path(TORVEXA_TEST_DATA) / name; }

// Tries each PATH folder in order until one holds an entry this user may execute. An unset PATH is
// read as an empty one, so the answer is false. Empty entries, as in "/usr/bin::/bin", are skipped
// rather than taken as the current folder.
bool InPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Scripted stacks are probed on this machine at run time, while for generated ones an empty path
// compiled in means that the build had no such peer. An empty result means nothing is missing.
std::string FindMissing(TStack stack)
{
    switch (stack) {
    case TStack::PHP:
        if (!InPath("php"))
            return "php is not installed (Debian package php-cli)";
        // The exit status carries the answer: 0 when the extension is loaded, 1 when not. The
        // InPath test comes first so that a missing php gets its own message.
        if (tools_test::RunProgram("php", {"-r", "exit(extension_loaded('soap') ? 0 : 1);"}).ExitStatus != 0)
            return "PHP's soap extension is not installed (Debian package php-soap)";
        return {};
    case TStack::SOAPLite:
        if (!InPath("perl"))
            return "perl is not installed (Debian package perl)";
        // Each -M loads a module before the one-word program "1" runs, so a module that cannot be
        // loaded makes perl exit with a nonzero status.
        if (tools_test::RunProgram("perl", {"-MSOAP::Lite", "-MSOAP::Transport::HTTP", "-e", "1"}).ExitStatus != 0)
            return "Perl's SOAP::Lite is not installed (Debian package libsoap-lite-perl)";
        return {};
    case TStack::GSOAP:
        if (std::string_view(TORVEXA_GSOAP_PEER).empty())
            return "gSOAP was not found when the build was configured (Debian packages gsoap, libgsoap-dev)";
        return {};
    case TStack::Axis:
        if (std::string_view(TORVEXA_AXIS_PEER).empty())
            return "Apache Axis, Gson or the JDK was not found when the build was configured (Debian packages "
                   "libaxis-java, libgoogle-gson-java, default-jdk-headless)";
        return {};
    case TStack::DotNet:
        if (std::string_view(TORVEXA_DOTNET_PEER).empty())
            return "Mono's ASMX stack was not found when the build was configured (Debian packages "
                   "mono-runtime, mono-mcs, libmono-system-web-services4.0-cil, libmono-system-json4.0-cil, "
                   "mono-devel)";
        return {};
    }
    return "unknown stack";
}

// The program of a peer made at build time from the mock's WSDL document
// (`PEER client ...`, `PEER server DIR`); nullptr for a scripted one.
const char* GeneratedPeer(TStack stack)
{
    // A stack whose peer was not built still gives a non-null pointer here, to an empty string.
    // The pointer therefore tells generated from scripted, not present from missing.
    switch (stack) {
    case TStack::GSOAP:
        return TORVEXA_GSOAP_PEER;
    case TStack::Axis:
        return TORVEXA_AXIS_PEER;
    case TStack::DotNet:
        return TORVEXA_DOTNET_PEER;
    default:
        return nullptr;
    }
}

} // namespace

const char* StackName(TStack stack)
{
    switch (stack) {
    case TStack::PHP:
        return "PHP";
    case TStack::SOAPLite:
        return "SOAPLite";
    case TStack::GSOAP:
        return "GSOAP";
    case TStack::Axis:
        return "Axis";
    case TStack::DotNet:
        return "DotNet";
    }
    return "?";
}

std::string MissingStack(TStack stack)
{
    // Kept for the life of the process, so the probes, which may start php or perl, run once per
    // stack. The test is contains() and not emptiness, since an empty string is the valid result
    // for a stack that can run.
    static std::map<TStack, std::string> missing;
    if (!missing.contains(stack))
        missing[stack] = FindMissing(stack);
    return missing[stack];
}

std::string ListeningAddress(tools_test::ToolProcess& process)
{
    static constexpr std::string_view Loopback = "http://127.0.0.1:";
    // Lines without an address are collected only to be shown in the failure message.
    std::string seen;
    for (std::string line = process.ReadErrLine(); !line.empty(); line = process.ReadErrLine()) {
        const auto start = line.find(Loopback);
        if (start == std::string::npos) {
            seen += line + "\n";
            continue;
        }
        auto end = start + Loopback.size();
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        return line.substr(start, end - start);
    }
    ADD_FAILURE() << "no listening address; the program wrote:\n" << seen;
    return {};
}

// The arguments end up as "client BASE ARGS..." for a generated peer and "SCRIPT BASE ARGS..." for
// an interpreter. Standard output must hold the JSON answer alone, because it is parsed whole;
// standard error becomes the exchange.
TClientRun RunClient(TStack stack, const std::string& base, const std::vector<std::string>& args)
{
    std::vector<std::string> command;
    std::string program;
    if (const char* peer = GeneratedPeer(stack)) {
        program = peer;
        command.push_back("client");
    } else {
        program = stack == TStack::PHP ? "php" : "perl";
        command.push_back(Script(stack == TStack::PHP ? "php-client.php" : "soaplite-client.pl").string());
    }
    command.push_back(base);
    command.insert(command.end(), args.begin(), args.end());
    const tools_test::ToolResult result = tools_test::RunProgram(program, command);
    TClientRun run;
    run.ExitStatus = result.ExitStatus;
    run.Exchange = result.Err;
    // With exceptions turned off, bad JSON gives a discarded value. It is reported as a test
    // failure and replaced by null, and the caller still gets the exit status and the exchange.
    run.Answer = nlohmann::json::parse(result.Out, nullptr, false);
    if (run.Answer.is_discarded()) {
        ADD_FAILURE() << program << " printed no JSON answer: " << result.Out << "\n" << result.Err;
        run.Answer = nullptr;
    }
    return run;
}

TPeerServer::TPeerServer(TStack stack, const TServerSetup& setup)
{
    // These expectations catch a test that asks a stack for something it cannot answer. They do
    // not stop the constructor: the failure is recorded and the server is started all the same.
    EXPECT_TRUE((!setup.SharedError && setup.Fault.empty()) || GeneratedPeer(stack))
        << "only the gSOAP, Axis and .NET peers answer a shared error or a fault";
    EXPECT_TRUE((!setup.Chunked && setup.XmlMode.empty()) || stack == TStack::GSOAP)
        << "only the gSOAP peer answers in chunks or in another layout";
    nlohmann::json serverJson{{"description", setup.Description}};
    if (stack == TStack::PHP) {
        // SoapServer in WSDL mode, with the document the mock serves.
        const auto wsdl = FDir.File("ITorvexa.wsdl");
        support::WriteFile(wsdl, support::MockWSDL());
        serverJson["wsdl"] = wsdl.string();
        if (setup.MandatoryHeader)
            serverJson["header"] = "mandatory";
        // In each branch server.json is written before the process starts, so the server finds its
        // setup from the beginning.
        support::WriteFile(FDir.File("server.json"), serverJson.dump());
        // Port 0 lets the system choose a free port, so the real number is known only from what
        // the server writes.
        FProcess = std::make_unique<tools_test::ToolProcess>(
            "php", std::vector<std::string>{"-S", "127.0.0.1:0", "-t", FDir.Path().string(), Script("php-server.php").string()});
    } else if (const char* peer = GeneratedPeer(stack)) {
        // One setup file for them all; each reads what it honours.
        EXPECT_TRUE(!setup.MandatoryHeader || stack == TStack::Axis)
            << "of the generated peers only Axis writes header entries";
        serverJson["mandatoryHeader"] = setup.MandatoryHeader;
        serverJson["sharedError"] = setup.SharedError;
        serverJson["fault"] = setup.Fault;
        serverJson["chunked"] = setup.Chunked;
        serverJson["xmlMode"] = setup.XmlMode;
        support::WriteFile(FDir.File("server.json"), serverJson.dump());
        FProcess = std::make_unique<tools_test::ToolProcess>(peer,
                                                             std::vector<std::string>{"server", FDir.Path().string()});
    } else {
        EXPECT_FALSE(setup.MandatoryHeader) << "SOAP::Lite's daemon writes no header entries";
        support::WriteFile(FDir.File("server.json"), serverJson.dump());
        FProcess = std::make_unique<tools_test::ToolProcess>(
            "perl", std::vector<std::string>{Script("soaplite-server.pl").string(), FDir.Path().string()});
    }
    // Waiting here means a constructed object has a listening server. If none reports an address,
    // the failure is already recorded and FAddress stays empty, which the test has to check before
    // using it.
    FAddress = ListeningAddress(*FProcess);
}

nlohmann::json TPeerServer::Calls() const
{
    nlohmann::json calls = nlohmann::json::array();
    // A record file that does not exist yet reads as empty text, which gives no lines and so an
    // empty array.
    std::istringstream lines(support::ReadFileOr(FDir.File("record.jsonl"), ""));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(nlohmann::json::parse(line, nullptr, false));
    return calls;
}

nlohmann::json ExampleMockAnswer()
{
    // Unlike the parsing of peers' output above, this throws on invalid JSON.
    return nlohmann::json::parse(
        support::ReadFile(std::filesystem::path(TORVEXA_TEST_DATA) / "../../tools/data/example-response.json"));
}

} // namespace interop_test
