/*
 * Keeps one process-wide list of transforms, at most one entry per class, behind a mutex. Lookups
 * return copies, so a caller can work through candidates while other threads register or
 * unregister. ScopedTransformRegistration overrides an entry temporarily by saving the old one,
 * registering its own and undoing that on destruction.
 */
#include "dshow/core/graph/TransformRegistry.h"

#include <algorithm>

namespace dshow {

bool MediaTypePattern::Matches(const AM_MEDIA_TYPE& type) const
{
    return (majorType == GUID_NULL || majorType == type.majortype) &&
           (subtype == GUID_NULL || subtype == type.subtype);
}

// One match between any offered type and any input pattern is enough. An empty list on either side
// matches nothing, so a pin without types gets no candidates.
bool TransformEntry::TakesAny(const std::vector<MediaType>& types) const
{
    return std::any_of(types.begin(), types.end(), [this](const MediaType& type) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const MediaTypePattern& pattern) { return pattern.Matches(type.Get()); });
    });
}

TransformRegistry& TransformRegistry::Instance()
{
    static TransformRegistry registry;
    return registry;
}

void TransformRegistry::Register(TransformEntry entry)
{
    std::lock_guard lock(mutex_);
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const TransformEntry& e) { return e.clsid == entry.clsid; });
    // Replacing in place keeps the entry's position, and with it its rank among entries of equal
    // merit.
    if (same != entries_.end())
        *same = std::move(entry);
    else
        entries_.push_back(std::move(entry));
}

void TransformRegistry::Unregister(REFCLSID clsid)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const TransformEntry& e) { return e.clsid == clsid; });
}

std::optional<TransformEntry> TransformRegistry::Find(REFCLSID clsid) const
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TransformEntry& e) { return e.clsid == clsid; });
    if (it == entries_.end())
        return std::nullopt;
    return *it;
}

std::vector<TransformEntry> TransformRegistry::CandidatesFor(const std::vector<MediaType>& types) const
{
    std::vector<TransformEntry> candidates;
    {
        std::lock_guard lock(mutex_);
        std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(candidates),
                     [&](const TransformEntry& e) { return e.TakesAny(types); });
    }
    // Sorting works on the copies, after the lock is released. It must be stable to keep
    // registration order on ties: merits 0x600000, 0x800000, 0x600000 come out as second, first,
    // third.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TransformEntry& a, const TransformEntry& b) { return a.merit > b.merit; });
    return candidates;
}

ScopedTransformRegistration::ScopedTransformRegistration(TransformEntry entry) : clsid_(entry.clsid)
{
    TransformRegistry& registry = TransformRegistry::Instance();
    // The old entry must be read before Register overwrites it.
    previous_ = registry.Find(clsid_);
    registry.Register(std::move(entry));
}

ScopedTransformRegistration::~ScopedTransformRegistration()
{
    TransformRegistry& registry = TransformRegistry::Instance();
    // Puts back the state found at construction, so nested registrations of one class have to end
    // in reverse order.
    if (previous_)
        registry.Register(std::move(*previous_));
    else
        registry.Unregister(clsid_);
}

} // namespace dshow
