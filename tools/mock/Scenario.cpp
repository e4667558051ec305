/*
 * Turns a scenario, a JSON array of rules, into TRule objects and picks the rule that answers a
 * request. Parse reads the whole document up front: each rule's "when" becomes conditions and its
 * "then" a ready answer, a fault to inject or a delay, so mistakes show when the scenario is
 * loaded, as an EScenarioError with the JSON path. Choose then walks the rules in document order
 * and returns the index of the first one that matches and has uses left. Choosing changes a rule
 * only in its count of uses.
 */
#include "tools/mock/Scenario.h"

#include "binding/ITorvexa.h"
#include "binding/ImpExpInterface_Res.h"
#include "binding/Registrations.h"
#include "soap/base/LocalFile.h"
#include "soap/base/Platform.h"
#include "soap/base/TextCompare.h"
#include "soap/message/SOAPFaultWriter.h"
#include "soap/remotable/InvRegistry.h"
#include "tools/cli/MessageJson.h"
#include "tools/mock/Answers.h"

#include <re2/re2.h>

#include <charconv>
#include <optional>
#include <system_error>

namespace tools {

namespace {

using Kind = TJsonValue::Kind;

// One hour, the upper limit for a fixed delay and for both ends of a range.
constexpr long long MaxDelayMs = 3600000;

// Does not return, so callers need no branch after it. Parse puts the scenario's name in front of
// the message, which is why only the JSON path is given here.
[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    throw EScenarioError(path + ": " + why);
}

[[noreturn]] void Expected(const std::string& path, const std::string& expected, const TJsonValue& found)
{
    Refuse(path, "expected " + expected + ", found " + DescribeJsonValue(found));
}

// The type check matters because numbers keep their digits in Text too: without it 5 would pass
// for "5". The reference points into the document, so a rule must copy what it keeps.
const std::string& Text(const TJsonValue& value, const std::string& path)
{
    if (value.Type != Kind::String)
        Expected(path, "a string", value);
    return value.Text;
}

// Callers narrow the result to int, std::size_t or an unsigned count without another check, so the
// range they pass must fit the type they cast to.
long long Whole(const TJsonValue& value, const std::string& path, long long min, long long max)
{
    const std::optional<long long> n = JsonWholeNumber(value, min, max);
    if (!n)
        Expected(path, "a whole number from " + std::to_string(min) + " to " + std::to_string(max), value);
    return *n;
}

// The members of an object, each key one of `keys`.
const std::vector<std::pair<std::string, TJsonValue>>& Members(const TJsonValue& value, const std::string& path,
                                                               std::initializer_list<std::string_view> keys)
{
    if (value.Type != Kind::Object)
        Expected(path, "an object", value);
    // Callers rely on this check: the last else of ReadWhen, ReadThen and ReadRule takes whatever
    // key remains as "body", "delayMs" or "times". A key added to a caller's list needs its own
    // branch there.
    for (const auto& [key, member] : value.Members) {
        bool known = false;
        for (std::string_view k : keys)
            known = known || k == key;
        if (!known) {
            std::string list;
            for (std::string_view k : keys)
                list += (list.empty() ? "" : ", ") + std::string(k);
            Refuse(JsonMemberPath(path, key), "unknown key; expected one of " + list);
        }
    }
    // This is the value's own list, not a copy, so pointers and references to its members hold as
    // long as the document does.
    return value.Members;
}

// The operations of the binding by the names their elements carry.
std::vector<std::string> OperationNames()
{
    // The binding must be registered before the registry is asked for the names its methods carry.
    ITorvexa1::InitITorvexa1();
    const soap::TIntfMetaData& intf = ITorvexa1::ITorvexa::MetaData();
    std::vector<std::string> names;
    for (const soap::TIntfMethEntry& method : intf.Methods)
        names.push_back(soap::InvRegistry().GetMethExternalName(intf, method.Name));
    return names;
}

// "$.invoice[0].invoiceNo", "$.jobOrder[\"jobOrderId\"]" taken apart.
std::vector<TJobCondition::TStep> PathSteps(const std::string& text, const std::string& where)
{
    // Refuse throws, so the code after a call to this runs only for well-formed text.
    const auto malformed = [&] {
        Refuse(where, "not a JSON path such as \"$.invoice[0].invoiceNo\"");
    };
    if (text.empty() || text[0] != '$')
        malformed();
    // "$.invoice[0].invoiceNo" becomes the steps "invoice", 0, "invoiceNo": a string step is
    // looked up as an object's key, a number as an array index. A bare "$" gives no steps and
    // stands for the whole job.
    std::vector<TJobCondition::TStep> steps;
    std::size_t i = 1;
    while (i < text.size()) {
        if (text[i] == '.') {
            // A plain name runs up to the next '.' or '[', or to the end of the text. An empty
            // one, as in "$." or "$..a", is refused.
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '.' && text[end] != '[')
                ++end;
            if (end == i + 1)
                malformed();
            steps.emplace_back(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == '"') {
            // The name ends at the first quote followed by a bracket, and there are no escapes.
            // This form can therefore hold names with '.' or '[' in them, which the dotted form
            // would split.
            const auto close = text.find("\"]", i + 2);
            if (close == std::string::npos)
                malformed();
            steps.emplace_back(text.substr(i + 2, close - i - 2));
            i = close + 2;
        } else if (text[i] == '[') {
            // The number must fill the brackets, so "[]", "[1x]" and "[-1]" are refused, as is a
            // bracket that is never closed.
            const auto close = text.find(']', i);
            std::size_t index = 0;
            const char* first = text.data() + i + 1;
            const char* last = close == std::string::npos ? nullptr : text.data() + close;
            if (!last || first == last || std::from_chars(first, last, index).ptr != last)
                malformed();
            steps.emplace_back(index);
            i = close + 1;
        } else {
            malformed();
        }
    }
    return steps;
}

// Without a special form the test is a plain JSON value that the job's value must equal. `where`
// is the condition's place in the scenario, used in error messages only.
TJobCondition JobCondition(const std::string& pathText, const TJsonValue& test, const std::string& where)
{
    TJobCondition condition;
    condition.Path = pathText;
    condition.Steps = PathSteps(pathText, where);
    condition.Test = test;
    // Only an object with the single key "exists" or "matches" is special. Any other object, such
    // as {"a": 1} or one with two keys, stays a value to compare with.
    if (test.Type == Kind::Object && test.Members.size() == 1) {
        const auto& [key, value] = test.Members.front();
        const std::string at = JsonMemberPath(where, key);
        if (key == "exists") {
            if (value.Type != Kind::Boolean)
                Expected(at, "true or false", value);
            condition.Test = TJobCondition::TExists{value.Flag};
        } else if (key == "matches") {
            // The pattern is compiled once here and reused for every request. RE2's own logging is
            // off because the error text goes into the exception.
            re2::RE2::Options options;
            options.set_log_errors(false);
            auto pattern = std::make_shared<const re2::RE2>(Text(value, at), options);
            if (!pattern->ok())
                Refuse(at, "not a regular expression: " + pattern->error());
            condition.Test = std::move(pattern);
        }
    }
    return condition;
}

// Each key narrows the rule, and Matches wants all of them to hold. A key left out leaves its part
// of the rule unset, which is then not tested.
void ReadWhen(const TJsonValue& when, TRule& rule, const std::string& path)
{
    // Built on the first call and kept, since the binding's operations are the same for every
    // rule.
    static const std::vector<std::string> operations = OperationNames();
    for (const auto& [key, value] : Members(when, path, {"operation", "job", "headers", "body"})) {
        const std::string at = JsonMemberPath(path, key);
        if (key == "operation") {
            const std::string& name = Text(value, at);
            // A mistyped operation would otherwise give a rule that loads but matches no request
            // that was read.
            if (std::find(operations.begin(), operations.end(), name) == operations.end()) {
                std::string list;
                for (const std::string& o : operations)
                    list += (list.empty() ? "" : ", ") + o;
                Refuse(at, "unknown operation \"" + name + "\"; the service has " + list);
            }
            rule.Operation = name;
        } else if (key == "job") {
            if (value.Type != Kind::Object)
                Expected(at, "an object of JSON paths and conditions", value);
            for (const auto& [jsonPath, test] : value.Members)
                rule.Job.push_back(JobCondition(jsonPath, test, JsonMemberPath(at, jsonPath)));
        } else if (key == "headers") {
            if (value.Type != Kind::Object)
                Expected(at, "an object of header names and values", value);
            for (const auto& [name, headerValue] : value.Members)
                rule.Headers.push_back({name, Text(headerValue, JsonMemberPath(at, name))});
        } else {
            // Only "body" is left here. Matches looks for this text anywhere in the raw request
            // body, so it need not be the whole body.
            rule.Body = Text(value, at);
        }
    }
}

void ReadDelay(const TJsonValue& value, TRule& rule, const std::string& at)
{
    if (value.Type == Kind::Array) {
        if (value.Items.size() != 2)
            Expected(at, "a number or [MIN, MAX]", value);
        const long long min = Whole(value.Items[0], at + "[0]", 0, MaxDelayMs);
        // The first number is the lower limit of the second, so [200, 100] is refused while [200,
        // 200] is a fixed delay.
        const long long max = Whole(value.Items[1], at + "[1]", min, MaxDelayMs);
        rule.DelayMin = std::chrono::milliseconds(min);
        rule.DelayMax = std::chrono::milliseconds(max);
        return;
    }
    // With both ends equal, DelayBetween returns this number without drawing a random one.
    rule.DelayMin = rule.DelayMax = std::chrono::milliseconds(Whole(value, at, 0, MaxDelayMs));
}

void ReadInject(const TJsonValue& value, TRule& rule, const std::string& at)
{
    if (value.Type == Kind::String) {
        if (value.Text == "reset")
            rule.Inject = TInjectedFault::Reset;
        else if (value.Text == "close")
            rule.Inject = TInjectedFault::Close;
        else if (value.Text == "garbage")
            rule.Inject = TInjectedFault::Garbage;
        else
            Expected(at, "\"reset\", \"close\", \"garbage\", {\"truncate\": N} or {\"drip\": N}", value);
        rule.InjectName = value.Text;
        return;
    }
    // Exactly one member is required before front() is used below. An empty object has none, and
    // two keys would ask for two faults at once.
    if (value.Type != Kind::Object || value.Members.size() != 1)
        Expected(at, "\"reset\", \"close\", \"garbage\", {\"truncate\": N} or {\"drip\": N}", value);
    const auto& [key, bytes] = Members(value, at, {"truncate", "drip"}).front();
    const bool drip = key == "drip";
    rule.Inject = drip ? TInjectedFault::Drip : TInjectedFault::Truncate;
    // "truncate" may be 0 but "drip" starts at 1; both stop at 1073741824. {"drip": 16} gives
    // InjectBytes 16 and the name "drip 16".
    rule.InjectBytes = static_cast<std::size_t>(Whole(bytes, JsonMemberPath(at, key), drip ? 1 : 0, 1LL << 30));
    rule.InjectName = key + " " + std::to_string(rule.InjectBytes);
}

void ReadThen(const TJsonValue& then, TRule& rule, const std::string& path)
{
    const auto& members =
        Members(then, path, {"code", "result", "fault", "status", "body", "inject", "delayMs"});
    // Keys may come in any order, so status and body are only noted in the loop and put together
    // after it. The pointers lead into the document.
    const TJsonValue* status = nullptr;
    const TJsonValue* body = nullptr;
    std::string answer; // the key that gave the answer
    for (const auto& [key, value] : members) {
        const std::string at = JsonMemberPath(path, key);
        // "inject", "delayMs" and "body" are not counted as answers, so a rule can, for example,
        // give a result after a delay.
        const bool answers = key == "code" || key == "result" || key == "fault" || key == "status";
        if (answers && !answer.empty())
            Refuse(at, "a rule answers with one of code, result, fault and status; this one has " + answer +
                           " already");
        if (answers)
            answer = key;
        if (key == "code") {
            // Checked only when "when" names an operation; a rule without one passes.
            if (rule.Operation && *rule.Operation != "ServiceTest")
                Refuse(at, "code answers ServiceTest, but the rule is for " + *rule.Operation);
            rule.Answer = CodeAnswer("ServiceTest", Text(value, at));
            rule.Kind = "code " + value.Text;
        } else if (key == "result") {
            if (rule.Operation && *rule.Operation != "osImpExpInterface")
                Refuse(at, "result answers osImpExpInterface, but the rule is for " + *rule.Operation);
            std::unique_ptr<soap::TRemotable> result;
            try {
                // Parse adds the scenario's name to EScenarioError only, so the job reader's own
                // error is turned into one. `at` makes its paths start from the scenario's root.
                result = ReadMessageJsonValue(value, ITorvexa1::ImpExpInterface_Res::StaticType(), at);
            } catch (const EJobFileError& e) {
                throw EScenarioError(e.Message());
            }
            rule.Answer = ResultAnswer("osImpExpInterface", *result);
            rule.Kind = "result";
        } else if (key == "fault") {
            std::string code, text, actor;
            // Three cases: without a "detail" key an empty text is passed on, null passes no
            // detail at all, and a string passes that string. The view points into the document,
            // which outlives its use here.
            std::optional<std::string_view> detail = std::string_view();
            bool hasCode = false, hasText = false;
            for (const auto& [part, partValue] : Members(value, at, {"code", "string", "actor", "detail"})) {
                // "detail": null, a fault without a detail element.
                if (part == "detail" && partValue.Type == TJsonValue::Kind::Null) {
                    detail.reset();
                    continue;
                }
                const std::string& partText = Text(partValue, JsonMemberPath(at, part));
                if (part == "code") {
                    code = partText;
                    hasCode = true;
                } else if (part == "string") {
                    text = partText;
                    hasText = true;
                } else if (part == "actor") {
                    actor = partText;
                } else {
                    detail = partText;
                }
            }
            // The flags record that a key was given, whatever its text. When both are missing, the
            // message names "code".
            if (!hasCode || !hasText)
                Refuse(at, std::string("a fault needs its \"") + (hasCode ? "string" : "code") + "\"");
            rule.Answer = FaultAnswer(500, code, text, actor, detail);
            rule.Kind = "fault";
        } else if (key == "status") {
            status = &value;
        } else if (key == "body") {
            body = &value;
        } else if (key == "inject") {
            ReadInject(value, rule, at);
        } else {
            ReadDelay(value, rule, at);
        }
    }
    // This also refuses a body next to code, result or fault, because status cannot be there
    // together with one of them.
    if (body && !status)
        Refuse(JsonMemberPath(path, "body"), "a body goes with a status");
    if (status) {
        const int n = static_cast<int>(Whole(*status, JsonMemberPath(path, "status"), 200, 599));
        rule.Answer = StatusAnswer(n, body ? Text(*body, JsonMemberPath(path, "body")) : std::string());
        rule.Kind = "status " + std::to_string(n);
    }
    // "delayMs": 0 leaves DelayMax at zero, as if no delay had been given, so the key itself is
    // searched for. {"delayMs": 0} is thus accepted and an empty "then" refused.
    if (answer.empty() && rule.Inject == TInjectedFault::None && rule.DelayMax.count() == 0 &&
        members.end() == std::find_if(members.begin(), members.end(), [](const auto& m) { return m.first == "delayMs"; }))
        Refuse(path, "a rule needs code, result, fault, status, inject or delayMs");
}

std::unique_ptr<TRule> ReadRule(const TJsonValue& value, const std::string& path)
{
    auto rule = std::make_unique<TRule>();
    // Noted only, because "then" may stand before "when" in the document.
    const TJsonValue* then = nullptr;
    for (const auto& [key, member] : Members(value, path, {"when", "then", "times"})) {
        const std::string at = JsonMemberPath(path, key);
        if (key == "when")
            ReadWhen(member, *rule, at);
        else if (key == "then")
            then = &member;
        else
            rule->Times = static_cast<std::uint64_t>(Whole(member, at, 1, 1LL << 62));
    }
    if (!then)
        Refuse(path, "a rule needs \"then\"");
    // Read after "when", which it is checked against.
    ReadThen(*then, *rule, JsonMemberPath(path, "then"));
    return rule;
}

// The value at `steps` of `tree`; null when the path leads nowhere.
const TJsonValue* Follow(const TJsonValue& tree, const std::vector<TJobCondition::TStep>& steps)
{
    // Without steps the tree itself is returned.
    const TJsonValue* at = &tree;
    for (const TJobCondition::TStep& step : steps) {
        if (const std::string* name = std::get_if<std::string>(&step)) {
            // A name step into something that is not an object is no error: the path leads nowhere
            // and the condition is judged on that.
            if (at->Type != Kind::Object)
                return nullptr;
            const TJsonValue* next = nullptr;
            for (const auto& [key, member] : at->Members)
                if (key == *name) {
                    next = &member;
                    break;
                }
            at = next;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (at->Type != Kind::Array || index >= at->Items.size())
                return nullptr;
            at = &at->Items[index];
        }
        // A key that was not found must stop the walk here, before the next step reads through the
        // null pointer.
        if (!at)
            return nullptr;
    }
    return at;
}

bool Equal(const TJsonValue& a, const TJsonValue& b)
{
    // Nothing is converted, so the number 5 does not equal the string "5".
    if (a.Type != b.Type)
        return false;
    switch (a.Type) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return a.Flag == b.Flag;
    // Numbers are compared by their text, not by value, so 1 and 1.0 are equal only if their Text
    // is the same.
    case Kind::Number:
    case Kind::String:
        return a.Text == b.Text;
    case Kind::Array:
        // Items must agree in order and in number; the form with four iterators also compares the
        // lengths.
        return std::equal(a.Items.begin(), a.Items.end(), b.Items.begin(), b.Items.end(), Equal);
    case Kind::Object:
        // Keys in any order.
        if (a.Members.size() != b.Members.size())
            return false;
        for (const auto& member : a.Members) {
            const auto found = std::find_if(b.Members.begin(), b.Members.end(),
                                            [&](const auto& m) { return m.first == member.first; });
            if (found == b.Members.end() || !Equal(member.second, found->second))
                return false;
        }
        return true;
    }
    return false;
}

bool Holds(const TJobCondition& condition, const TJsonValue& job)
{
    const TJsonValue* value = Follow(job, condition.Steps);
    if (const auto* exists = std::get_if<TJobCondition::TExists>(&condition.Test)) {
        // Null and the empty string count as absent, just like a path that leads nowhere. 0, false
        // and an empty array count as present.
        const bool present = value && value->Type != Kind::Null && !(value->Type == Kind::String && value->Text.empty());
        return present == exists->Wanted;
    }
    // Comes after "exists", which is the only test that can hold for a missing value. A condition
    // of null needs a null that is really there.
    if (!value)
        return false;
    // The pattern may match any part of the text: "12" matches "3120", while "^12$" does not.
    // Values other than strings and numbers do not match.
    if (const auto* pattern = std::get_if<TJobCondition::TPattern>(&condition.Test))
        return (value->Type == Kind::String || value->Type == Kind::Number) &&
               re2::RE2::PartialMatch(value->Text, **pattern);
    return Equal(std::get<TJsonValue>(condition.Test), *value);
}

// A request that could not be read has no operation and no job, so only rules that ask for neither
// can match it.
bool Matches(const TRule& rule, const TRequestFacts& facts)
{
    if (rule.Operation && *rule.Operation != facts.Operation)
        return false;
    for (const THTTPHeader& header : rule.Headers) {
        const std::string* value = facts.Request.Header(header.Name);
        if (!value || *value != header.Value)
            return false;
    }
    if (rule.Body && facts.Request.Body.find(*rule.Body) == std::string::npos)
        return false;
    if (!rule.Job.empty()) {
        // Without a job, as for ServiceTest, a rule with job conditions fails as a whole, even if
        // its only condition is {"exists": false}.
        if (!facts.Job)
            return false;
        // Tested last because the first call writes the job as JSON and reads it back. The result
        // is kept in `facts` for the rules that follow.
        const TJsonValue& job = facts.JobTree();
        for (const TJobCondition& condition : rule.Job)
            if (!Holds(condition, job))
                return false;
    }
    return true;
}

// Uses up one turn of the rule and says whether there was one, so call it only for a rule that is
// going to answer.
bool Take(const TRule& rule)
{
    // Zero means no limit. A scenario cannot write it, since ReadRule takes "times" from 1 up.
    if (rule.Times == 0)
        return true;
    auto& used = rule.Used;
    std::uint64_t n = used.load();
    // A failed exchange loads the current count into n, so the limit is tested again before each
    // new try. With Times 2 and one use so far, two threads may both read 1; one sets 2 and wins,
    // the other then sees 2 and gets false.
    while (n < rule.Times)
        if (used.compare_exchange_weak(n, n + 1))
            return true;
    return false;
}

} // namespace

