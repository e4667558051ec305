/*
 * Turns an argument list into one command's run and an exit status. RunCommandLine lends the
 * command a registry for its output files, then has Dispatch print help or split the arguments and
 * call the command's Run. Failures travel as exceptions up to RunAndReport, which prints them on
 * Err and turns them into status 2. Only after that are Out and the registered files checked, so
 * output that failed to arrive overrides the command's own status.
 */
#include "tools/cli/CommandLine.h"

#include "binding/Registrations.h"
#include "soap/base/LocalFile.h"
#include "soap/base/PrintableText.h"
#include "tools/cli/CompletionWords.h"
#include "tools/cli/OutputFiles.h"
#include "tools/cli/Reference.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace tools {

// The empty Value makes it a flag, so SplitArguments refuses "--help=x" and "-hx" after a command.
const TOption HelpOption{"--help", 'h', {}, {}, {}, TSecretValue::None};

TOutputFiles& OutputFiles(const TToolEnvironment& environment)
{
    if (!environment.Files)
        throw std::logic_error("a command that writes files runs through RunCommandLine");
    return *environment.Files;
}

const std::string* TArguments::Option(std::string_view name) const
{
    // The pointer returned below points into the map, so it lasts only as long as this TArguments
    // and its entry.
    const auto it = Options.find(name);
    return it == Options.end() ? nullptr : &it->second;
}

const std::string* TArguments::RegularFileOption(std::string_view name) const
{
    const std::string* file = Option(name);
    // Two cases pass: an option not given, and a path for which NonRegularKind returns null.
    if (file)
        if (const char* kind = soap::NonRegularKind(std::filesystem::path(*file)))
            throw EUsage("option " + std::string(name) + " needs a regular file: \"" + *file + "\" is " + kind);
    return file;
}

long long Number(const std::string& text, std::string_view option, long long min, long long max)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each test catches a different input: "80x" parses as 80 but stops before the end, while a
    // number too big for long long sets error and leaves value at 0, which could lie within the
    // range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw EUsage("option " + std::string(option) + " needs a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

TArguments SplitArguments(std::span<const std::string> args, const TCommand& command)
{
    // HelpOption is tried first, so every command accepts it without listing it, and a command's
    // own row with the same name or letter would not be reached.
    const auto find = [&](auto matches) -> const TOption* {
        if (matches(HelpOption))
            return &HelpOption;
        const auto it = std::find_if(command.Options.begin(), command.Options.end(),
                                     [&](const TOption* option) { return matches(*option); });
        return it == command.Options.end() ? nullptr : *it;
    };
    TArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are operands too, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.Operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = arg[1] == '-';
        // Only the first '=' splits, so "--name=a=b" gives the value "a=b". Without one, equals is
        // npos and substr keeps the whole argument.
        const auto equals = isLong ? arg.find('=') : std::string::npos;
        const std::string written = isLong ? arg.substr(0, equals) : arg;
        const TOption* option = isLong ? find([&](const TOption& o) { return o.Name == written; })
                                       : find([&](const TOption& o) { return o.Short == arg[1]; });
        if (!option)
            throw EUsage("unknown option " + written + " for " + std::string(command.Name));
        const std::string name(option->Name);
        std::string value;
        if (option->Value.empty()) {
            // Short flags cannot be joined: "-hv" is an error, not "-h -v".
            if (equals != std::string::npos || (!isLong && arg.size() > 2))
                throw EUsage("option " + name + " takes no value");
        } else if (equals != std::string::npos) {
            // "--name=" stores an empty value, which still counts as given.
            value = arg.substr(equals + 1);
        } else if (!isLong && arg.size() > 2) {
            value = arg.substr(2);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option, and
            // the increment keeps the loop from reading it again.
            value = args[++i];
        } else {
            throw EUsage("option " + name + " needs a value");
        }
        // The key is the long name however the option was written, so "-u a --user b" counts as
        // given twice.
        if (!out.Options.emplace(name, std::move(value)).second)
            throw EUsage("option " + name + " is given twice");
    }
    return out;
}

