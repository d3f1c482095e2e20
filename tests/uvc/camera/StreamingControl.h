#pragma once
// The probe and commit controls of the streaming interface: the 26-byte block of the
// class's first version in which host and camera agree on format, size and frame interval.
#include "uvc/camera/UvcLayout.h"

#include <array>
#include <cstdint>
#include <vector>

namespace uvccamera {

inline constexpr size_t kStreamingControlBytes = 26;

struct StreamingControl {
    uint8_t formatIndex = 1;
    uint8_t frameIndex = 1;
    uint32_t frameInterval = kFrameInterval;

    // What the camera makes of the host's proposal: sizes it lacks fall back to its first
    // size of that format, or its first size altogether.
    static StreamingControl Negotiate(const std::vector<uint8_t>& proposal);
    const FrameSize& Size() const;
    std::vector<uint8_t> Encode() const;
};

}  // namespace uvccamera
