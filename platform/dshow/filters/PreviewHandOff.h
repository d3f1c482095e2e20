// Passes samples to a receiver on a thread of its own, so the thread that offers them
// never waits for that receiver. It carries one sample at a time: a sample offered while
// the previous one is still on its way is dropped, which is how a slow preview falls
// behind without holding up capture. What it passes on are untimed views of the samples.
//
// The owner's last reference may go with a view the hand-off's own thread lets go of (the
// owner then destroys the hand-off on that thread): the thread then ends with it instead
// of waiting for itself.
#pragma once

#include "dshow/filters/UntimedSample.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dshow {

class PreviewHandOff {
public:
    using Receiver = std::function<HRESULT(IMediaSample*)>;

    // owner: kept alive by every view still held downstream.
    PreviewHandOff(IUnknown& owner, Receiver receiver);
    ~PreviewHandOff();
    PreviewHandOff(const PreviewHandOff&) = delete;
    PreviewHandOff& operator=(const PreviewHandOff&) = delete;

    void Start();
    // Returns once the thread has left the receiver; samples not yet passed are let go.
    void Stop();
    // False when the sample is dropped (busy, or not started).
    bool Offer(IMediaSample* sample);

private:
    void Loop();
    UntimedSample* FreeView();

    const Receiver receiver_;
    // Two: the receiver may keep the latest view until the next one arrives.
    std::array<std::unique_ptr<UntimedSample>, 2> views_;

    std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;        // guarded by lock_
    bool busy_ = false;           // guarded by lock_: a sample is pending or on its way
    ComPtr<IMediaSample> pending_; // guarded by lock_
    std::thread thread_;
    // Set by the thread while it lets go of a view: the destructor, run by that release,
    // marks it so that the thread leaves at once.
    bool* destroyedByRelease_ = nullptr;
};

} // namespace dshow
