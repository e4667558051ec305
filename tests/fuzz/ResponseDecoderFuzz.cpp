// libFuzzer target: any bytes, decoded as the answer to each ITorvexa
// operation. Every outcome must be a result or one of the SOAP layer's
// exceptions; anything else (another exception, a crash, a leak, a
// sanitizer report) is a finding.
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/Exceptions.h"
#include "soap/ResponseDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    }
    return 0;
}
