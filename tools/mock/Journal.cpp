#include "tools/mock/Journal.h"

#include "tools/cli/JsonValue.h"

#include <cstdio>
#include <cstring>

namespace tools {

namespace {

// The JSON text of WriteMessageJson on one line: its line ends and
// indentation go, a blank stays after a comma (no string holds a raw line
// end: they are escaped).
std::string OneLine(const std::string& json)
{
    std::string line;
    line.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        // Drops the indentation behind the line end: a "{", a line `  "a": 1,`, a line `  "b": 2`
        // and a "}" become `{"a": 1, "b": 2}`.
        while (i + 1 < json.size() && json[i + 1] == ' ')
            ++i;
        if (!line.empty() && line.back() == ',')
            line += ' ';
    }
    return line;
}

std::string UtcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below a second: 5123 ms since the epoch leaves 123. The seconds
    // come from the same `now`, so both parts describe one moment.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm t = soap::platform::UtcCalendar(seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
    return text;
}

// Keeps a missing header apart from an empty one: the first gives null without quotes, the second
// an empty JSON string.
std::string QuotedOrNull(const std::string* text) { return text ? JsonQuoted(*text) : "null"; }

} // namespace

TJournal::TJournal(const std::filesystem::path& file)
    : FFile(soap::platform::OpenForAppending(file)), FName(file.string())
{
    if (!FFile.IsOpen())
        throw EJournalError("cannot open the journal " + FName + ": " + std::strerror(FFile.Error()));
}

std::string TJournal::Facts(const std::string& operation, const std::string& jobJson, const std::string& error,
                            std::optional<std::size_t> rule)
{
    // The text has no braces because Append sets it inside its own object. Operation "ServiceTest"
    // with no job, no error and rule 0 gives `"operation": "ServiceTest", "job": null, "rule": 0`.
    std::string facts = "\"operation\": " + (operation.empty() ? std::string("null") : JsonQuoted(operation));
    if (!error.empty())
        facts += ", \"error\": " + JsonQuoted(error);
    else
        facts += ", \"job\": " + (jobJson.empty() ? std::string("null") : OneLine(jobJson));
    facts += ", \"rule\": " + (rule ? std::to_string(*rule) : std::string("null"));
    return facts;
}

std::string TJournal::Append(const THTTPRequest& request, const THTTPResponse& response, const std::string& facts,
                             std::chrono::milliseconds took)
{
    std::string line = "{\"time\": \"" + UtcNow() + "\", \"client\": " + JsonQuoted(request.Peer) +
                       ", \"method\": " + JsonQuoted(request.Method) + ", \"path\": " + JsonQuoted(request.Path) +
                       ", \"soapAction\": " + QuotedOrNull(request.Header("SOAPAction")) + ", ";
    if (!facts.empty())
        line += facts;
    else if (response.Status >= 400)
        line += "\"operation\": null, \"error\": " + JsonQuoted(response.LogNote) + ", \"rule\": null";
    else
        line += "\"operation\": null, \"job\": null, \"rule\": null";
    line += ", \"status\": " + (response.StatusSent() ? std::to_string(response.Status) : std::string("null"));
    line += ", \"ms\": " + std::to_string(took.count()) + "}\n";
    // A line that does not fit (a full disk) is taken back whole: the
    // journal stays one JSON object a line.
    std::lock_guard lock(FLock);
    if (FFile.AppendWholeOrNothing(line))
        return {};
    return "cannot write the journal \"" + FName + "\": " + std::strerror(FFile.Error());
}

} // namespace tools
