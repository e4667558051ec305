/*
 * Ties each method's position to its index, which lets a lookup by position be a plain index
 * access.
 */
#include "soap/remotable/Invokable.h"

#include <stdexcept>

namespace soap {

TIntfMetaData CheckedMetaData(TIntfMetaData intf)
{
    for (std::size_t i = 0; i < intf.Methods.size(); ++i)
        if (intf.Methods[i].Pos != static_cast<int>(i))
            throw std::logic_error(intf.Name + "." + intf.Methods[i].Name + " has position " +
                                   std::to_string(intf.Methods[i].Pos) + " at index " + std::to_string(i));
    return intf;
}

const TIntfMethEntry* MethodAt(const TIntfMetaData& intf, int pos) noexcept
{
    // With three methods, positions 0 to 2 pass, while -1 and 3 give nullptr.
    if (pos < 0 || static_cast<std::size_t>(pos) >= intf.Methods.size())
        return nullptr;
    return &intf.Methods[static_cast<std::size_t>(pos)];
}

} // namespace soap
