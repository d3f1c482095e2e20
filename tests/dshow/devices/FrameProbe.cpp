/*
 * Records what a graph delivers so that a test can wait for it and inspect it from another thread.
 * CheckMediaType settles which connections are taken; DoRenderSample then handles each sample,
 * reading the counter before it takes lock_, storing the entry and the picture under it, and
 * signalling arrived_. The waiting methods sleep on that signal, and the reading methods return
 * copies made under the same lock. The decoder and its buffer are used only while a sample is
 * being rendered, so they stay outside the lock.
 */
#include "dshow/devices/FrameProbe.h"

#include "dshow/core/Errors.h"
#include "support/FrameCounterReader.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace devicetest {

namespace {
// Recording stops at this many entries, so a wait for a higher count can only time out.
constexpr std::size_t kMaxFrames = 20000;
// Room for 1920x1080 at 4 bytes a pixel, 8,294,400 bytes; a longer sample is cut to this when it
// is kept.
constexpr std::size_t kMaxPicture = 1920 * 1080 * 4;
} // namespace

FrameProbe::FrameProbe(const GUID& subtype) : RendererFilter(CLSID_FrameProbe), subtype_(subtype)
{
    frames_.reserve(kMaxFrames);
    latest_.resize(kMaxPicture);
    decoded_.resize(kMaxPicture);
    decoder_ = dshow::MjpegDecoder::Create(dshow::VideoSubtype::RGB24);
}

ComPtr<FrameProbe> FrameProbe::ForSound()
{
    ComPtr<FrameProbe> probe(new FrameProbe());
    probe->majorType_ = MEDIATYPE_Audio;
    return probe;
}

HRESULT FrameProbe::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    if (majorType_ == MEDIATYPE_Audio)
        return type.majortype == MEDIATYPE_Audio && type.formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
    // The format block must be a VIDEOINFOHEADER because ReadCounter and LatestLuma take the
    // picture's size from its bitmap header.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo)
        return S_FALSE;
    return subtype_ == GUID_NULL || type.subtype == subtype_ ? S_OK : S_FALSE;
}

std::optional<std::uint32_t> FrameProbe::ReadCounter(const BYTE* data, LONG length)
{
    const BITMAPINFOHEADER* bitmap = Input().ConnectionType().VideoBitmapHeader();
    const int width = bitmap->biWidth;
    // A negative height marks a top-down picture: -240 means 240 rows, and the sign is passed on
    // separately to the RGB reader.
    const int height = std::abs(bitmap->biHeight);
    const GUID& subtype = Input().ConnectionType()->subtype;
    if (subtype == MEDIASUBTYPE_YUY2)
        return testsupport::ReadFrameCounterYuy2(data, width, height);
    if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32)
        return testsupport::ReadFrameCounterDib(data, width, height, bitmap->biBitCount, bitmap->biHeight < 0);
    // A JPEG starts with the bytes FF D8; a sample without them gets no counter and is not given
    // to the decoder.
    const bool jpeg = length > 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (subtype == MEDIASUBTYPE_MJPG && jpeg && decoder_ &&
        decoder_->Decode(data, static_cast<std::size_t>(length), width, height, decoded_.data(), decoded_.size()))
        return testsupport::ReadFrameCounterDib(decoded_.data(), width, height, 24);
    return std::nullopt;
}

HRESULT FrameProbe::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    ProbedFrame frame;
    // Both arrival times are taken before the counter is read, so decoding does not count towards
    // them.
    frame.arrived = std::chrono::steady_clock::now();
    StreamTime(&frame.arrivedStreamTime);
    frame.length = length;
    frame.firstByte = length > 0 ? data[0] : 0;
    REFERENCE_TIME end = 0;
    frame.timed = SUCCEEDED(sample->GetTime(&frame.start, &end));
    if (majorType_ == MEDIATYPE_Video)
        frame.counter = ReadCounter(data, length);
    {
        // The entry and the picture change under one lock, so a reader does not see a half-copied
        // picture. Staying below kMaxFrames keeps push_back within the reserved storage.
        std::lock_guard guard(lock_);
        if (frames_.size() < kMaxFrames)
            frames_.push_back(frame);
        latestLength_ = std::min<LONG>(length, static_cast<LONG>(latest_.size()));
        std::memcpy(latest_.data(), data, static_cast<std::size_t>(latestLength_));
    }
    arrived_.notify_all();
    // The delay and the gate come after recording and outside the lock, so a test can read the
    // frame while its Receive is still held.
    if (sleep_.count() > 0)
        std::this_thread::sleep_for(sleep_);
    WaitWhileShut();
    return S_OK;
}

std::vector<ProbedFrame> FrameProbe::Frames() const
{
    std::lock_guard guard(lock_);
    return frames_;
}

std::size_t FrameProbe::Count() const
{
    std::lock_guard guard(lock_);
    return frames_.size();
}

bool FrameProbe::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, timeout, [&] { return frames_.size() >= count; });
}

bool FrameProbe::WaitForFrameNumberedAbove(std::uint32_t counter, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock_);
    // Looks at the newest frame only, and one without a counter does not count. With counter 7, a
    // newest frame of 7 keeps waiting and 8 ends the wait.
    return arrived_.wait_for(guard, timeout, [&] {
        return !frames_.empty() && frames_.back().counter && *frames_.back().counter > counter;
    });
}

std::vector<std::uint8_t> FrameProbe::LatestLuma() const
{
    std::lock_guard guard(lock_);
    const dshow::MediaType& type = Input().ConnectionType();
    const BITMAPINFOHEADER* bitmap = type.VideoBitmapHeader();
    const int width = bitmap->biWidth;
    const int height = std::abs(bitmap->biHeight);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    if (type->subtype == MEDIASUBTYPE_YUY2) {
        // YUY2 stores Y0 U Y1 V, so the luma of pixel i is at byte 2i.
        for (std::size_t i = 0; i < luma.size(); ++i)
            luma[i] = latest_[i * 2];
        return luma;
    }
    const int bytes = bitmap->biBitCount / 8;
    // DIB rows are padded to 4 bytes: 322 pixels of RGB24 take 966 bytes and a stride of 968.
    const int stride = (width * bytes + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are taken as stored bottom-up, so the top row, y = 0, is read from the last
            // one.
            const std::uint8_t* p = &latest_[static_cast<std::size_t>((height - 1 - y) * stride + x * bytes)];
            // The bytes are blue, green, red, and the weights add up to 256, so white (255, 255,
            // 255) gives exactly 255 after the shift.
            luma[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
        }
    return luma;
}

std::vector<std::uint8_t> FrameProbe::LatestPicture() const
{
    std::lock_guard guard(lock_);
    // Only the latest sample's own bytes; what follows in the buffer may be left from a longer
    // one.
    return {latest_.begin(), latest_.begin() + latestLength_};
}

} // namespace devicetest
