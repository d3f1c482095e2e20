/*
 * Builds the 28 standard PCM modes with nested loops and tests membership by exact match against
 * that list.
 */
#include "dshow/media/alsa/PcmModes.h"

#include <algorithm>

namespace dshow {

std::vector<PcmMode> StandardPcmModes()
{
    std::vector<PcmMode> modes;
    // The nesting sets the order: 48000/16/2, 48000/16/1, 48000/8/2, down to 8000/8/1.
    for (std::uint32_t rate : {48000u, 44100u, 32000u, 22050u, 16000u, 11025u, 8000u})
        for (std::uint16_t bits : {16, 8})
            for (std::uint16_t channels : {2, 1})
                modes.push_back({rate, bits, channels});
    return modes;
}

bool IsStandardPcmMode(const PcmMode& mode)
{
    const auto modes = StandardPcmModes();
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}  // namespace dshow
