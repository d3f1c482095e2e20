#include "dshow/filters/VideoFrameExchange.h"

#include <utility>

namespace dshow {

bool VideoFrameExchange::Publish(const BITMAPINFOHEADER& header, const BYTE* bits, std::size_t size)
{
    bool tell = false;
    {
        std::lock_guard lock(lock_);
        back_.header = header;
        back_.bits.assign(bits, bits + size);
        tell = !std::exchange(waiting_, true);
    }
    ++published_;
    return tell;
}

bool VideoFrameExchange::TakeLatestFrame()
{
    std::lock_guard lock(lock_);
    if (!waiting_)
        return false;
    std::swap(front_, back_);
    waiting_ = false;
    return true;
}

VideoFrameView VideoFrameExchange::CurrentFrame() const
{
    return {front_.header, front_.bits.empty() ? nullptr : front_.bits.data()};
}

} // namespace dshow
