/*
 * Collects the error codes of EC_ERRORABORT events, either by draining the queue or by waiting for
 * one abort.
 */
#include "dshow/core/support/GraphAborts.h"

#include "dshow/core/Errors.h"
#include "dshow/core/support/GraphEvents.h"

namespace dshow::test {

std::vector<LONG> TakeErrorAborts(IMediaEventEx* events)
{
    std::vector<LONG> errors;
    for (const GraphEvent& e : DrainEvents(events))
        if (e.code == EC_ERRORABORT)
            errors.push_back(static_cast<LONG>(e.param1));
    return errors;
}

std::optional<LONG> WaitForErrorAbort(IMediaEventEx* events, std::chrono::milliseconds timeout)
{
    if (const std::optional<GraphEvent> abort = WaitForEvent(events, EC_ERRORABORT, timeout))
        return static_cast<LONG>(abort->param1);
    return std::nullopt;
}

std::vector<LONG> AbortsOfARun(IMediaControl* control, IMediaEventEx* events, std::chrono::milliseconds timeout)
{
    std::vector<LONG> errors;
    // A graph that fails to run gives an empty list, just like a run without an abort.
    if (FAILED(control->Run()))
        return errors;
    if (const std::optional<LONG> error = WaitForErrorAbort(events, timeout))
        errors.push_back(*error);
    // Stopping before the drain lets aborts raised during the stop be included. The first abort
    // has already left the queue, so it is not reported twice.
    control->Stop();
    for (LONG error : TakeErrorAborts(events))
        errors.push_back(error);
    return errors;
}

} // namespace dshow::test
