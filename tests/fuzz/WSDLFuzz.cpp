// libFuzzer target: any bytes as the WSDL document of WSDL mode and of
// `torvexa wsdl-check`: the reader's look-ups for every ITorvexa operation,
// then the contract check against the binding. Every outcome must be an
// answer or one of the SOAP layer's exceptions; anything else (another
// exception, a crash, a leak, a sanitizer report, memory past the run's
// limit) is a finding.
#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/wsdl/WSDLContract.h"
#include "soap/wsdl/WSDLReader.h"
#include "soap/xml/SOAPDocument.h"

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
    try {
        const soap::TSOAPDocument document(bytes);
        const soap::TWSDLReader reader(document);
        reader.SoapAddress(ITorvexa1::defSvc, ITorvexa1::defPrt);
        for (const soap::TIntfMethEntry& method : intf.Methods) {
            reader.SoapAction(ITorvexa1::defSvc, ITorvexa1::defPrt, method.Name);
            reader.BodyNamespace(ITorvexa1::defSvc, ITorvexa1::defPrt, method.Name);
        }
        soap::CompareWSDLContract(document, {&intf, ITorvexa1::defSvc, ITorvexa1::defPrt, "/soap/ITorvexa", {}});
    } catch (const soap::Exception&) {
    }
    return 0;
}
