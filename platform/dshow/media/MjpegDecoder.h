#pragma once
// Decodes Motion-JPEG frames (libavcodec) straight into a bottom-up RGB24 or RGB32 DIB.
#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/PixelConverter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dshow {

class MjpegDecoder {
public:
    static std::optional<MjpegDecoder> Create(VideoSubtype output);

    // Decodes one complete JPEG picture. Fails on corrupt data and when the picture is not
    // width x height (the size the caller's buffer is laid out for).
    bool Decode(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t dstSize);

private:
    MjpegDecoder() = default;
    bool EnsureConverter(const AVFrame& frame);

    VideoSubtype output_ = VideoSubtype::RGB24;
    AvCodecContextPtr context_;
    AvPacketPtr packet_;
    AvFramePtr frame_;
    std::vector<uint8_t> padded_;  // input plus the zero padding the bitstream reader needs
    std::optional<PixelConverter> converter_;
    AVPixelFormat converterFormat_ = AV_PIX_FMT_NONE;
};

}  // namespace dshow
