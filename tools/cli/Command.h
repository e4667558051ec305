// What a command of `torvexa` is made of: the options it takes, its part of
// the reference (`torvexa --help`), what the completion offers for it, and
// the function that runs it. Every option is written once, as a TOption;
// parsing, the reference, the completion's word lists and the blanking of
// passwords in the process listing all read these rows.
#pragma once

#include "soap/base/Exceptions.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A command line that cannot be understood; printed as "torvexa: " and the
// message, then "Try 'torvexa --help'.", with exit status 2.
class EUsage : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// How the process listing hides an option's value (BlankPasswords).
enum class TSecretValue {
    None,
    UserPassword, // USER:PASSWORD: what follows the first ':'
    URL,          // the password of a URL's user information
};

// One option.
struct TOption {
    std::string_view Name = {};  // "--user"
    char Short = 0;              // 'u' for "-u"; 0 for none
    std::string_view Value = {}; // what it takes, as the reference writes it ("USER[:PASSWORD]"); empty: a flag
    // Its lines in the reference, without indentation, '\n' between them;
    // empty: it is listed with the next option, on that option's lines.
    std::string_view Help = {};
    // The file name extensions of its value, for the completion ("pem crt";
    // "*" any file); empty: a value the user types.
    std::string_view Files = {};
    TSecretValue Secret = TSecretValue::None;
};

// A section of the reference: a heading line, text, the options it lists,
// more text.
struct THelpSection {
    std::string_view Heading = {};            // "servicetest"
    std::string_view Text = {};               // the lines under the heading as printed, each ending in '\n'
    std::vector<const TOption*> Options = {}; // listed after Text, each with its help lines
    std::size_t Column = 0;                   // where the options' help lines start
    std::string_view After = {};              // the lines after the options, each ending in '\n'
    bool Closing = false;                     // the full reference prints it after every command's sections
};

// The options given to a command and its other arguments (operands).
struct TArguments {
    std::vector<std::string> Operands;
    std::map<std::string, std::string, std::less<>> Options; // by long name; "" for a flag

    // The value of option `name` (long name); nullptr when not given.
    const std::string* Option(std::string_view name) const;
    // Whether option `name` (long name) was given.
    bool Flag(std::string_view name) const { return Options.contains(name); }
    // The value of option `name`, a file that is opened by a library that
    // would wait on a FIFO for ever (a certificate, a key): nullptr when not
    // given; EUsage "option NAME needs a regular file: "FILE" is a FIFO"
    // when something else is there (links followed).
    const std::string* RegularFileOption(std::string_view name) const;
};

class TOutputFiles;

struct TToolEnvironment {
    // The program's directory, where TorvexaTest.ini is looked for first
    // (client::SettingsFile).
    std::filesystem::path ProgramDir;
    std::ostream& Out;
    std::ostream& Err;
    // What `mock` waits for before it stops; empty: SIGINT, SIGTERM or SIGHUP.
    std::function<void()> WaitForStop;
    // What `load` asks about ten times a second whether to end the run;
    // empty: SIGINT, SIGTERM or SIGHUP ends it.
    std::function<bool()> StopRequested = {};
    // Where a command opens the files it writes besides Out (a trace, a
    // report); RunCommandLine gives its own and checks them at the end.
    TOutputFiles* Files = nullptr;
};

// environment.Files; std::logic_error when there is none (a command run
// other than through RunCommandLine).
TOutputFiles& OutputFiles(const TToolEnvironment& environment);

struct TCommand {
    std::string_view Name = {};                 // "send"
    std::string_view Synopsis = {};             // its usage lines after "Usage:", '\n' between them
    std::vector<const TOption*> Options = {};   // the options it takes
    std::vector<const THelpSection*> Help = {}; // its sections of the reference, its own first
    std::string_view OperandWords = {};         // for the completion: words its operands may be ("servicetest")
    std::string_view OperandFiles = {};         // for the completion: extensions of the files they name ("json")
    // Runs the command with its arguments, once they were understood;
    // returns the exit status. Throws EUsage for arguments it cannot take.
    std::function<int(const TArguments&, const TToolEnvironment&)> Run = {};
};

// `text` as a whole number from `min` to `max`; throws EUsage naming
// `option` and the range when it is none (empty, a sign too many, other
// characters, out of range).
long long Number(const std::string& text, std::string_view option, long long min, long long max);

} // namespace tools
