#include "dshow/core/StreamControl.h"

#include <utility>

namespace dshow {

HRESULT StreamControl::StartAt(const REFERENCE_TIME* start, DWORD cookie)
{
    std::lock_guard lock(lock_);
    if (!start) {
        startPending_ = false;
        discarding_ = false;
        extraDue_ = false;
    } else if (*start == MAX_TIME) {
        // A pin waiting for the cancelled start flows only if a stop is still to come.
        startPending_ = false;
        if (discarding_ && stopPending_)
            discarding_ = false;
    } else {
        startPending_ = true;
        startTime_ = *start;
        startCookie_ = cookie;
    }
    return S_OK;
}

HRESULT StreamControl::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie)
{
    std::lock_guard lock(lock_);
    if (!stop) {
        stopPending_ = false;
        // The extra sample is the last one of a stream that flowed; a stream already held
        // back keeps what its first stop said.
        if (!discarding_)
            extraDue_ = sendExtra != FALSE;
        discarding_ = true;
        sendExtra_ = sendExtra != FALSE;
    } else if (*stop == MAX_TIME) {
        stopPending_ = false;
    } else {
        stopPending_ = true;
        stopTime_ = *stop;
        stopCookie_ = cookie;
        sendExtra_ = sendExtra != FALSE;
    }
    return S_OK;
}

HRESULT StreamControl::GetInfo(AM_STREAM_INFO* info) const
{
    if (!info)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *info = AM_STREAM_INFO{};
    info->tStart = startTime_;
    info->tStop = stopTime_;
    info->dwStartCookie = startCookie_;
    info->dwStopCookie = stopCookie_;
    if (startPending_)
        info->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    if (stopPending_)
        info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (discarding_ || startPending_)
        info->dwFlags |= AM_STREAM_INFO_DISCARDING;
    if ((stopPending_ && sendExtra_) || extraDue_)
        info->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    return S_OK;
}

StreamControl::Verdict StreamControl::Admit(const REFERENCE_TIME* start, const REFERENCE_TIME* end)
{
    std::lock_guard lock(lock_);
    Verdict verdict = Judge(start, end);
    // A stream resumes after samples were held back, and also after a stop whose only
    // sample was its extra one.
    if (!verdict.pass) {
        interrupted_ = true;
    } else {
        verdict.resumed = interrupted_;
        interrupted_ = discarding_;
    }
    return verdict;
}

StreamControl::Verdict StreamControl::Judge(const REFERENCE_TIME* start, const REFERENCE_TIME* end)
{
    Verdict verdict;
    if (start && startPending_) {
        const REFERENCE_TIME last = end ? *end : *start;
        if (last <= startTime_ && *start < startTime_)
            return verdict; // wholly before the start
        startPending_ = false;
        discarding_ = false;
        if (startCookie_) {
            verdict.started = true;
            verdict.startCookie = startCookie_;
        }
    }
    if (discarding_) {
        verdict.pass = std::exchange(extraDue_, false);
        return verdict;
    }
    verdict.pass = true;
    if (start && stopPending_ && *start > stopTime_) {
        stopPending_ = false;
        discarding_ = true;
        verdict.pass = sendExtra_;
        if (stopCookie_) {
            verdict.stopped = true;
            verdict.stopCookie = stopCookie_;
        }
    }
    return verdict;
}

} // namespace dshow
