/*
 * Records the events filters send and lets a test wait for one; events are kept, not consumed.
 */
#include "dshow/core/support/TestGraph.h"

#include <algorithm>

namespace dshow::test {

TestGraph::TestGraph() { events_.reserve(1024); }

HRESULT TestGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard lock(lock_);
        events_.push_back({code, param1, param2});
    }
    arrived_.notify_all();
    return S_OK;
}

std::vector<GraphEvent> TestGraph::Events() const
{
    std::lock_guard lock(lock_);
    return events_;
}

std::optional<GraphEvent> TestGraph::WaitForEvent(LONG code, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(lock_);
    std::optional<GraphEvent> found;
    // The condition is tested before any waiting, so an event that came earlier is found at once.
    // Waiting again for the same code returns the same first event.
    arrived_.wait_for(lock, timeout, [&] {
        auto it = std::find_if(events_.begin(), events_.end(), [&](const GraphEvent& e) { return e.code == code; });
        if (it != events_.end())
            found = *it;
        return found.has_value();
    });
    return found;
}

} // namespace dshow::test
