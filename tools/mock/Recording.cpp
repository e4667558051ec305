#include "tools/mock/Recording.h"

#include "soap/base/LocalFile.h"
#include "soap/base/Platform.h"
#include "soap/http/TraceRedaction.h"
#include "tools/cli/JsonValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace tools {

namespace {

using Kind = TJsonValue::Kind;

// Pads to four digits and grows beyond them: 7 gives "0007", 12345 gives "12345". The largest
// 32-bit number has ten digits, which fits the buffer.
std::string Numbered(unsigned n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04u", n);
    return name;
}

// The number of "0001.json"; 0 for other names.
unsigned NumberOf(const std::filesystem::path& file)
{
    if (file.extension() != ".json")
        return 0;
    const std::string stem = file.stem().string();
    unsigned n = 0;
    // The whole stem has to be digits: "0001" gives 1, while "0001x" stops early and "notes"
    // fails, both giving 0. A number too large for unsigned also gives 0.
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
    return error == std::errc() && end == stem.data() + stem.size() ? n : 0;
}

// The files of one exchange, each made new (never over a file already
// there) and all taken away again when one cannot be written whole (a full
// disk): a folder holds whole exchanges only.
class TExchangeFiles {
public:
    explicit TExchangeFiles(std::filesystem::path stem) : FStem(std::move(stem)) {}
    ~TExchangeFiles()
    {
        if (FKept)
            return;
        std::error_code ignored;
        for (const std::filesystem::path& file : FMade)
            std::filesystem::remove(file, ignored);
    }
    TExchangeFiles(const TExchangeFiles&) = delete;
    TExchangeFiles& operator=(const TExchangeFiles&) = delete;

    // Writes `bytes` as the new file of the stem and `extension`; false,
    // with nothing made, when a file of that name is there already.
    bool Write(const char* extension, std::string_view bytes)
    {
        std::filesystem::path file = FStem;
        file += extension;
        soap::platform::TFile out = soap::platform::CreateNewFile(file);
        if (!out.IsOpen() && out.Error() == EEXIST)
            return false;
        if (out.IsOpen())
            FMade.push_back(file);
        if (!out.IsOpen() || !out.WriteAll(bytes.data(), bytes.size()) || !out.Close())
            throw ERecordingError("cannot write " + file.string() + ": " + std::strerror(out.Error()));
        return true;
    }
    // The files stay.
    void Keep() { FKept = true; }

private:
    std::filesystem::path FStem;
    std::vector<std::filesystem::path> FMade;
    bool FKept = false;
};

std::string ReadWhole(const std::filesystem::path& file)
{
    soap::TLocalFileRead read = soap::TryReadLocalFile(file);
    if (std::string refusal = soap::LocalFileRefusal(read, file, soap::LocalFileLimit, "recording file");
        !refusal.empty())
        throw ERecordingError(refusal);
    return std::move(read.Content);
}

// Returns a reference into `object`, which must outlive its use. A missing key and a value of the
// wrong kind both throw, with the file and the JSON path in the message.
const TJsonValue& Member(const TJsonValue& object, const std::string& key, Kind kind, const std::string& file)
{
    for (const auto& [name, value] : object.Members)
        if (name == key) {
            if (value.Type != kind)
                throw ERecordingError(file + ": " + JsonMemberPath("$", key) + ": found " + DescribeJsonValue(value));
            return value;
        }
    throw ERecordingError(file + ": " + JsonMemberPath("$", key) + " is missing");
}

// The whole number from `min` to `max` that member `key` holds.
long long Whole(const TJsonValue& object, const std::string& key, long long min, long long max, const std::string& file)
{
    const TJsonValue& value = Member(object, key, Kind::Number, file);
    const std::optional<long long> n = JsonWholeNumber(value, min, max);
    if (!n)
        throw ERecordingError(file + ": " + JsonMemberPath("$", key) + ": expected a whole number from " +
                              std::to_string(min) + " to " + std::to_string(max) + ", found " +
                              DescribeJsonValue(value));
    return *n;
}

// Member `key`, a text that may stand as the value of a header field: no
// control character but tab, so that it cannot end the field or the head.
const std::string& FieldValue(const TJsonValue& object, const std::string& key, const std::string& file)
{
    const TJsonValue& value = Member(object, key, Kind::String, file);
    if (std::any_of(value.Text.begin(), value.Text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && u != '\t') || u == 0x7F;
        }))
        throw ERecordingError(file + ": " + JsonMemberPath("$", key) +
                              ": expected a header value without control characters, found " +
                              DescribeJsonValue(value));
    return value.Text;
}

} // namespace

bool SecretHeader(std::string_view name)
{
    return soap::IsCredentialHeader(name) || soap::IsCookieHeader(name);
}

TRecorder::TRecorder(std::filesystem::path folder) : FFolder(std::move(folder))
{
    std::error_code ec;
    std::filesystem::create_directories(FFolder, ec);
    if (ec)
        throw ERecordingError("cannot make the recording folder " + FFolder.string() + ": " + ec.message());
    // Goes on after the highest number and leaves gaps alone: with 0001 and 0005 present the next
    // is 0006. Other names count as 0 and so cannot raise FNext above 1.
    for (const auto& entry : std::filesystem::directory_iterator(FFolder, ec))
        FNext = std::max(FNext, NumberOf(entry.path()) + 1);
    if (ec)
        throw ERecordingError("cannot read the recording folder " + FFolder.string() + ": " + ec.message());
}

