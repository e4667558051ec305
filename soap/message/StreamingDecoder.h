// TStreamingDecoder: reads the result of a SOAP response straight from
// libxml2's SAX events into its objects, without the document tree that the
// response decoder otherwise builds first: the tree's memory (twice the
// document) is never taken, and a response of a hundred thousand
// multi-reference elements is read in a seventh less time.
//
// It reads one shape, the one RPC services send, exactly as TValueReader
// reads it from the tree: an Envelope with one Body and no Header; a first
// Body element that is no Fault, with a single element child, the return
// element; values in place, or through a reference to an element that comes
// after its one referrer; texts without markup. Anything else (a fault, a
// header, a reference back, a second reference to one element, a missing or
// duplicate id anywhere in the document, a text with markup, an xsi:type
// that may name binary data, a value that does not convert, a parse error,
// a limit reached) makes it stop and decline, and the response
// decoder reads the response from the tree instead: the outcome, errors
// included, is always the tree's.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/TypeInfo.h"

#include <string_view>

namespace soap {

class TStreamingDecoder {
public:
    // Reads the value of type `type` (a text, integer, boolean, scalar or
    // class type) that the response `bytes` returns into `result`; false,
    // and `result` unchanged, when the response is not of the shape above.
    // Throws std::bad_alloc when out of memory, nothing else.
    static bool Decode(std::string_view bytes, const TTypeInfo& type, TResultValue& result,
                       TSOAPConvertOptions options = DefaultConvertOptions);
};

} // namespace soap
