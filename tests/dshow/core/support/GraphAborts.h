// The graph's EC_ERRORABORT events as a test sees them: the errors they carry.
#pragma once

#include "dshow/core/Control.h"

#include <chrono>
#include <vector>

namespace dshow::test {

// Takes every event queued and returns the errors of the aborts among them.
std::vector<LONG> TakeErrorAborts(IMediaEventEx* events);

// Runs the graph until it tells of an abort (waiting at most `timeout`), stops it, and
// returns the errors of every abort it told of by then, in order.
std::vector<LONG> AbortsOfARun(IMediaControl* control, IMediaEventEx* events, std::chrono::milliseconds timeout);

} // namespace dshow::test
