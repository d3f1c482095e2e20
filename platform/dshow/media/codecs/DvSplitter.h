#pragma once
// Splits one interleaved DV frame into its video (the DV frame, which the DV video stream
// carries whole) and its audio as interleaved 16-bit PCM.
#include <cstdint>
#include <span>
#include <vector>

#include "winapi/WinTypes.h"

namespace dshow {

struct DvFrameAudio {
    std::vector<std::uint8_t> pcm;  // interleaved signed 16-bit
    int sampleRate = 0;
    int channels = 0;
};

// E_FAIL when the bytes are no DV frame.
HRESULT SplitDvFrame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& video, DvFrameAudio& audio);

}  // namespace dshow
