// A graph's events as a test takes them from IMediaEventEx.
#pragma once

#include "dshow/core/Control.h"
#include "support/Patience.h"

#include <chrono>
#include <optional>
#include <vector>

namespace dshow::test {

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Every event queued, in order.
std::vector<GraphEvent> DrainEvents(IMediaEventEx* events);
// The next event with this code, the others passed over (all of them added to `seen` where
// one is given); nullopt after the timeout.
std::optional<GraphEvent> WaitForEvent(IMediaEventEx* events, LONG code,
                                       std::chrono::milliseconds timeout = testsupport::kHangGuard,
                                       std::vector<GraphEvent>* seen = nullptr);

} // namespace dshow::test
