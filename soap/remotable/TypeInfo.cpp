/*
 * Gives each simple type one function-local static description, so a caller can tell types apart
 * by comparing addresses.
 */
#include "soap/remotable/TypeInfo.h"

namespace soap {

const TTypeInfo& StringType()
{
    static const TTypeInfo info{"string", TTypeKind::String};
    return info;
}

const TTypeInfo& IntegerType()
{
    static const TTypeInfo info{"Integer", TTypeKind::Integer};
    return info;
}

const TTypeInfo& BooleanType()
{
    static const TTypeInfo info{"Boolean", TTypeKind::Boolean};
    return info;
}

} // namespace soap
