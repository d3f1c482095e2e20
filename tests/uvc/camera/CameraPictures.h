#pragma once
// The frames of one size: the product's test pattern, whose counter strip carries the
// frame's number, raw or as Motion-JPEG, with the picture adjustments the host set.
#include "dshow/devices/virtual/TestPattern.h"
#include "uvc/camera/MjpegSplicer.h"
#include "uvc/camera/UvcControls.h"
#include "uvc/camera/UvcLayout.h"

#include <memory>
#include <vector>

namespace uvccamera {

// The picture adjustments the controls stand for: brightness, contrast and gain.
dshow::PictureAdjustments AdjustmentsOf(const Controls& controls);

class CameraPictures {
public:
    explicit CameraPictures(const FrameSize& size);

    const FrameSize& Size() const { return size_; }
    void Adjust(const dshow::PictureAdjustments& adjustments);
    // The frame's bytes as the camera sends them.
    const std::vector<uint8_t>& Render(uint32_t frame);

private:
    FrameSize size_;
    dshow::TestPattern pattern_;
    std::unique_ptr<MjpegSplicer> splicer_;  // MJPEG sizes only
    std::vector<uint8_t> yuy2_;
    std::vector<uint8_t> jpeg_;
};

}  // namespace uvccamera
