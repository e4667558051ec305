/*
 * Carries an interface's style flags into converter options, clearing those it lacks: with
 * ioDocument alone, soDocument is set and soLiteralParams and soSOAP12 are cleared.
 */
#include "soap/remotable/ConverterOptions.h"

namespace soap {

TSOAPConvertOptions ApplyInvokeOptions(TSOAPConvertOptions converter, TIntfInvokeOptions invoke)
{
    const auto follow = [&](TSOAPConvertOptions option, bool on) {
        converter = on ? (converter | option) : (converter & ~option);
    };
    follow(soDocument, invoke & ioDocument);
    follow(soLiteralParams, invoke & ioLiteral);
    follow(soSOAP12, invoke & ioSOAP12);
    return converter;
}

} // namespace soap
