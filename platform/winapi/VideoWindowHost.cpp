/*
 * Keeps one process-wide factory behind a mutex and makes new video windows from it.
 */
#include "winapi/VideoWindowHost.h"

#include <mutex>
#include <utility>

namespace winapi {
namespace {

struct VideoWindowFactorySlot {
    std::mutex lock;
    VideoWindowFactory factory;
};

VideoWindowFactorySlot& InstalledVideoWindowFactory()
{
    static VideoWindowFactorySlot slot;
    return slot;
}

} // namespace

void SetVideoWindowFactory(VideoWindowFactory factory)
{
    VideoWindowFactorySlot& slot = InstalledVideoWindowFactory();
    std::lock_guard lock(slot.lock);
    slot.factory = std::move(factory);
}

std::unique_ptr<VideoWindow> CreateVideoWindow(std::shared_ptr<VideoFrameSource> frames)
{
    VideoWindowFactorySlot& slot = InstalledVideoWindowFactory();
    // The factory is copied under the lock and called after its release, so a factory that itself
    // calls SetVideoWindowFactory does not deadlock.
    VideoWindowFactory factory;
    {
        std::lock_guard lock(slot.lock);
        factory = slot.factory;
    }
    return factory ? factory(std::move(frames)) : nullptr;
}

} // namespace winapi
