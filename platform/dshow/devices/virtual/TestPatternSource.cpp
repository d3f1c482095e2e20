/*
 * Produces test pattern frames in one output format chosen at creation. Uncompressed formats are
 * drawn straight into the caller's buffer, while MJPG is drawn as YUY2 into scratch_ and then
 * encoded. As scratch_ is reused for each MJPG frame, calls to Render on one source must not
 * overlap.
 */
#include "dshow/devices/virtual/TestPatternSource.h"

namespace dshow {

std::optional<TestPatternSource> TestPatternSource::Create(VideoSubtype subtype, int width, int height) {
    // TestPattern raises smaller sizes to 2; refusing them here keeps its size equal to the
    // requested one.
    if (width < 2 || height < 2) return std::nullopt;
    switch (subtype) {
    case VideoSubtype::YUY2:
    case VideoSubtype::RGB24:
    case VideoSubtype::RGB32: return TestPatternSource(subtype, width, height);
    case VideoSubtype::MJPG: {
        TestPatternSource source(subtype, width, height);
        source.encoder_ = MjpegEncoder::Create(width, height);
        // Render uses encoder_ unchecked for MJPG, so no such source may leave here without one.
        if (!source.encoder_) return std::nullopt;
        source.scratch_.resize(ImageSize(VideoSubtype::YUY2, width, height));
        return source;
    }
    default: return std::nullopt;
    }
}

size_t TestPatternSource::MaxFrameSize() const {
    // An upper bound for MJPG, whose frames vary in length; the other formats have one exact size.
    if (subtype_ == VideoSubtype::MJPG) return MaxCompressedSize(pattern_.Width(), pattern_.Height());
    return ImageSize(subtype_, pattern_.Width(), pattern_.Height());
}

size_t TestPatternSource::Render(uint32_t frame, uint8_t* dst, size_t capacity) {
    if (!dst) return 0;
    const size_t size = ImageSize(subtype_, pattern_.Width(), pattern_.Height());
    switch (subtype_) {
    case VideoSubtype::YUY2:
        if (capacity < size) return 0;
        pattern_.RenderYuy2(frame, dst);
        return size;
    case VideoSubtype::RGB24:
        if (capacity < size) return 0;
        pattern_.RenderRgb24(frame, dst);
        return size;
    case VideoSubtype::RGB32:
        if (capacity < size) return 0;
        pattern_.RenderRgb32(frame, dst);
        return size;
    case VideoSubtype::MJPG:
        pattern_.RenderYuy2(frame, scratch_.data());
        return encoder_->EncodeYuy2(scratch_.data(), dst, capacity);
    default: return 0;
    }
}

}  // namespace dshow
