// The converter's options and the interface invoke options they follow.
#pragma once

#include <cstdint>

namespace soap {

// Converter options (a set of flags).
enum TSOAPConvertOption : std::uint32_t {
    soSendUntyped = 1u << 0,
    soSendMultiRefObj = 1u << 1,
    soSendMultiRefArray = 1u << 2,
    soDontSendEmptyNodes = 1u << 3,
    soTryAllSchema = 1u << 4,
    soDocument = 1u << 5,
    soLiteralParams = 1u << 6,
    soSOAP12 = 1u << 7,
    soRootRefNodesToBody = 1u << 8,
    soCacheMimeResponse = 1u << 9,
    soUTF8EncodeXML = 1u << 10,
};
using TSOAPConvertOptions = std::uint32_t;

// The fixed set a proxy's converter is created with.
inline constexpr TSOAPConvertOptions DefaultConvertOptions =
    soSendMultiRefObj | soTryAllSchema | soRootRefNodesToBody | soCacheMimeResponse | soUTF8EncodeXML;

// Interface invoke options (a set of flags), empty when an interface is first registered.
enum TIntfInvokeOption : std::uint32_t {
    ioDocument = 1u << 0,
    ioLiteral = 1u << 1,
    ioHasDefaultSOAPAction = 1u << 2,
    ioHasNamespace = 1u << 3,
    ioSOAP12 = 1u << 4,
};
using TIntfInvokeOptions = std::uint32_t;

// The converter options after a cast to an interface with `invoke`:
// soDocument, soLiteralParams and soSOAP12 set exactly when ioDocument,
// ioLiteral and ioSOAP12 are present; the other options kept.
TSOAPConvertOptions ApplyInvokeOptions(TSOAPConvertOptions converter, TIntfInvokeOptions invoke);

} // namespace soap
