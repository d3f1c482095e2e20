#pragma once
// Encodes YUY2 pictures as Motion-JPEG frames (libavcodec's mjpeg encoder), as a camera
// with a JPEG mode delivers them.
#include "dshow/media/FfmpegHandles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dshow {

class MjpegEncoder {
public:
    // quality: JPEG quantiser scale, 2 (best) to 31.
    static std::optional<MjpegEncoder> Create(int width, int height, int quality = 4);

    // Returns the size of the JPEG picture written to dst; 0 when it failed or did not fit.
    size_t EncodeYuy2(const uint8_t* yuy2, uint8_t* dst, size_t dstCapacity);

private:
    MjpegEncoder() = default;
    void SplitPlanes(const uint8_t* yuy2);

    AvCodecContextPtr context_;
    AvFramePtr frame_;
    AvPacketPtr packet_;
    int quality_ = 4;
    int64_t pts_ = 0;
    // Studio-range YUY2 to the full range JPEG uses.
    std::array<uint8_t, 256> lumaToFull_{};
    std::array<uint8_t, 256> chromaToFull_{};
};

}  // namespace dshow
