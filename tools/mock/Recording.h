// Recorded exchanges with the real service (`torvexa record`), and their
// replay (`torvexa mock --replay DIR`). Each exchange is three files in the
// recording folder, numbered in the order they were recorded:
//
//   0001.json      {"method", "path", "headers": [[name, value], ...],
//                   "operation", "status", "contentType", "ms", "times":
//                   {"nameLookup", "connect", "tls", "firstByte", "total"}
//                   (microseconds from the request's start)}
//   0001.request   the request body as received
//   0001.response  the answer's body as the service sent it
//
// Authorization, Proxy-Authorization and Cookie headers are never stored.
#pragma once

#include "soap/base/Exceptions.h"
#include "soap/http/HTTPCallFacts.h"
#include "tools/mock/HTTPServer.h"
#include "tools/mock/RequestFacts.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tools {

// A recording folder or file that cannot be written or read; the message
// names the file and why.
class ERecordingError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

struct TRecordedExchange {
    THTTPRequest Request;        // method, path, headers (without the secret ones), body
    std::string Operation;       // as read by the mock; empty when it could not read the request
    int Status = 0;              // the service's answer
    std::string ContentType;
    std::string Body;
    std::chrono::milliseconds Took{0}; // from the request sent to the whole answer received
    soap::TPhaseTimes Times;     // the transport's phase times (not read back)
    std::string Name;            // "0001": where it lies in the folder
};

// Whether a request header is one that is never stored: credentials and
// cookies (soap::IsCredentialHeader, soap::IsCookieHeader).
bool SecretHeader(std::string_view name);

class TRecorder {
public:
    // Records into `folder` (made when missing), numbering after the
    // exchanges already there. Throws ERecordingError when it cannot be made.
    explicit TRecorder(std::filesystem::path folder);
    // Writes `exchange` under the next number (its Name is set), dropping
    // the secret headers. Safe from several threads. Throws ERecordingError
    // when a file cannot be written.
    void Store(TRecordedExchange& exchange);

private:
    std::filesystem::path FFolder;
    std::mutex FLock;
    unsigned FNext = 1;
};

// Every exchange in `folder`, in the order of their numbers. Throws
// ERecordingError for a folder that cannot be read, and for a file that
// cannot be read or does not hold what it should (naming its $.path).
std::vector<TRecordedExchange> ReadRecordings(const std::filesystem::path& folder);

// The recorded answers by the job their requests decode to.
class TReplay {
public:
    // Reads `folder` once (ReadRecordings) and decodes every request; throws
    // ERecordingError as ReadRecordings does, and for a request the mock
    // cannot read (naming the file and why).
    static std::shared_ptr<const TReplay> Read(const std::filesystem::path& folder);

    // The answer recorded for a request that decodes to the same
    // operation and job as `facts` (compared in the job file's JSON form,
    // every field in order, not as bytes); the first one recorded when there
    // are several; null when none matches.
    const TRecordedExchange* Find(const TRequestFacts& facts) const;
    std::size_t Size() const { return FExchanges.size(); }

private:
    std::vector<TRecordedExchange> FExchanges;
    std::unordered_map<std::string, std::size_t> FByJob; // operation '\n' job JSON -> index
};

} // namespace tools
