#pragma once
// The DV system this product records and plays: 625/50 (PAL) DV25 with 48 kHz stereo
// 16-bit audio locked to the video.
#include <cstddef>
#include <cstdint>

namespace dshow::dv {

inline constexpr int kWidth = 720;
inline constexpr int kHeight = 576;
inline constexpr std::int64_t kFrameInterval = 400000;  // 25 frames per second, 100 ns units
inline constexpr std::size_t kFrameBytes = 144000;
inline constexpr int kAudioRate = 48000;
inline constexpr int kAudioChannels = 2;
inline constexpr int kAudioSamplesPerFrame = kAudioRate / 25;
inline constexpr std::size_t kAudioBytesPerFrame = std::size_t{kAudioSamplesPerFrame} * kAudioChannels * 2;

}  // namespace dshow::dv
