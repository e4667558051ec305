// The passwords of the command line blanked in the program's own arguments,
// in every form the command line takes.
#include "tools/cli/ClientCommands.h"
#include "tools/cli/PasswordBlanking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `args` after the program name as the process listing shows them once
// BlankPasswords ran, one string with a blank between the arguments.
std::string Blanked(const std::vector<std::string>& args)
{
    std::vector<std::string> storage{"torvexa"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    tools::BlankPasswords(tools::ClientCommandLine(), static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (std::size_t i = 1; i < storage.size(); ++i)
        shown += (i > 1 ? " " : "") + std::string(storage[i].c_str());
    return shown;
}

TEST(PasswordBlanking, EveryFormOfAnOptionWithAPasswordIsBlanked)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Shown;
    };
    const Case cases[] = {
        {{"servicetest", "-u", "alice:S3cr3t"}, "servicetest -u alice:******"},
        {{"servicetest", "-ualice:S3cr3t"}, "servicetest -ualice:******"},
        {{"servicetest", "--user", "alice:S3cr3t"}, "servicetest --user alice:******"},
        {{"servicetest", "--user=alice:S3:cr3t"}, "servicetest --user=alice:*******"},
        {{"send", "j.json", "--proxy-user", "bob:S3cr3t"}, "send j.json --proxy-user bob:******"},
        {{"servicetest", "--address", "http://alice:S3cr3t@h:1"}, "servicetest --address http://alice:******@h:1"},
        {{"servicetest", "--wsdl=https://alice:S3cr3t@h/wsdl"}, "servicetest --wsdl=https://alice:******@h/wsdl"},
        {{"servicetest", "-x", "http://bob:S3cr3t@p:3128"}, "servicetest -x http://bob:******@p:3128"},
        {{"servicetest", "-xhttp://bob:S3cr3t@p:3128"}, "servicetest -xhttp://bob:******@p:3128"},
        {{"servicetest", "--proxy", "http://bob:S3cr3t@p:3128"}, "servicetest --proxy http://bob:******@p:3128"},
        // Not passwords: a user without one, a URL without one, an operand,
        // what follows "--", an option given last without its value.
        {{"servicetest", "-u", "alice", "--address", "http://h:1"}, "servicetest -u alice --address http://h:1"},
        {{"send", "alice:S3cr3t.json"}, "send alice:S3cr3t.json"},
        {{"send", "--", "-u", "alice:S3cr3t"}, "send -- -u alice:S3cr3t"},
        {{"servicetest", "--user"}, "servicetest --user"},
        {{"servicetest", "--username=alice:S3cr3t"}, "servicetest --username=alice:S3cr3t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(Blanked(c.Args), c.Shown);
    }
}

} // namespace
