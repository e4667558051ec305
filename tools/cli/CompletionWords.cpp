/*
 * Writes the option and command rows as plain lines of words for a shell completion to read. Each
 * line starts with its kind, mostly followed by the command or option it belongs to and then the
 * words. Because the rows are the ones the parser uses, the two cannot disagree about option
 * names.
 */
#include "tools/cli/CompletionWords.h"

#include <algorithm>

namespace tools {

namespace {

// The forms a command line may write `option` in: "-u --user".
std::vector<std::string> Forms(const TOption& option)
{
    std::vector<std::string> forms;
    if (option.Short != 0)
        forms.push_back(std::string("-") + option.Short);
    forms.emplace_back(option.Name);
    return forms;
}

// An empty key is left out together with its space, as for "commands". With a key the result is,
// for example, "operands request servicetest".
void AppendLine(std::string& out, std::string_view kind, std::string_view key, const std::vector<std::string>& words)
{
    out += kind;
    if (!key.empty())
        out += " " + std::string(key);
    for (const std::string& word : words)
        out += " " + word;
    out += "\n";
}

// "pem crt" as words.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        const auto end = text.find(' ');
        // A space at the very front yields no word, so doubled spaces do no harm: "pem  crt" gives
        // "pem" and "crt".
        if (end != 0)
            words.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return words;
}

} // namespace

std::string CompletionWords(const TCommandLine& commandLine)
{
    std::vector<std::string> names;
    for (const TCommand* command : commandLine.Commands)
        names.emplace_back(command->Name);
    std::string out;
    std::vector<std::string> withHelp = names;
    withHelp.emplace_back(HelpCommand);
    AppendLine(out, "commands", {}, withHelp);
    AppendLine(out, "top-options", {}, {std::string(HelpOption.Name)});

    // Options that take a value, once each in order of first use. They are compared by address,
    // which works because commands share the same TOption objects.
    std::vector<const TOption*> values;
    for (const TCommand* command : commandLine.Commands) {
        std::vector<std::string> forms;
        for (const TOption* option : command->Options) {
            for (std::string& form : Forms(*option))
                forms.push_back(std::move(form));
            if (!option->Value.empty() && std::find(values.begin(), values.end(), option) == values.end())
                values.push_back(option);
        }
        for (std::string& form : Forms(HelpOption))
            forms.push_back(std::move(form));
        AppendLine(out, "options", command->Name, forms);
        if (!command->OperandWords.empty())
            AppendLine(out, "operands", command->Name, Words(command->OperandWords));
        if (!command->OperandFiles.empty())
            AppendLine(out, "operand-files", command->Name, Words(command->OperandFiles));
    }
    // After "help" the words are the real commands, without "help" itself.
    AppendLine(out, "operands", HelpCommand, names);
    // One line per written form, so "-u" and "--user" can be looked up separately. An option
    // without file extensions still gets its line, with no words after the form, which marks a
    // value the user types.
    for (const TOption* option : values)
        for (const std::string& form : Forms(*option))
            AppendLine(out, "value", form, Words(option->Files));
    return out;
}

} // namespace tools
