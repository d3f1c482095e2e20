#include "dshow/core/support/GraphAborts.h"

#include "dshow/core/Errors.h"

namespace dshow::test {

std::vector<LONG> TakeErrorAborts(IMediaEventEx* events)
{
    std::vector<LONG> errors;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        if (code == EC_ERRORABORT)
            errors.push_back(static_cast<LONG>(param1));
        events->FreeEventParams(code, param1, param2);
    }
    return errors;
}

std::optional<LONG> WaitForErrorAbort(IMediaEventEx* events, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || events->GetEvent(&code, &param1, &param2, static_cast<LONG>(left.count())) != S_OK)
            return std::nullopt;
        events->FreeEventParams(code, param1, param2);
        if (code == EC_ERRORABORT)
            return static_cast<LONG>(param1);
    }
}

std::vector<LONG> AbortsOfARun(IMediaControl* control, IMediaEventEx* events, std::chrono::milliseconds timeout)
{
    std::vector<LONG> errors;
    if (FAILED(control->Run()))
        return errors;
    if (const std::optional<LONG> error = WaitForErrorAbort(events, timeout))
        errors.push_back(*error);
    control->Stop();
    for (LONG error : TakeErrorAborts(events))
        errors.push_back(error);
    return errors;
}

} // namespace dshow::test
