#include "tools/cli/Reference.h"

#include <algorithm>

namespace tools {

namespace {

constexpr std::string_view Title = "torvexa - companion command line of TorvexaTest\n";
constexpr std::string_view HelpUsage = "  torvexa --help\n"
                                       "  torvexa help COMMAND\n"
                                       "  torvexa COMMAND --help\n";

// How an option is written in the reference: "-u, --user USER[:PASSWORD]".
std::string Forms(const TOption& option)
{
    std::string out;
    if (option.Short != 0)
        out += std::string("-") + option.Short + ", ";
    out += option.Name;
    if (!option.Value.empty())
        out += " " + std::string(option.Value);
    return out;
}

// Lists `options`, each help text starting at `column`: on the line of the
// option's forms when they leave two blanks before it, else on the next.
// Options without help text share the line of forms of the next one.
void AppendOptions(std::string& out, const std::vector<const TOption*>& options, std::size_t column)
{
    std::string head;
    for (const TOption* option : options) {
        head += (head.empty() ? "    " : ", ") + Forms(*option);
        if (option->Help.empty())
            continue;
        std::string_view lines = option->Help;
        if (head.size() + 2 <= column) {
            head.resize(column, ' ');
        } else {
            out += head + "\n";
            head.assign(column, ' ');
        }
        for (;;) {
            const auto end = lines.find('\n');
            out += head + std::string(lines.substr(0, end)) + "\n";
            if (end == std::string_view::npos)
                break;
            lines.remove_prefix(end + 1);
            head.assign(column, ' ');
        }
        head.clear();
    }
    if (!head.empty())
        out += head + "\n";
}

std::string SectionText(const THelpSection& section)
{
    std::string out = std::string(section.Heading) + "\n" + std::string(section.Text);
    AppendOptions(out, section.Options, section.Column);
    return out + std::string(section.After);
}

void AppendUsage(std::string& out, const TCommand& command)
{
    std::string_view lines = command.Synopsis;
    for (;;) {
        const auto end = lines.find('\n');
        out += "  " + std::string(lines.substr(0, end)) + "\n";
        if (end == std::string_view::npos)
            return;
        lines.remove_prefix(end + 1);
    }
}

bool Lists(const THelpSection& section, const TOption* option)
{
    return std::find(section.Options.begin(), section.Options.end(), option) != section.Options.end();
}

// The column at which the reference lists `option`: that of the section
// that lists it, else the widest of any section.
std::size_t ColumnOf(const TCommandLine& commandLine, const TOption* option)
{
    std::size_t widest = 0;
    for (const TCommand* command : commandLine.Commands)
        for (const THelpSection* section : command->Help) {
            if (Lists(*section, option))
                return section->Column;
            widest = std::max(widest, section->Column);
        }
    return widest;
}

} // namespace

std::string ReferenceText(const TCommandLine& commandLine)
{
    std::string out = std::string(Title) + "\nUsage:\n";
    for (const TCommand* command : commandLine.Commands)
        AppendUsage(out, *command);
    out += HelpUsage;
    std::vector<const THelpSection*> printed;
    const auto print = [&](bool closing) {
        for (const TCommand* command : commandLine.Commands)
            for (const THelpSection* section : command->Help) {
                if (section->Closing != closing || std::find(printed.begin(), printed.end(), section) != printed.end())
                    continue;
                printed.push_back(section);
                out += "\n" + SectionText(*section);
            }
    };
    print(false);
    print(true);
    return out;
}

std::string CommandReferenceText(const TCommandLine& commandLine, const TCommand& command)
{
    std::string out = "Usage:\n";
    AppendUsage(out, command);
    std::vector<const TOption*> unlisted;
    for (const TOption* option : command.Options)
        if (std::none_of(command.Help.begin(), command.Help.end(),
                         [&](const THelpSection* section) { return Lists(*section, option); }))
            unlisted.push_back(option);
    bool own = true;
    for (const THelpSection* section : command.Help) {
        out += "\n" + SectionText(*section);
        if (own && !unlisted.empty()) {
            // Listed one by one, each where the full reference lists it.
            out += "\nOptions\n";
            for (const TOption* option : unlisted)
                AppendOptions(out, {option}, ColumnOf(commandLine, option));
        }
        own = false;
    }
    return out;
}

} // namespace tools
