// The graph's EC_ERRORABORT events as a test sees them: the errors they carry.
#pragma once

#include "dshow/core/Control.h"
#include "support/Patience.h"

#include <chrono>
#include <optional>
#include <vector>

namespace dshow::test {

// Takes every event queued and returns the errors of the aborts among them.
std::vector<LONG> TakeErrorAborts(IMediaEventEx* events);

// Waits for the next abort, taking the other events on the way; its error, or nothing if
// none came within `timeout`.
std::optional<LONG> WaitForErrorAbort(IMediaEventEx* events,
                                      std::chrono::milliseconds timeout = testsupport::kHangGuard);

// Runs the graph until it tells of an abort (waiting at most `timeout`), stops it, and
// returns the errors of every abort it told of by then, in order.
std::vector<LONG> AbortsOfARun(IMediaControl* control, IMediaEventEx* events,
                               std::chrono::milliseconds timeout = testsupport::kHangGuard);

} // namespace dshow::test
