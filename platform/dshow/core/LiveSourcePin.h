// An output pin of a live source (camera, microphone). While the filter is active the
// pin runs one streaming thread; it captures and delivers only while the filter runs.
//
// For each frame the thread takes a free buffer of the pool without waiting, lets the
// derived pin fill it (FillFrame blocks until the frame is due), stamps it with the
// stream time at which it was captured (or, when the pin cannot tell, delivered) and
// delivers it. A frame that finds no free buffer is still taken from
// the device but dropped, and counted (IAMDroppedFrames), as is a frame dropped later by
// a queue downstream (IDropReport), or refused downstream. A failure of the device becomes
// EC_ERRORABORT with its HRESULT and ends streaming until the next start. A receiver that
// refuses with a failure failed while running: the frame is dropped, streaming ends until
// the next start and EC_ERRORABORT tells why (the graph passes on the first abort of a run,
// the failing filter's own when it reported one). S_FALSE means the stream ended
// downstream, for the graph is stopping (a stopped receiver, see OutputPin::Deliver) or the
// capture's file was ended: the frame counts as neither delivered nor dropped; a stopped
// receiver takes frames again once it runs, any other ends streaming quietly for the run.
#pragma once

#include "dshow/core/DropReport.h"
#include "dshow/core/DroppedFrames.h"
#include "dshow/core/OutputPin.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace dshow {

class LiveSourcePin : public OutputPin, public IAMDroppedFrames, public IDropReport {
public:
    ~LiveSourcePin() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return OutputPin::AddRef(); }
    ULONG Release() override { return OutputPin::Release(); }

    // IAMDroppedFrames; the counts start again with each Stopped -> Paused.
    HRESULT GetNumDropped(LONG* dropped) override;
    HRESULT GetNumNotDropped(LONG* notDropped) override;
    HRESULT GetDroppedInfo(LONG size, LONG* frames, LONG* copied) override;
    HRESULT GetAverageFrameSize(LONG* averageSize) override;

    // IDropReport
    void FramesDroppedDownstream(LONG frames) override;

    HRESULT Active() override;
    void Inactive() override;
    void RunningChanged(bool running) override;

protected:
    LiveSourcePin(BaseFilter& filter, std::u16string name, std::optional<GUID> category = std::nullopt);

    // Blocks until the next frame is due, then writes it into `buffer` (`capacity`
    // bytes) and sets *length. A null `buffer` means no buffer was free: take the frame
    // and drop it. Returns S_OK for a frame, S_FALSE when StopWaiting cut the wait short
    // (no frame), a failure when the device failed.
    virtual HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) = 0;
    // Makes the FillFrame in progress, or else the next one, return S_FALSE at once.
    // Called on the control thread.
    virtual void StopWaiting() = 0;
    // A frame's duration for its end time: AvgTimePerFrame of a video type, the byte
    // rate of an audio type.
    virtual REFERENCE_TIME FrameDuration(LONG length) const;

    // Four buffers unless the receiver asks for more.
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;

    // For frames the device itself lost (a gap in its sequence); called from FillFrame.
    void CountDropped(LONG frames);
    // From FillFrame, for a frame that lies in the device's own memory in the pin's layout:
    // this sample over it goes downstream instead of the pool's buffer, which stays unused.
    void LendSample(ComPtr<IMediaSample> sample);
    // Called from FillFrame: when the frame (its first sample) was captured, on the steady
    // clock. The frame is stamped with that moment on the graph's clock.
    void CapturedAt(std::chrono::steady_clock::time_point when) { capturedAt_ = when; }

private:
    enum class Command { Pause, Run, Exit };
    void StreamLoop();
    // Waits until the thread should capture; false when it should leave.
    bool WaitUntilRunning();
    bool StillRunning();
    // Ends streaming until the next start; a failure of the device is reported.
    void EndStreaming();
    void Fail(HRESULT hr);
    void StopThread();

    DroppedFrames counters_;
    bool gap_ = false; // streaming thread only: the next sample follows lost frames
    ComPtr<IMediaSample> lent_; // streaming thread only: what FillFrame lent
    std::thread thread_;
    std::mutex threadLock_;
    std::condition_variable commandChanged_;
    std::optional<std::chrono::steady_clock::time_point> capturedAt_; // the streaming thread's
    Command command_ = Command::Pause; // guarded by threadLock_
    bool ended_ = false;               // guarded by threadLock_
};

} // namespace dshow
