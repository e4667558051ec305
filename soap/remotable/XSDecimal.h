// TXSDecimal: a decimal number held as the text of its value, kept exactly.
#pragma once

#include "soap/remotable/RemotableXS.h"

#include <string>

namespace soap {

class TXSDecimal : public TRemotableXS {
public:
    // An empty decimal: its text is "".
    TXSDecimal() = default;
    // Holds `text` unchanged as the value (no check is made).
    explicit TXSDecimal(std::string text);
    // Holds the text form of `value` (see SetNumber).
    explicit TXSDecimal(double value);

    // The value's text, exactly as held.
    const std::string& NativeToXS() const override;
    // Holds `text` unchanged as the value (no check is made).
    void XSToNative(std::string text) override;
    // Holds the shortest text that reads back as `value`: "." as separator
    // whatever the locale, no grouping, no exponent, "-" for negative values
    // (1234567.5 gives "1234567.5"). Throws std::invalid_argument for NaN
    // and infinities, which have no decimal form; the value is then unchanged.
    void SetNumber(double value);

    // The scalar type description "TXSDecimal"; Create gives an empty decimal.
    static const TTypeInfo& StaticType();
    // StaticType(), for any decimal.
    const TTypeInfo& Type() const override;

private:
    std::string FText;
};

} // namespace soap
