/*
 * Picks the alternative a result slot starts with from the kind of the result type.
 */
#include "soap/remotable/InvokeValue.h"

namespace soap {

TResultValue InitialResult(const TTypeInfo* type)
{
    if (!type)
        return std::monostate{};
    switch (type->Kind) {
    case TTypeKind::String:
        return std::string{};
    case TTypeKind::Integer:
        return Integer{0};
    case TTypeKind::Boolean:
        return Boolean{false};
    // A null object pointer, not monostate, so the slot already has its object alternative.
    case TTypeKind::Scalar:
    case TTypeKind::Class:
    case TTypeKind::Array:
        return std::unique_ptr<TRemotable>{};
    }
    return std::monostate{};
}

} // namespace soap
