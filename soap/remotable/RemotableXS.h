// TRemotableXS: base of the scalar objects (TXSDecimal, TXSDateTime), which
// are written as the text of their value rather than as a structure.
#pragma once

#include "soap/remotable/Remotable.h"

#include <string>

namespace soap {

class TRemotableXS : public TRemotable {
public:
    // The value's text form, exactly as held.
    virtual const std::string& NativeToXS() const = 0;
    // Holds `text` as the value, unchanged.
    virtual void XSToNative(std::string text) = 0;
};

} // namespace soap
