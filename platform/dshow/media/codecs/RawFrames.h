#pragma once
// Uncompressed frames as capture pins deliver them, and their conversion to and from the
// planar layouts FFmpeg's codecs work in.
#include <cstdint>
#include <span>
#include <vector>

#include "dshow/media/FfmpegHandles.h"

namespace dshow {

// RGB formats are bottom-up DIBs with rows padded to 4 bytes; YUY2 is top-down.
enum class RawPixelFormat { Rgb24, Rgb32, Yuy2 };

struct RawFrameLayout {
    RawPixelFormat format = RawPixelFormat::Rgb24;
    int width = 0;
    int height = 0;
};

std::size_t RawFrameStride(const RawFrameLayout& layout);
std::size_t RawFrameSize(const RawFrameLayout& layout);
std::uint16_t RawBitCount(RawPixelFormat format);

// Converts (and scales) between a raw frame and an AVFrame of a codec's pixel format.
class RawFrameConverter {
public:
    // raw -> frame of (width, height, pixelFormat)
    static HRESULT ToCodec(const RawFrameLayout& raw, int width, int height, AVPixelFormat pixelFormat,
                           RawFrameConverter& out);
    // frame of (width, height, pixelFormat) -> raw
    static HRESULT FromCodec(int width, int height, AVPixelFormat pixelFormat, const RawFrameLayout& raw,
                             RawFrameConverter& out);

    // raw bytes -> frame (allocated once, reused)
    HRESULT Convert(std::span<const std::uint8_t> raw, AVFrame*& frame);
    // frame -> raw bytes
    HRESULT Convert(const AVFrame& frame, std::vector<std::uint8_t>& raw);

private:
    RawFrameLayout raw_;
    int width_ = 0;
    int height_ = 0;
    AVPixelFormat codecFormat_ = AV_PIX_FMT_NONE;
    SwsContextPtr sws_;
    AvFramePtr frame_;
    std::vector<std::uint8_t> scratch_;
    static constexpr std::size_t kScalerSlack = 256;
};

}  // namespace dshow
