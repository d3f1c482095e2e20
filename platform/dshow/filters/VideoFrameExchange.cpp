#include "dshow/filters/VideoFrameExchange.h"

#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <utility>

namespace dshow {

bool VideoFrameExchange::Publish(const BITMAPINFOHEADER& header, const BYTE* bits)
{
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const int stride = DibRowBytes(width, 32);
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // A negative height makes libyuv read a bottom-up DIB from its last row: upright.
    const int rows = header.biHeight > 0 ? -height : height;
    bool tell = false;
    {
        std::lock_guard lock(lock_);
        back_.header = header;
        back_.header.biHeight = -height;
        back_.header.biBitCount = 32;
        back_.header.biSizeImage = static_cast<DWORD>(size);
        back_.bits.resize(size);
        if (header.biBitCount == 24)
            libyuv::RGB24ToARGB(bits, DibRowBytes(width, 24), back_.bits.data(), stride, width, rows);
        else
            libyuv::ARGBCopy(bits, stride, back_.bits.data(), stride, width, rows);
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
