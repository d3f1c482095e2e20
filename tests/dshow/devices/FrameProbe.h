// A sink for device tests: takes video of one subtype (any size and rate), reads the
// test pattern's frame counter from every picture (MJPG decoded first) and records it
// with the sample's times; the latest picture is kept for looks at its pixels. Made for
// sound instead, it records the times of each buffer of any PCM. Storage is reserved up
// front, so recording allocates nothing.
#pragma once

#include "dshow/core/RendererFilter.h"
#include "dshow/core/support/ReceiveGate.h"
#include "dshow/media/MjpegDecoder.h"
#include "support/Patience.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace devicetest {

inline constexpr CLSID CLSID_FrameProbe = MakeGuid("3F6C2A1E-5B7D-4E20-9C41-7D2E0F1A9B30");

struct ProbedFrame {
    std::optional<std::uint32_t> counter; // empty when the picture carried none
    bool timed = false;
    REFERENCE_TIME start = 0;
    LONG length = 0;
    std::uint8_t firstByte = 0;
    std::chrono::steady_clock::time_point arrived;
    REFERENCE_TIME arrivedStreamTime = 0; // the graph's stream time on arrival, when running
};

// Its gate (ReceiveGate) holds a Receive once the frame is recorded.
class FrameProbe final : public dshow::RendererFilter, public dshow::test::ReceiveGate {
public:
    // GUID_NULL takes any video subtype.
    explicit FrameProbe(const GUID& subtype = GUID_NULL);
    // A probe of sound buffers.
    static ComPtr<FrameProbe> ForSound();

    std::vector<ProbedFrame> Frames() const;
    std::size_t Count() const;
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = testsupport::kHangGuard) const;
    // Waits for a frame whose counter is above `counter` (see FramesAccountedFor).
    bool WaitForFrameNumberedAbove(std::uint32_t counter,
                                   std::chrono::milliseconds timeout = testsupport::kHangGuard) const;
    // Luma of the latest picture, top row first (YUY2 and RGB pictures).
    std::vector<std::uint8_t> LatestLuma() const;
    // The bytes of the latest picture as they arrived.
    std::vector<std::uint8_t> LatestPicture() const;
    void SleepInReceive(std::chrono::milliseconds delay) { sleep_ = delay; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

private:
    std::optional<std::uint32_t> ReadCounter(const BYTE* data, LONG length);

    GUID majorType_ = MEDIATYPE_Video;
    const GUID subtype_;
    std::chrono::milliseconds sleep_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<ProbedFrame> frames_;
    std::vector<std::uint8_t> latest_;
    LONG latestLength_ = 0;
    std::optional<dshow::MjpegDecoder> decoder_;
    std::vector<std::uint8_t> decoded_;
};

} // namespace devicetest
