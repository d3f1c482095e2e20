#pragma once
// The settings a user can change on a video compressor, and their state bytes: one version
// byte followed by exactly these settings.
#include <cstdint>
#include <span>
#include <vector>

#include "winapi/WinTypes.h"

namespace dshow {

struct VideoEncoderSettings {
    int quality = 75;           // 1 (smallest) .. 100 (best); lossless coders ignore it
    int keyFrameInterval = 30;  // frames between key frames, 1 .. 65535

    friend bool operator==(const VideoEncoderSettings&, const VideoEncoderSettings&) = default;
};

inline constexpr std::uint8_t kVideoEncoderStateVersion = 1;
// version, quality, key-frame interval (little-endian 16 bit)
inline constexpr std::size_t kVideoEncoderStateSize = 4;

bool IsValid(const VideoEncoderSettings& settings);
std::vector<std::uint8_t> SaveState(const VideoEncoderSettings& settings);
// E_INVALIDARG for an unknown version, a wrong size or values out of range; settings are
// left unchanged then.
HRESULT LoadState(std::span<const std::uint8_t> state, VideoEncoderSettings& settings);

}  // namespace dshow
