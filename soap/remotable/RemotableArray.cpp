/*
 * Destroys slot objects in a fixed order: from the end when shrinking, from the front when
 * clearing.
 */
#include "soap/remotable/RemotableArray.h"

namespace soap {

void TRemotableArray::SetLength(std::size_t n)
{
    while (FItems.size() > n) {
        std::unique_ptr<TRemotable> last = std::move(FItems.back());
        last.reset();
        FItems.pop_back();
    }
    FItems.resize(n);
}

void TRemotableArray::Clear() noexcept
{
    for (auto& slot : FItems) {
        // The slot is already null while its object is destroyed.
        std::unique_ptr<TRemotable> object = std::move(slot);
        object.reset();
    }
    FItems.clear();
}

} // namespace soap
