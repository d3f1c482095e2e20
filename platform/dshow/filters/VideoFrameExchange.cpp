/*
 * Keeps two frame slots, one being filled and one being painted, and swaps them when the window
 * asks. Publish copies pixels into the back slot and PublishHeld keeps the sample instead; both
 * end in FillBack, which marks the frame as waiting. TakeLatestFrame clears that mark, so the next
 * published frame reports again that the window must be told.
 */
#include "dshow/filters/VideoFrameExchange.h"

#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <utility>

namespace dshow {
namespace {

BITMAPINFOHEADER UprightRgb32(const BITMAPINFOHEADER& header)
{
    BITMAPINFOHEADER upright = header;
    const int height = std::abs(header.biHeight);
    upright.biHeight = -height;
    upright.biBitCount = 32;
    // Describes the converted picture, not the source: 640 x 480 gives 2560 * 480 = 1,228,800
    // bytes even for 24-bit input.
    upright.biSizeImage = static_cast<DWORD>(DibRowBytes(header.biWidth, 32) * height);
    return upright;
}

} // namespace

ComPtr<IMediaSample> VideoFrameExchange::FillBack(const BITMAPINFOHEADER& header, ComPtr<IMediaSample> sample,
                                                  const BYTE* pixels, bool& tell)
{
    back_.header = header;
    back_.pixels = pixels;
    std::swap(back_.sample, sample);
    // True only if nothing was waiting; a frame that replaces an untaken one needs no second
    // notice.
    tell = !std::exchange(waiting_, true);
    return sample;
}

bool VideoFrameExchange::Publish(const BITMAPINFOHEADER& header, const BYTE* bits)
{
    const BITMAPINFOHEADER upright = UprightRgb32(header);
    const int width = header.biWidth;
    const int height = -upright.biHeight;
    const int stride = DibRowBytes(width, 32);
    // A negative height makes libyuv read a bottom-up DIB from its last row: upright.
    const int rows = header.biHeight > 0 ? -height : height;
    bool tell = false;
    // Declared outside the locked block, so a sample it receives is released after unlocking.
    ComPtr<IMediaSample> replaced;
    {
        std::lock_guard lock(lock_);
        // Must come before data() is taken, since growing may move the buffer.
        back_.copy.resize(upright.biSizeImage);
        // Any depth but 24 is read as 32-bit. DIB rows are padded to four bytes: 5 pixels at 24
        // bits take 16 bytes, not 15.
        if (header.biBitCount == 24)
            libyuv::RGB24ToARGB(bits, DibRowBytes(width, 24), back_.copy.data(), stride, width, rows);
        else
            libyuv::ARGBCopy(bits, stride, back_.copy.data(), stride, width, rows);
        replaced = FillBack(upright, nullptr, back_.copy.data(), tell);
    }
    ++published_;
    return tell;
}

bool VideoFrameExchange::PublishHeld(const BITMAPINFOHEADER& header, IMediaSample* sample, const BYTE* bits)
{
    bool tell = false;
    ComPtr<IMediaSample> replaced;
    {
        std::lock_guard lock(lock_);
        replaced = FillBack(UprightRgb32(header), ComPtr<IMediaSample>(sample), bits, tell);
    }
    ++published_;
    return tell;
}

bool VideoFrameExchange::TakeLatestFrame()
{
    ComPtr<IMediaSample> shown;
    {
        std::lock_guard lock(lock_);
        if (!waiting_)
            return false;
        // Swapping the vectors keeps their storage, so a pixels pointer into copy stays valid in
        // its new slot.
        std::swap(front_, back_);
        waiting_ = false;
        // The frame shown until now is done with; its sample goes back to its pool at once.
        shown = std::exchange(back_.sample, nullptr);
        back_.pixels = nullptr;
    }
    return true;
}

// The pixels stay valid until the next successful TakeLatestFrame, which gives this slot back to
// the streaming thread. They are null before the first frame is taken.
winapi::VideoFrameView VideoFrameExchange::CurrentFrame() const { return {front_.header, front_.pixels}; }

} // namespace dshow