std::shared_ptr<TScenario> TScenario::Parse(std::string_view json, const std::string& name)
{
    // The outer try puts the scenario's name in front of every refusal. The inner one first turns
    // JSON syntax errors into EScenarioError so that they get the name as well.
    try {
        TJsonValue document;
        try {
            document = ReadJsonValue(json);
        } catch (const EJsonValueError& e) {
            throw EScenarioError(e.Message());
        }
        if (document.Type != Kind::Array)
            Expected("$", "an array of rules", document);
        auto scenario = std::make_shared<TScenario>();
        // The index goes into the path, so errors in the third rule start with "$[2]". The first
        // error ends the reading, and no partly read scenario is returned.
        for (std::size_t i = 0; i < document.Items.size(); ++i)
            scenario->FRules.push_back(ReadRule(document.Items[i], "$[" + std::to_string(i) + "]"));
        return scenario;
    } catch (const EScenarioError& e) {
        throw EScenarioError(name + ": " + e.Message());
    }
}

std::shared_ptr<TScenario> TScenario::Read(const std::filesystem::path& file)
{
    // The refusal below is thrown before Parse is called, so it does not get the name that Parse
    // adds.
    const soap::TLocalFileRead read = soap::TryReadLocalFile(file, soap::LocalFileLimit);
    if (std::string refusal = soap::LocalFileRefusal(read, file, soap::LocalFileLimit, "scenario file");
        !refusal.empty())
        throw EScenarioError(refusal);
    return Parse(read.Content, file.string());
}

std::optional<std::size_t> TScenario::Choose(const TRequestFacts& facts) const
{
    for (std::size_t i = 0; i < FRules.size(); ++i)
        if (Matches(*FRules[i], facts) && Take(*FRules[i]))
            return i;
    return std::nullopt;
}

std::chrono::milliseconds DelayBetween(std::chrono::milliseconds min, std::chrono::milliseconds max)
{
    // Covers the fixed delay and keeps the subtraction below from going negative.
    if (max <= min)
        return min;
    // The added 1 makes max itself possible: from 100 to 300 the span is 201, the remainder runs
    // from 0 to 200 and the delay from 100 to 300.
    const auto span = static_cast<std::uint64_t>((max - min).count()) + 1;
    return min + std::chrono::milliseconds(static_cast<long long>(soap::platform::RandomBits() % span));
}

} // namespace tools
