#include "uvc/camera/StreamingControl.h"

namespace uvccamera {
namespace {

void Write32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

StreamingControl StreamingControl::Negotiate(const std::vector<uint8_t>& proposal) {
    StreamingControl control;
    if (proposal.size() < 8) return control;
    const uint8_t format = proposal[2];
    const uint8_t frame = proposal[3];
    if (FindFrameSize(format, frame)) {
        control.formatIndex = format;
        control.frameIndex = frame;
    } else if (FindFrameSize(format, 1)) {
        control.formatIndex = format;
    }
    control.frameInterval = kFrameInterval;  // the one interval every size has
    return control;
}

const FrameSize& StreamingControl::Size() const { return *FindFrameSize(formatIndex, frameIndex); }

std::vector<uint8_t> StreamingControl::Encode() const {
    std::vector<uint8_t> block(kStreamingControlBytes, 0);
    block[0] = 1;  // bmHint: the frame interval is fixed
    block[2] = formatIndex;
    block[3] = frameIndex;
    Write32(block, 4, frameInterval);
    const uint32_t frameBytes = MaxFrameBytes(Size());
    Write32(block, 18, frameBytes);
    // One payload per frame: its two-byte header and the whole frame.
    Write32(block, 22, frameBytes + 2);
    return block;
}

}  // namespace uvccamera
