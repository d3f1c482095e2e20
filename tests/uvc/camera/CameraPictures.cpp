/*
 * Turns control values into picture adjustments and renders numbered pattern frames, as raw YUY2
 * or as JPEG spliced from a base picture. The base must be drawn with the pattern's current
 * adjustments, so changing them replaces it before the next frame. Render returns a reference to a
 * member buffer that the next Render overwrites.
 */
#include "uvc/camera/CameraPictures.h"

namespace uvccamera {
namespace {
constexpr int kJpegQuality = 85;
}

dshow::PictureAdjustments AdjustmentsOf(const Controls& controls) {
    dshow::PictureAdjustments adjustments;
    adjustments.brightness = controls.Value("brightness");
    adjustments.contrast = controls.Value("contrast");
    adjustments.gain = controls.Value("gain");
    adjustments.automaticGain = false;
    return adjustments;
}

CameraPictures::CameraPictures(const FrameSize& size)
    : size_(size), pattern_(size.width, size.height), yuy2_(size_t(size.width) * size_t(size.height) * 2) {
    if (size.encoding == Encoding::Mjpeg) {
        splicer_ = std::make_unique<MjpegSplicer>(size.width, size.height, kJpegQuality);
        pattern_.RenderYuy2(0, yuy2_.data());
        splicer_->SetBase(yuy2_.data());
    }
}

void CameraPictures::Adjust(const dshow::PictureAdjustments& adjustments) {
    // Equal adjustments stop here, because a new base means coding the whole picture again.
    if (adjustments == pattern_.Adjustments()) return;
    pattern_.SetAdjustments(adjustments);
    if (splicer_) {  // the still parts changed: a new base to splice from
        pattern_.RenderYuy2(0, yuy2_.data());
        splicer_->SetBase(yuy2_.data());
    }
}

const std::vector<uint8_t>& CameraPictures::Render(uint32_t frame) {
    pattern_.RenderYuy2(frame, yuy2_.data());
    if (!splicer_) return yuy2_;
    splicer_->Encode(yuy2_.data(), jpeg_);
    return jpeg_;
}

}  // namespace uvccamera
