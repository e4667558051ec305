// TResponseDecoder: the converter's decoder; the bytes of a SOAP response
// become the result of the called operation, or the exception that ends the
// call. Built on ReadMessage (MessageReader.h), which reads the answer
// straight from the parser's events.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/Invokable.h"

#include <string_view>

namespace soap {

class TResponseDecoder {
public:
    // Reads the response `bytes` to the operation at `methodIndex` of `intf`
    // into `result`, which holds the initial value of the result type on
    // entry. Checks the envelope; a Body without element children leaves
    // `result` unchanged; a Fault as first element of the Body raises
    // ERemotableException (see RaiseFault). Otherwise the return element
    // (the only element child of the response element whatever its name,
    // else the first whose local name IsReturnName accepts) is read into
    // `result` by the result type: a text, or a new object owned by the slot
    // (nullptr for an absent value). With no return element a text result
    // raises ESOAPDomConvertError "SOAP Response Packet: element matching
    // function return not found, received "%s"" with the XML text of the
    // response element, while an object result stays unchanged. Raises the
    // errors of ReadMessage; on any failure `result` is left as it was and
    // all objects made so far are destroyed. Throws std::out_of_range for a
    // `methodIndex` outside the interface's method table and
    // std::invalid_argument for an array result type.
    void Decode(std::string_view bytes, const TIntfMetaData& intf, int methodIndex, TResultValue& result,
                TSOAPConvertOptions options = DefaultConvertOptions);
};

// Whether an element named `localName` among several children of the
// response element is the return element: "Result" or "Return" in any
// letter case.
bool IsReturnName(std::string_view localName) noexcept;

} // namespace soap
