// What the mock knows of a SOAP request once it has read it: the operation
// and the job, and the job in the job file's JSON form, which scenarios,
// the journal and the replay look at.
#pragma once

#include "soap/remotable/Remotable.h"
#include "tools/cli/JsonValue.h"
#include "tools/mock/HTTPServer.h"

#include <memory>
#include <optional>
#include <string>

namespace tools {

class TRequestFacts {
public:
    explicit TRequestFacts(const THTTPRequest& request) : Request(request) {}

    const THTTPRequest& Request;
    std::string Operation;                  // "ServiceTest"; empty when the request could not be read
    std::unique_ptr<soap::TRemotable> Job;  // the operation's parameter; null for ServiceTest and unread requests
    std::string Error;                      // why the request could not be read; empty when it was

    // The job's JSON text as a job file holds it (WriteMessageJson), made
    // on first use; "null" without a job.
    const std::string& JobJson() const;
    // That text read back into a tree, made on first use.
    const TJsonValue& JobTree() const;

private:
    mutable std::optional<std::string> FJobJson;
    mutable std::optional<TJsonValue> FJobTree;
};

// Reads the SOAP request of `facts` with the binding: sets Operation and
// Job, or, for a request it cannot read (not a SOAP envelope, an unknown
// operation, a SOAPAction naming another one, a missing or nil parameter, a
// header entry that must be understood, ...), Error; returns the fault code
// for that error ("SOAP-ENV:Client", "SOAP-ENV:MustUnderstand"), "" when the
// request was read. Registers the binding when that has not happened yet.
std::string ReadSOAPRequest(TRequestFacts& facts);

} // namespace tools
