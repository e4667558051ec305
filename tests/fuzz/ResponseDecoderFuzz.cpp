// libFuzzer target: any bytes, decoded as the answer to each ITorvexa
// operation, and read as a job the way the mock reads a request. Every
// outcome must be a result or one of the SOAP layer's exceptions; anything
// else (another exception, a crash, a leak, a sanitizer report, memory past
// the run's limit) is a finding. So is an outcome, result or error, that
// differs from the one the tree reader gives (tests/support/TreeReader.h):
// the reader that was replaced is kept as the oracle.
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/message/MessageReader.h"
#include "soap/message/ResponseDecoder.h"
#include "soap/xml/SOAPDocument.h"
#include "tests/support/TreeReader.h"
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

// An exception as the comparison shows it: its class and message, and a
// fault's code, actor and detail.
std::string Describe(const soap::Exception& e)
{
    std::string out = "error: ";
    if (const auto* fault = dynamic_cast<const soap::ERemotableException*>(&e))
        out += "fault [" + fault->FaultCode + "|" + fault->FaultActor + "|" + fault->FaultDetail + "] ";
    else if (dynamic_cast<const soap::ESOAPDomConvertError*>(&e))
        out += "convert ";
    else if (dynamic_cast<const soap::EDOMParseError*>(&e))
        out += "parse ";
    else if (dynamic_cast<const soap::EXMLDocError*>(&e))
        out += "xmldoc ";
    else if (dynamic_cast<const soap::EListError*>(&e))
        out += "list ";
    return out + e.Message();
}

void Compare(const char* what, const std::string& product, const std::string& tree)
{
    if (product != tree) {
        std::fprintf(stderr, "%s\nproduct: %s\ntree:    %s\n", what, product.c_str(), tree.c_str());
        std::abort();
    }
}

// The answer to `method` as the product and as the tree reader read it.
void DecodeBoth(std::string_view bytes, const soap::TIntfMetaData& intf, const soap::TIntfMethEntry& method)
{
    std::string outcome[2];
    for (int reader = 0; reader < 2; ++reader) {
        soap::TResultValue result = soap::InitialResult(method.ResultType);
        try {
            if (reader == 0)
                soap::TResponseDecoder().Decode(bytes, intf, method.Pos, result);
            else
                tree_oracle::Decode(bytes, intf, method.Pos, result);
            outcome[reader] = Describe(result);
        } catch (const soap::Exception& e) {
            outcome[reader] = Describe(e);
        }
    }
    Compare(method.Name.c_str(), outcome[0], outcome[1]);
}

// The job that the mock would read from `bytes`: the parameter of the Body's
// operation element (named ImpExpInterface, else the only child), as an
// ImpExpInterface, a reference to a missing id refused. The job's classes
// nest deeper than the answer's.
void ReadAsJobBoth(std::string_view bytes)
{
    const soap::TTypeInfo& type = ITorvexa1::ImpExpInterface::StaticType();
    std::string outcome[2];
    try {
        const auto choose = [&](std::string_view, std::string_view) {
            soap::TPartChoice choice;
            choice.Type = &type;
            choice.IsPartName = [](std::string_view name) { return name == "ImpExpInterface"; };
            return choice;
        };
        soap::TMessageRead read =
            soap::ReadMessage(bytes, choose, soap::DefaultConvertOptions, soap::TMissingTarget::Refuse);
        outcome[0] = !read.HasBodyElement ? "no operation" : !read.PartFound ? "no part" : Describe(read.Value);
    } catch (const soap::Exception& e) {
        outcome[0] = Describe(e);
    }
    try {
        const soap::TSOAPDocument document(bytes);
        const soap::TSOAPNode* operation = tree_oracle::ReadEnvelope(document).BodyElement;
        const soap::TSOAPNode* parameter = nullptr;
        if (operation) {
            const soap::TSOAPNode* only = operation->FirstElementChild();
            for (const soap::TSOAPNode* child = only; child && !parameter; child = child->NextElementSibling())
                if (child->LocalName() == "ImpExpInterface")
                    parameter = child;
            if (!parameter && only && !only->NextElementSibling())
                parameter = only;
        }
        if (!operation) {
            outcome[1] = "no operation";
        } else if (!parameter) {
            outcome[1] = "no part";
        } else {
            tree_oracle::TValueReader reader(document, soap::DefaultConvertOptions, soap::TMissingTarget::Refuse);
            outcome[1] = Describe(soap::TResultValue(reader.ReadObject(*parameter, type)));
        }
    } catch (const soap::Exception& e) {
        outcome[1] = Describe(e);
    }
    Compare("job", outcome[0], outcome[1]);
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
    for (const soap::TIntfMethEntry& method : intf.Methods)
        DecodeBoth(bytes, intf, method);
    ReadAsJobBoth(bytes);
    return 0;
}
