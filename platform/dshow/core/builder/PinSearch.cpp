/*
 * Tests pins against a set of optional criteria and picks the n-th match of a filter.
 */
#include "dshow/core/builder/PinSearch.h"

#include "dshow/core/graph/PinQueries.h"

namespace dshow {

bool PinCriteria::Matches(IPin* pin) const
{
    if (DirectionOf(pin) != direction)
        return false;
    if (category && CategoryOf(pin) != *category)
        return false;
    if (majorType && !HasMajorType(pin, *majorType))
        return false;
    return !unconnectedOnly || !PeerOf(pin);
}

ComPtr<IPin> FindMatchingPin(IBaseFilter* filter, const PinCriteria& criteria, int index)
{
    if (index < 0)
        return nullptr;
    // The index drops only on a match: with index 1 the first match lowers it to 0 and the second
    // is returned.
    for (ComPtr<IPin>& pin : PinsOf(filter))
        if (criteria.Matches(pin.Get()) && index-- == 0)
            return std::move(pin);
    return nullptr;
}

} // namespace dshow
