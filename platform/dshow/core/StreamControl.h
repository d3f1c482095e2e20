// Starting and stopping a pin's stream, now or at a stream time (IAMStreamControl).
//
// StreamControl keeps the state and decides, sample by sample, whether one passes.
// StreamControlledPin<PinBase> puts it on an InputPin or OutputPin class: it answers
// IAMStreamControl and consults the state in PassSample, sending
// EC_STREAM_CONTROL_STARTED / _STOPPED (param1 the pin, param2 the cookie) for timed
// starts and stops with a non-zero cookie.
//
// Rules: a sample straddling the start or stop time passes, so start == stop passes one
// sample; with sendExtra one more sample passes after the stop, then none (a stop of a
// stream that is already held back passes none); MAX_TIME
// cancels a pending start or stop; "now" (a null time) acts at once and sends no event.
// Samples without time stamps are judged at the stream time they arrive.
#pragma once

#include "dshow/core/Errors.h"
#include "dshow/core/Interfaces.h"

#include <mutex>

namespace dshow {

class StreamControl {
public:
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie);
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie);
    HRESULT GetInfo(AM_STREAM_INFO* info) const;

    struct Verdict {
        bool pass = false;
        bool started = false; // send EC_STREAM_CONTROL_STARTED before passing
        bool stopped = false; // send EC_STREAM_CONTROL_STOPPED after passing
        bool resumed = false; // the first passed after the stream was held back: a discontinuity
        DWORD startCookie = 0;
        DWORD stopCookie = 0;
    };
    // The decision for a sample from `start` to `end` (end may be null; both null: a
    // sample with no time and no clock, judged by the present state only).
    Verdict Admit(const REFERENCE_TIME* start, const REFERENCE_TIME* end);

private:
    Verdict Judge(const REFERENCE_TIME* start, const REFERENCE_TIME* end); // under lock_

    mutable std::mutex lock_;
    bool startPending_ = false;
    REFERENCE_TIME startTime_ = 0;
    DWORD startCookie_ = 0;
    bool stopPending_ = false;
    REFERENCE_TIME stopTime_ = 0;
    DWORD stopCookie_ = 0;
    bool sendExtra_ = false;
    bool discarding_ = false;
    bool extraDue_ = false; // the one sample after a stop "now" with sendExtra
    bool interrupted_ = false; // held back or stopped since the last sample that passed
};

template <class PinBase>
class StreamControlledPin : public PinBase, public IAMStreamControl {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IAMStreamControl) {
            *ppv = static_cast<IAMStreamControl*>(this);
            AddRef();
            return S_OK;
        }
        return PinBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return PinBase::AddRef(); }
    ULONG Release() override { return PinBase::Release(); }

    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override { return control_.StartAt(start, cookie); }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override
    {
        return control_.StopAt(stop, sendExtra, cookie);
    }
    HRESULT GetInfo(AM_STREAM_INFO* info) override { return control_.GetInfo(info); }

protected:
    using PinBase::PinBase;

    HRESULT PassSample(IMediaSample* sample) override
    {
        REFERENCE_TIME start = 0, end = 0;
        const HRESULT timed = sample->GetTime(&start, &end);
        StreamControl::Verdict verdict;
        if (timed == S_OK)
            verdict = control_.Admit(&start, &end);
        else if (timed == VFW_S_NO_STOP_TIME || this->Filter().StreamTime(&start))
            verdict = control_.Admit(&start, nullptr);
        else
            verdict = control_.Admit(nullptr, nullptr);

        const auto pin = reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this));
        if (verdict.started)
            this->Filter().NotifyEvent(EC_STREAM_CONTROL_STARTED, pin, verdict.startCookie);
        // What follows a held-back stretch does not continue what went before it, so a
        // compressor downstream starts a key frame there.
        if (verdict.resumed)
            sample->SetDiscontinuity(TRUE);
        const HRESULT hr = verdict.pass ? PinBase::PassSample(sample) : S_OK;
        if (verdict.stopped)
            this->Filter().NotifyEvent(EC_STREAM_CONTROL_STOPPED, pin, verdict.stopCookie);
        return hr;
    }

private:
    StreamControl control_;
};

} // namespace dshow
