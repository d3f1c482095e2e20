#include "uvc/CameraPictureCheck.h"

#include "dshow/media/VideoSubtype.h"
#include "support/FrameCounterReader.h"

#include <cstdlib>

namespace uvctest {

dshow::TestPattern& CameraPictureCheck::PatternOf(int width, int height)
{
    auto& pattern = patterns_[{width, height}];
    if (!pattern)
        pattern = std::make_unique<dshow::TestPattern>(width, height);
    return *pattern;
}

CheckedPicture CameraPictureCheck::Check(const std::uint8_t* dib, int width, int height)
{
    CheckedPicture checked;
    checked.frame = testsupport::ReadFrameCounterDib(dib, width, height, 24);
    if (!checked.frame)
        return checked;
    const std::size_t stride = dshow::RowStride(dshow::VideoSubtype::RGB24, width);
    expected_.resize(stride * static_cast<std::size_t>(height));
    PatternOf(width, height).RenderRgb24(*checked.frame, expected_.data());
    // Every fourth row and column: a broken-off picture differs over whole rows.
    long total = 0, samples = 0;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4)
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x) + c;
                total += std::abs(int(dib[at]) - int(expected_[at]));
                ++samples;
            }
    checked.difference = samples ? double(total) / double(samples) : 0;
    return checked;
}

} // namespace uvctest
