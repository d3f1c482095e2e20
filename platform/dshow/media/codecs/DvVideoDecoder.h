#pragma once
// Decodes DV video to raw frames at one of the DV decoder's display sizes, straight into
// the caller's buffer: libavcodec decodes, libyuv scales and converts 4:2:0 pictures (the
// PAL DV the cameras here make); other layouts go through libswscale and a copy.
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/PixelConverter.h"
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

    // frame: one DV frame; picture receives a raw frame of OutputLayout(), whose size
    // RawFrameSize gives (E_INVALIDARG when picture is shorter).
    HRESULT Decode(std::span<const std::uint8_t> frame, std::span<std::uint8_t> picture);
    const RawFrameLayout& OutputLayout() const { return layout_; }

private:
    DvVideoDecoder() = default;
    // The decoder's picture memory: one buffer kept for the decoder's life and lent to each
    // frame, where libavcodec's own pool would take a buffer per plane per frame.
    static int LendPicture(AVCodecContext* codec, AVFrame* frame, int flags);
    HRESULT Convert(const AVFrame& decoded, std::span<std::uint8_t> picture);
    HRESULT ConvertOtherLayout(const AVFrame& decoded, std::span<std::uint8_t> picture);

    AvCodecContextPtr codec_;
    AvPacketPtr packet_;  // one buffer for the life of the decoder, refilled per frame
    AvFramePtr frame_;
    AvBufferPtr picture_;  // lent to frame_ while a frame is decoded
    RawFrameLayout layout_;
    std::optional<PixelConverter> toRgb_;  // 4:2:0 at the display size to RGB
    std::vector<std::uint8_t> scaled_;     // 4:2:0 at the display size, when that is smaller
    RawFrameConverter otherLayout_;
    bool otherLayoutReady_ = false;
    std::vector<std::uint8_t> otherLayoutPicture_;
};

}  // namespace dshow
