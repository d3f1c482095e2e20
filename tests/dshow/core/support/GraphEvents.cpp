/*
 * Takes events off the graph's queue, copying the plain values and freeing the parameters at once,
 * so a parameter that pointed to something must not be followed afterwards.
 */
#include "dshow/core/support/GraphEvents.h"

namespace dshow::test {

std::vector<GraphEvent> DrainEvents(IMediaEventEx* events)
{
    std::vector<GraphEvent> drained;
    GraphEvent e{};
    while (events->GetEvent(&e.code, &e.param1, &e.param2, 0) == S_OK) {
        drained.push_back(e);
        events->FreeEventParams(e.code, e.param1, e.param2);
    }
    return drained;
}

std::optional<GraphEvent> WaitForEvent(IMediaEventEx* events, LONG code, std::chrono::milliseconds timeout,
                                       std::vector<GraphEvent>* seen)
{
    // The deadline is fixed once, so other events don't prolong the wait: with 100 ms and an
    // unrelated event after 60, 40 remain. A timeout of zero returns without looking at the queue.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        GraphEvent e{};
        if (left.count() <= 0 ||
            events->GetEvent(&e.code, &e.param1, &e.param2, static_cast<LONG>(left.count())) != S_OK)
            return std::nullopt;
        events->FreeEventParams(e.code, e.param1, e.param2);
        if (seen)
            seen->push_back(e);
        if (e.code == code)
            return e;
    }
}

} // namespace dshow::test
