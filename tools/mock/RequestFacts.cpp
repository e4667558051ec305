#include "tools/mock/RequestFacts.h"

#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/message/MessageReader.h"
#include "soap/message/MessageTexts.h"
#include "soap/message/SOAPFaultWriter.h"
#include "soap/remotable/InvRegistry.h"
#include "tools/cli/MessageJson.h"

namespace tools {

namespace {

// A request that gets a Client fault; the message says why.
class EBadRequest : public soap::Exception {
public:
    using soap::Exception::Exception;
};

const soap::TIntfMethEntry* FindOperation(std::string_view name)
{
    const soap::TIntfMetaData& intf = ITorvexa1::ITorvexa::MetaData();
    for (const soap::TIntfMethEntry& method : intf.Methods)
        if (soap::InvRegistry().GetMethExternalName(intf, method.Name) == name)
            return &method;
    return nullptr;
}

// The SOAPAction header may be missing or "" (intent not given); a value
// that names another operation is refused.
void CheckSOAPAction(const THTTPRequest& request, std::string_view operation)
{
    const std::string* header = request.Header("SOAPAction");
    if (!header)
        throw EBadRequest("the request has no SOAPAction header");
    std::string_view action = *header;
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    const std::string expected = soap::InvRegistry().GetActionURIOfInfo(ITorvexa1::ITorvexa::MetaData(), operation);
    if (!action.empty() && action != expected)
        throw EBadRequest("SOAPAction \"" + std::string(action) + "\" does not name the operation " +
                          std::string(operation) + " (expected \"" + expected + "\")");
}

} // namespace

std::string ReadSOAPRequest(TRequestFacts& facts)
{
    ITorvexa1::InitITorvexa1();
    std::string faultCode;
    const THTTPRequest& request = facts.Request;
    try {
        // The operation is known once the envelope is judged: its element
        // names it, and its parameter is the child of the parameter's name,
        // else the only child.
        const soap::TIntfMethEntry* method = nullptr;
        std::string name;
        const auto choose = [&](std::string_view localName, std::string_view ns) {
            method = ns == ITorvexa1::IntfNamespace ? FindOperation(localName) : nullptr;
            if (!method)
                throw EBadRequest("unknown operation {" + std::string(ns) + "}" + std::string(localName));
            name = std::string(localName);
            CheckSOAPAction(request, name);
            soap::TPartChoice choice;
            if (method->Name == "ServiceTest")
                return choice;
            const soap::TIntfParamEntry& param = method->Params.at(0);
            choice.Type = param.Type;
            choice.IsPartName = [&param](std::string_view child) { return child == param.Name; };
            return choice;
        };
        // Unlike the client, the mock takes a reference to a missing id as the
        // error in the request that it is, instead of reading an empty job.
        soap::TMessageRead read =
            soap::ReadMessage(request.Body, choose, soap::DefaultConvertOptions, soap::TMissingTarget::Refuse);
        if (!read.HasBodyElement)
            throw EBadRequest("the SOAP Body holds no operation element");
        if (method->Name != "ServiceTest") {
            const soap::TIntfParamEntry& param = method->Params.at(0);
            if (!read.PartFound)
                throw EBadRequest(name + " needs its " + param.Name + " parameter");
            auto* job = std::get_if<std::unique_ptr<soap::TRemotable>>(&read.Value);
            if (!job || !*job)
                throw EBadRequest("the " + param.Name + " parameter of " + name + " is nil");
            // As a job file must hold them, so that what the journal
            // writes is a job `send` takes back.
            if (const std::string malformed = MalformedJobValue(**job); !malformed.empty())
                throw EBadRequest("malformed value at " + malformed);
            facts.Job = std::move(*job);
        }
        facts.Operation = std::move(name);
    } catch (const soap::ERemotableException& e) {
        // The reader's only fault: a header entry that must be understood
        // (SOAP 1.1 section 4.4.1); the mock understands none.
        const bool mustUnderstand = e.FaultCode == soap::texts::MustUnderstandFaultCode;
        faultCode = mustUnderstand ? soap::MustUnderstandFaultCode : soap::ClientFaultCode;
        facts.Error = e.Message();
    } catch (const soap::Exception& e) {
        faultCode = soap::ClientFaultCode;
        facts.Error = e.Message();
    }
    if (!facts.Error.empty()) {
        facts.Operation.clear();
        facts.Job.reset();
    }
    return faultCode;
}


const std::string& TRequestFacts::JobJson() const
{
    if (!FJobJson)
        FJobJson = WriteMessageJson(Job.get());
    return *FJobJson;
}

const TJsonValue& TRequestFacts::JobTree() const
{
    if (!FJobTree)
        FJobTree = ReadJsonValue(JobJson());
    return *FJobTree;
}

} // namespace tools
