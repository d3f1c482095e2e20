#pragma once
// The test pattern in any of the virtual camera's output formats, MJPG included.
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/media/MjpegEncoder.h"

#include <optional>
#include <vector>

namespace dshow {

class TestPatternSource {
public:
    // Empty for a subtype the camera does not produce (it makes YUY2, RGB24, RGB32, MJPG).
    static std::optional<TestPatternSource> Create(VideoSubtype subtype, int width, int height);

    // Bytes written to dst; 0 when dst is too small or encoding failed.
    size_t Render(uint32_t frame, uint8_t* dst, size_t capacity);
    // Largest picture Render can produce: the buffer size a sample needs.
    size_t MaxFrameSize() const;

    TestPattern& Pattern() { return pattern_; }
    VideoSubtype Subtype() const { return subtype_; }

private:
    TestPatternSource(VideoSubtype subtype, int width, int height) : subtype_(subtype), pattern_(width, height) {}

    VideoSubtype subtype_;
    TestPattern pattern_;
    std::optional<MjpegEncoder> encoder_;
    std::vector<uint8_t> scratch_;  // the YUY2 picture an MJPG frame is encoded from
};

}  // namespace dshow
