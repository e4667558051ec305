// TSOAPConverter: a proxy's converter: its options, the request encoder and
// the response decoder.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/Invokable.h"
#include "soap/message/RequestEncoder.h"
#include "soap/message/ResponseDecoder.h"

#include <span>
#include <string>
#include <string_view>

namespace soap {

class TSOAPConverter {
public:
    TSOAPConvertOptions Options = DefaultConvertOptions;

    // Writes the request document of a call of method `methodIndex` into
    // `request` (its capacity reused); an empty `operationNamespace` takes
    // the interface's registered namespace.
    void MakeRequest(const TIntfMetaData& intf, int methodIndex, std::span<const TArgValue> args,
                     const std::string& operationNamespace, std::string& request)
    {
        FEncoder.Encode(TEncodeCall{&intf, methodIndex, args, operationNamespace, Options}, request);
    }
    // Reads the response document into `result`, or raises what it carries.
    void ProcessResponse(std::string_view response, const TIntfMetaData& intf, int methodIndex, TResultValue& result)
    {
        FDecoder.Decode(response, intf, methodIndex, result, Options);
    }

private:
    TRequestEncoder FEncoder;
    TResponseDecoder FDecoder;
};

} // namespace soap
