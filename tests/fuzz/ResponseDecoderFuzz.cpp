// libFuzzer target: any bytes, decoded as the answer to each ITorvexa
// operation, and read as a job the way the mock reads a request. Every
// outcome must be a result or one of the SOAP layer's exceptions; anything
// else (another exception, a crash, a leak, a sanitizer report, memory past
// the run's limit) is a finding. So is a result read straight from the
// parser's events that differs from the one read from the tree.
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/message/ResponseDecoder.h"
#include "soap/xml/SOAPDocument.h"
#include "soap/message/SOAPEnvelope.h"
#include "soap/message/StreamingDecoder.h"
#include "soap/message/ValueReader.h"
#include "tests/support/ValueDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Describe(const soap::TResultValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return '"' + *text + '"';
    if (const auto* n = std::get_if<soap::Integer>(&value))
        return std::to_string(*n);
    if (const auto* b = std::get_if<soap::Boolean>(&value))
        return *b ? "true" : "false";
    if (const auto* object = std::get_if<std::unique_ptr<soap::TRemotable>>(&value))
        return DumpValue(object->get());
    return "(none)";
}

// What the streaming reader read must be what the tree gives, and the
// tree must read it without error.
void CheckAgainstTheTree(std::string_view bytes, const soap::TTypeInfo& type, const soap::TResultValue& streamed)
{
    std::string fromTree;
    try {
        const soap::TSOAPDocument document(bytes);
        const soap::TSOAPNode* returned = soap::FindReturnElement(*soap::ReadEnvelope(document).BodyElement);
        soap::TValueReader reader(document);
        fromTree = Describe(reader.ReadValue(*returned, type));
    } catch (const soap::Exception& e) {
        fromTree = "error: " + e.Message();
    }
    const std::string fromEvents = Describe(streamed);
    if (fromTree != fromEvents) {
        std::fprintf(stderr, "streamed: %s\ntree:     %s\n", fromEvents.c_str(), fromTree.c_str());
        std::abort();
    }
}

// The job that the mock would read from `bytes`: the first element inside
// the Body's operation element, as an ImpExpInterface, a reference to a
// missing id refused. The job's classes nest deeper than the answer's.
void ReadAsJob(std::string_view bytes)
{
    try {
        const soap::TSOAPDocument document(bytes);
        const soap::TSOAPNode* operation = soap::ReadEnvelope(document).BodyElement;
        const soap::TSOAPNode* parameter = operation ? operation->FirstElementChild() : nullptr;
        if (!parameter)
            return;
        soap::TValueReader reader(document, soap::DefaultConvertOptions, soap::TMissingTarget::Refuse);
        reader.ReadObject(*parameter, ITorvexa1::ImpExpInterface::StaticType());
    } catch (const soap::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        ITorvexa1::InitITorvexa1();
        return true;
    }();
    (void)registered;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const soap::TIntfMetaData& intf = ITorvexa1::ITorvexa::MetaData();
    for (const soap::TIntfMethEntry& method : intf.Methods) {
        soap::TResultValue result = soap::InitialResult(method.ResultType);
        try {
            soap::TResponseDecoder().Decode(bytes, intf, method.Pos, result);
        } catch (const soap::Exception&) {
        }
        if (!method.ResultType)
            continue;
        soap::TResultValue streamed = soap::InitialResult(method.ResultType);
        if (soap::TStreamingDecoder::Decode(bytes, *method.ResultType, streamed))
            CheckAgainstTheTree(bytes, *method.ResultType, streamed);
    }
    ReadAsJob(bytes);
    return 0;
}