void TRecorder::Store(TRecordedExchange& exchange)
{
    nlohmann::ordered_json meta;
    meta["method"] = exchange.Request.Method;
    meta["path"] = exchange.Request.Path;
    meta["headers"] = nlohmann::ordered_json::array();
    for (const THTTPHeader& header : exchange.Request.Headers)
        if (!SecretHeader(header.Name))
            meta["headers"].push_back({header.Name, header.Value});
    meta["operation"] = exchange.Operation;
    meta["status"] = exchange.Status;
    meta["contentType"] = exchange.ContentType;
    meta["ms"] = exchange.Took.count();
    meta["times"] = {{"nameLookup", exchange.Times.NameLookup}, {"connect", exchange.Times.Connect},
                     {"tls", exchange.Times.TLS}, {"firstByte", exchange.Times.FirstByte},
                     {"total", exchange.Times.Total}};
    std::lock_guard lock(FLock);
    // A number of its own, taken with the request's file: a number already
    // used (another record on the same folder) is passed over, never
    // written over.
    for (;;) {
        if (FNext == 0 || FNext == std::numeric_limits<unsigned>::max())
            throw ERecordingError("no recording number left in " + FFolder.string());
        exchange.Name = Numbered(FNext++);
        TExchangeFiles files(FFolder / exchange.Name);
        if (!files.Write(".request", exchange.Request.Body))
            continue;
        if (!files.Write(".response", exchange.Body))
            continue;
        // The description last: a reader takes an exchange once it is there.
        if (!files.Write(".json", JsonText(meta) + "\n"))
            continue;
        files.Keep();
        return;
    }
}

std::vector<TRecordedExchange> ReadRecordings(const std::filesystem::path& folder)
{
    std::vector<std::pair<unsigned, std::filesystem::path>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (const unsigned n = NumberOf(entry.path()))
            found.emplace_back(n, entry.path());
    if (ec)
        throw ERecordingError("cannot read the recording folder " + folder.string() + ": " + ec.message());
    std::sort(found.begin(), found.end());
    std::vector<TRecordedExchange> exchanges;
    for (const auto& [n, file] : found) {
        const std::string name = file.string();
        TJsonValue meta;
        try {
            meta = ReadJsonValue(ReadWhole(file));
        } catch (const EJsonValueError& e) {
            throw ERecordingError(name + ": " + e.Message());
        }
        if (meta.Type != Kind::Object)
            throw ERecordingError(name + ": $: found " + DescribeJsonValue(meta));
        TRecordedExchange exchange;
        exchange.Name = Numbered(n);
        exchange.Request.Method = Member(meta, "method", Kind::String, name).Text;
        exchange.Request.Path = Member(meta, "path", Kind::String, name).Text;
        exchange.Request.Target = exchange.Request.OriginForm = exchange.Request.Path;
        for (const TJsonValue& header : Member(meta, "headers", Kind::Array, name).Items) {
            if (header.Type != Kind::Array || header.Items.size() != 2 || header.Items[0].Type != Kind::String ||
                header.Items[1].Type != Kind::String)
                throw ERecordingError(name + ": $.headers: expected [name, value] pairs of strings");
            exchange.Request.Headers.push_back({header.Items[0].Text, header.Items[1].Text});
        }
        exchange.Operation = Member(meta, "operation", Kind::String, name).Text;
        // As the mock's other answers: a final status, and a Content-Type
        // that is one field.
        exchange.Status = static_cast<int>(Whole(meta, "status", 200, 599, name));
        exchange.ContentType = FieldValue(meta, "contentType", name);
        exchange.Took = std::chrono::milliseconds(Whole(meta, "ms", 0, std::numeric_limits<int>::max(), name));
        exchange.Request.Body = ReadWhole(folder / (exchange.Name + ".request"));
        exchange.Body = ReadWhole(folder / (exchange.Name + ".response"));
        exchanges.push_back(std::move(exchange));
    }
    return exchanges;
}

std::shared_ptr<const TReplay> TReplay::Read(const std::filesystem::path& folder)
{
    // Filled through a non-const pointer and returned as const; from then on callers can only read
    // it.
    auto replay = std::make_shared<TReplay>();
    replay->FExchanges = ReadRecordings(folder);
    for (std::size_t i = 0; i < replay->FExchanges.size(); ++i) {
        const TRecordedExchange& exchange = replay->FExchanges[i];
        TRequestFacts facts(exchange.Request);
        ReadSOAPRequest(facts);
        // One unreadable request refuses the whole folder at load time, instead of leaving an
        // answer that could not be found.
        if (!facts.Error.empty())
            throw ERecordingError((folder / (exchange.Name + ".request")).string() +
                                  ": the mock cannot read the request: " + facts.Error);
        // emplace leaves an existing key alone, so the lowest number wins among equal requests. An
        // index is stored, which points into FExchanges. ServiceTest has no job, so its key is
        // "ServiceTest", a newline and "null".
        replay->FByJob.emplace(facts.Operation + '\n' + facts.JobJson(), i);
    }
    return replay;
}

// The pointer stays valid while the TReplay lives. A request that could not be read has an empty
// operation, a key that Read does not store.
const TRecordedExchange* TReplay::Find(const TRequestFacts& facts) const
{
    const auto found = FByJob.find(facts.Operation + '\n' + facts.JobJson());
    return found == FByJob.end() ? nullptr : &FExchanges[found->second];
}

} // namespace tools