namespace {

const TCommand& CommandNamed(const TCommandLine& commandLine, const std::string& name)
{
    for (const TCommand* command : commandLine.Commands)
        if (command->Name == name)
            return *command;
    throw EUsage("unknown command \"" + name + "\"");
}

void Print(std::ostream& out, const std::string& text) { out << text << std::flush; }

int Dispatch(const TCommandLine& commandLine, std::span<const std::string> args,
             const TToolEnvironment& environment)
{
    if (args.empty())
        throw EUsage("no command given");
    const std::string& first = args.front();
    if (first == HelpOption.Name || first == std::string{'-', HelpOption.Short}) {
        Print(environment.Out, ReferenceText(commandLine));
        return 0;
    }
    if (first == HelpCommand) {
        // The count includes "help" itself: size 2 is "help COMMAND", and args[2] is the first
        // argument too many.
        if (args.size() > 2)
            throw EUsage(std::string(HelpCommand) + " takes one command, not \"" + args[2] + "\"");
        Print(environment.Out, args.size() == 1 ? ReferenceText(commandLine)
                                                : CommandReferenceText(commandLine, CommandNamed(commandLine, args[1])));
        return 0;
    }
    if (first == "--completion-words") {
        Print(environment.Out, CompletionWords(commandLine));
        return 0;
    }
    const TCommand& command = CommandNamed(commandLine, first);
    const TArguments arguments = SplitArguments(args.subspan(1), command);
    // Asked only after the whole split succeeded, so an unknown option next to "--help" is still
    // an error. Run is not called, so missing operands do not matter here.
    if (arguments.Flag(HelpOption.Name)) {
        Print(environment.Out, CommandReferenceText(commandLine, command));
        return 0;
    }
    return command.Run(arguments, environment);
}

} // namespace

namespace {

int RunAndReport(const TCommandLine& commandLine, std::span<const std::string> args,
                 const TToolEnvironment& environment)
{
    try {
        // Handlers are tried in order, so EUsage stands before the general one to get its own
        // prefix and hint.
        return Dispatch(commandLine, args, environment);
    } catch (const EUsage& e) {
        environment.Err << "torvexa: " << soap::PrintableMessage(e) << "\nTry 'torvexa --help'.\n" << std::flush;
        return 2;
    } catch (const std::exception& e) {
        environment.Err << "HATA: " << soap::PrintableText(e.what()) << '\n' << std::flush;
        return 2;
    }
}

} // namespace

int RunCommandLine(const TCommandLine& commandLine, std::span<const std::string> args,
                   const TToolEnvironment& environment)
{
    ITorvexa1::InitITorvexa1();
    TOutputFiles files;
    // The caller's environment stays unchanged. The copy refers to the same streams, and its Files
    // pointer is valid only until this function returns.
    TToolEnvironment withFiles = environment;
    withFiles.Files = &files;
    const int status = RunAndReport(commandLine, args, withFiles);
    // Output that did not arrive (a full disk, /dev/full, a reader gone) is
    // no success, whatever the command found; nor is a trace or a report
    // that did not.
    errno = 0;
    environment.Out.flush();
    if (!environment.Out) {
        // Saved before writing to Err, which could change errno. When it is 0, the message goes
        // out without a reason.
        const int error = errno;
        environment.Err << "torvexa: cannot write the output" << (error != 0 ? ": " + std::string(std::strerror(error)) : "")
                        << '\n'
                        << std::flush;
        return 2;
    }
    // A command that returned 0 or 1 still ends with 2 when one of its files was not written.
    if (const std::string unwritten = files.Unwritten(); !unwritten.empty()) {
        environment.Err << "torvexa: " << unwritten << '\n' << std::flush;
        return 2;
    }
    return status;
}

} // namespace tools
