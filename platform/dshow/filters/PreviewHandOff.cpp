#include "dshow/filters/PreviewHandOff.h"

namespace dshow {

PreviewHandOff::PreviewHandOff(IUnknown& owner, Receiver receiver) : receiver_(std::move(receiver))
{
    for (auto& view : views_)
        view = std::make_unique<UntimedSample>(owner);
}

PreviewHandOff::~PreviewHandOff()
{
    Stop();
    // Any other thread was joined by Stop and holds no pointer here; only a release on the
    // hand-off's own thread can have left one.
    if (destroyedByRelease_)
        *destroyedByRelease_ = true;
}

void PreviewHandOff::Start()
{
    std::lock_guard lock(lock_);
    if (running_)
        return;
    running_ = true;
    busy_ = false;
    thread_ = std::thread([this] { Loop(); });
}

void PreviewHandOff::Stop()
{
    ComPtr<IMediaSample> dropped;
    {
        std::lock_guard lock(lock_);
        running_ = false;
        dropped = std::move(pending_);
    }
    wake_.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // the owner is going with a view this thread let go of
    else
        thread_.join();
}

bool PreviewHandOff::Offer(IMediaSample* sample)
{
    {
        std::lock_guard lock(lock_);
        if (!running_ || busy_)
            return false;
        busy_ = true;
        pending_ = sample;
    }
    wake_.notify_one();
    return true;
}

void PreviewHandOff::Loop()
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [&] { return !running_ || pending_; });
        if (!running_)
            return;
        ComPtr<IMediaSample> sample = std::move(pending_);
        lock.unlock();
        if (UntimedSample* view = FreeView()) {
            IMediaSample* shown = view->Show(sample.Get());
            sample = nullptr;
            receiver_(shown);
            bool destroyed = false;
            destroyedByRelease_ = &destroyed;
            shown->Release();
            if (destroyed)
                return; // nothing of this object is left to touch
            destroyedByRelease_ = nullptr;
        }
        sample = nullptr;
        lock.lock();
        busy_ = false;
    }
}

UntimedSample* PreviewHandOff::FreeView()
{
    for (auto& view : views_)
        if (view->IsFree())
            return view.get();
    return nullptr;
}

} // namespace dshow
