// The mock's request journal (`torvexa mock --journal FILE`): one JSON
// object per line for every request, appended as its answer goes out:
//
//   {"time": "2026-03-01T10:00:00.123Z", "client": "127.0.0.1:51234",
//    "method": "POST", "path": "/soap/ITorvexa", "soapAction": "..." | null,
//    "operation": "osImpExpInterface" | null, "job": {...} | "error": "...",
//    "rule": 0 | null, "status": 200 | null, "ms": 3}
//
// "job" is the request's parameter in the job file's JSON form (what
// `torvexa send` takes), null for ServiceTest; "error" says why the request
// could not be read (or was refused) instead; "rule" is the index of the
// scenario rule that answered; "status" is null when no status line was
// sent (reset, close, garbage).
#pragma once

#include "soap/base/Exceptions.h"
#include "soap/base/Platform.h"
#include "tools/mock/HTTPServer.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace tools {

// The journal cannot be opened or written; the message names the file.
class EJournalError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

class TJournal {
public:
    // Opens `file` for appending (made when missing); throws EJournalError.
    explicit TJournal(const std::filesystem::path& file);
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    // The part of a line that the service knows once it has read a request:
    // its operation (empty: none), its job's JSON text as WriteMessageJson
    // gives it (empty: "job" is null) or why it could not be read, and the
    // rule that answered.
    static std::string Facts(const std::string& operation, const std::string& jobJson, const std::string& error,
                             std::optional<std::size_t> rule);
    // Appends the line of one answered request; `facts` is what Facts gave
    // (empty for a request the service never read: the answer's log note is
    // its error when its status is 400 or more). Returns "" or, when the
    // line could not be written (a full disk), why, for the request's log
    // line; the next line is tried all the same.
    std::string Append(const THTTPRequest& request, const THTTPResponse& response, const std::string& facts,
                       std::chrono::milliseconds took);

private:
    std::mutex FLock;
    soap::platform::TFile FFile;
    std::string FName;
};

} // namespace tools
