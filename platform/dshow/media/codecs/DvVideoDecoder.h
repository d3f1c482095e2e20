#pragma once
// Decodes DV video to raw frames at one of the DV decoder's display sizes.
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/codecs/RawFrames.h"

namespace dshow {

// The DV decoder's resolution codes and the PAL sizes they stand for.
inline constexpr int kDvResolutionFull = 1000;     // 720x576
inline constexpr int kDvResolutionHalf = 1001;     // 360x288
inline constexpr int kDvResolutionQuarter = 1002;  // 180x144
inline constexpr int kDvResolutionDc = 1003;       // 88x72

struct FrameSize {
    int width = 0;
    int height = 0;
};
std::optional<FrameSize> DvDisplaySize(int resolutionCode);

class DvVideoDecoder {
public:
    static HRESULT Create(int resolutionCode, RawPixelFormat output, std::unique_ptr<DvVideoDecoder>& decoder);

    // frame: one DV frame; picture receives a raw frame of OutputLayout().
    HRESULT Decode(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& picture);
    const RawFrameLayout& OutputLayout() const { return layout_; }

private:
    DvVideoDecoder() = default;

    AvCodecContextPtr codec_;
    AvPacketPtr packet_;
    AvFramePtr frame_;
    RawFrameLayout layout_;
    RawFrameConverter converter_;
    bool converterReady_ = false;
};

}  // namespace dshow
