// Whether a picture the product delivered is the emulated camera's frame it claims to be:
// its counter strip read, and the whole picture compared with the test pattern of that
// frame. A frame decoded only in part (a cut or damaged JPEG) differs where it broke off.
#pragma once

#include "dshow/devices/virtual/TestPattern.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace uvctest {

struct CheckedPicture {
    std::optional<std::uint32_t> frame;  // empty when the counter cannot be read
    double difference = 0;               // mean absolute difference per sampled colour value
};

class CameraPictureCheck {
public:
    // An RGB24 DIB, bottom-up, rows padded to four bytes.
    CheckedPicture Check(const std::uint8_t* dib, int width, int height);

    // The frame number of the camera's JPEG, read from its counter strip alone.
    static std::optional<std::uint32_t> FrameOfJpeg(const std::uint8_t* jpeg, std::size_t size);

    // Compression leaves every picture well within this of the pattern.
    static constexpr double kMostDifference = 8.0;

private:
    dshow::TestPattern& PatternOf(int width, int height);

    std::map<std::pair<int, int>, std::unique_ptr<dshow::TestPattern>> patterns_;
    std::vector<std::uint8_t> expected_;
};

} // namespace uvctest
