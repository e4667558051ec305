#include "soap/remotable/XSDecimal.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace soap {

TXSDecimal::TXSDecimal(std::string text) : FText(std::move(text)) {}

TXSDecimal::TXSDecimal(double value) { SetNumber(value); }

const std::string& TXSDecimal::NativeToXS() const { return FText; }

void TXSDecimal::XSToNative(std::string text) { FText = std::move(text); }

void TXSDecimal::SetNumber(double value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("TXSDecimal: not a finite number");
    // Shortest fixed notation needs at most 309 integer digits (the largest
    // double) or "-0." and 324 fraction digits (the smallest).
    char buffer[512];
    if (value == 0)
        value = 0.0; // -0.0 is not negative: written as "0"
    // to_chars is locale-independent and, without a precision, gives the
    // shortest digits that read back as the same double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{})
        throw std::invalid_argument("TXSDecimal: number cannot be written");
    FText.assign(buffer, end);
}

const TTypeInfo& TXSDecimal::StaticType()
{
    static const TTypeInfo info{"TXSDecimal", TTypeKind::Scalar,
                                [] { return std::unique_ptr<TRemotable>(std::make_unique<TXSDecimal>()); }};
    return info;
}

const TTypeInfo& TXSDecimal::Type() const { return StaticType(); }

} // namespace soap
