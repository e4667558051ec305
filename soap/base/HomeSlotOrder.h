// HomeSlotOrder: the order in which to enter many keys into an open
// addressing table at once, so that the table is written front to back
// rather than at random places (a counting sort on the top bits of each
// key's home slot). The id tables of documents and of messages enter their
// ids this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soap {

// The indices first..end-1, ordered by the home slot (`hashOf(i) & (slots - 1)`)
// of each in a table of `slots` slots (a power of two), stable, so that of
// equal keys the first comes first. Empty when first == end.
template <class HashOf>
std::vector<std::uint32_t> HomeSlotOrder(std::size_t first, std::size_t end, std::size_t slots, HashOf hashOf)
{
    const std::size_t mask = slots - 1;
    unsigned slotBits = 0;
    while ((std::size_t{1} << slotBits) < slots)
        ++slotBits;
    const unsigned bucketBits = slotBits < 12 ? slotBits : 12;
    const unsigned shift = slotBits - bucketBits;
    std::vector<std::uint32_t> start((std::size_t{1} << bucketBits) + 1, 0);
    for (std::size_t i = first; i < end; ++i)
        ++start[((hashOf(i) & mask) >> shift) + 1];
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<std::uint32_t> order(end - first);
    for (std::size_t i = first; i < end; ++i)
        order[start[(hashOf(i) & mask) >> shift]++] = static_cast<std::uint32_t>(i);
    return order;
}

} // namespace soap
