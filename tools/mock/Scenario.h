// A scenario: the rules by which `torvexa mock --scenario FILE.json` answers,
// read once at start. The file is a JSON array of rules; the first rule
// whose conditions all hold for a request answers it:
//
//   when     operation  the operation's name ("ServiceTest")
//            job        {"$.path": condition}: a value (equal), {"exists":
//                       BOOL} (null and "" count as missing), {"matches":
//                       REGEX} (ECMAScript, searched in a string or number),
//                       on the job in the job file's JSON form
//            headers    {"Name": "value"}: equal values, names case-blind
//            body       a text the request body holds
//   then     code       ServiceTest's answer
//            result     osImpExpInterface's answer, in the JSON form of
//                       `torvexa send`'s output
//            fault      {"code", "string", "actor"?, "detail"?}: a SOAP
//                       fault, status 500; detail is XML content, as given
//            status     an HTTP status (200-599), with "body" (a text) or a
//                       short HTML page
//            inject     "reset", "close", "garbage", {"truncate": N} or
//                       {"drip": N}: the answer (the one above, or the
//                       mock's own) broken so
//            delayMs    N or [MIN, MAX]: the answer waits so long (MAX at
//                       most 3600000)
//   times    N: the rule answers N requests, then gives way
// Read() takes files up to the local file limit (soap::LocalFileLimit).
#pragma once

#include "soap/base/Exceptions.h"
#include "tools/cli/JsonValue.h"
#include "tools/mock/HTTPServer.h"
#include "tools/mock/RequestFacts.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace re2 {
class RE2;
}

namespace tools {

// A scenario file that cannot be read: invalid JSON (line and column) or a
// rule that cannot be taken, with its $.path; the file's name comes first.
class EScenarioError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// A condition on the job: the value at a JSON path of the job's form.
struct TJobCondition {
    struct TExists {
        bool Wanted = true;
    };
    using TStep = std::variant<std::string, std::size_t>; // a member's name or an array's index
    std::string Path;          // as written: "$.invoice[0].invoiceNo"
    std::vector<TStep> Steps;  // the path taken apart
    // A regular expression in RE2's syntax: matched in time linear in the
    // text, whatever a client sends.
    using TPattern = std::shared_ptr<const re2::RE2>;
    std::variant<TJsonValue, TExists, TPattern> Test; // equal to, exists or not, matches
};

struct TRule {
    // when
    std::optional<std::string> Operation;
    std::vector<TJobCondition> Job;
    std::vector<THTTPHeader> Headers;
    std::optional<std::string> Body;
    // then: the answer made ready at start (absent: the mock's own), broken
    // by Inject, waiting Delay
    std::optional<THTTPResponse> Answer;
    std::string Kind;   // what the log says it answers: "code 11", "fault", "status 503", ""
    TInjectedFault Inject = TInjectedFault::None;
    std::size_t InjectBytes = 0;
    std::string InjectName; // "reset", "truncate 100"; empty without
    std::chrono::milliseconds DelayMin{0};
    std::chrono::milliseconds DelayMax{0};
    // times; 0: every request
    std::uint64_t Times = 0;
    mutable std::atomic<std::uint64_t> Used{0};
};

class TScenario {
public:
    // The rules of the JSON text; `name` (the file) heads every error.
    // Throws EScenarioError.
    static std::shared_ptr<TScenario> Parse(std::string_view json, const std::string& name);
    // The rules of `file`, read once; throws EScenarioError (a file that
    // cannot be read, or is too large, too).
    static std::shared_ptr<TScenario> Read(const std::filesystem::path& file);

    // The index of the first rule whose conditions hold for `facts` and that
    // has requests left (one is taken); none when no rule answers.
    std::optional<std::size_t> Choose(const TRequestFacts& facts) const;
    const TRule& Rule(std::size_t index) const { return *FRules[index]; }
    std::size_t Size() const { return FRules.size(); }

private:
    std::vector<std::unique_ptr<TRule>> FRules;
};

// A wait from `min` to `max` (uniformly drawn when they differ).
std::chrono::milliseconds DelayBetween(std::chrono::milliseconds min, std::chrono::milliseconds max);

} // namespace tools
