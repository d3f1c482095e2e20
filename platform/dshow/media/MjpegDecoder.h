#pragma once
// Decodes Motion-JPEG frames straight into an RGB24 or RGB32 DIB (bottom-up, or upright) with
// libjpeg-turbo: its SIMD decoder writes the DIB's byte order itself, which takes about
// 0.6 of the time libavcodec's decoder and a separate colour conversion need
// (MediaBench). Once the first frame of a size is decoded, later ones allocate nothing.
#include "dshow/media/VideoSubtype.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace dshow {

class MjpegDecoder {
public:
    static std::optional<MjpegDecoder> Create(VideoSubtype output, bool topDown = false);
    MjpegDecoder(MjpegDecoder&&) noexcept;
    MjpegDecoder& operator=(MjpegDecoder&&) noexcept;
    ~MjpegDecoder();

    // Decodes one complete JPEG picture. Fails on corrupt data (a picture cut short or with
    // undecodable data is never delivered in part) and when the picture is not width x height
    // (the size the caller's buffer is laid out for).
    bool Decode(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t dstSize);

private:
    struct State;
    explicit MjpegDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;  // libjpeg keeps pointers into it, so it never moves
};

}  // namespace dshow
