#pragma once
// Reads a PAL DV frame in place: the DV video stream carries the frame whole, and its audio
// sits in the frame's audio DIF blocks at positions the DV format fixes, so splitting needs
// neither a demuxer nor any memory of its own.
#include <cstddef>
#include <cstdint>
#include <span>

#include "winapi/WinTypes.h"

namespace dshow {

// Whether the bytes are one 625/50 (PAL) DV frame.
bool IsPalDvFrame(std::span<const std::uint8_t> frame);

// The most PCM bytes one frame's audio can hold.
inline constexpr std::size_t kDvMaxAudioBytes = 36 * 108 * 2;

// Writes the frame's 48 kHz 16-bit stereo audio into pcm as interleaved little-endian
// samples, as many as the frame's audio source pack announces, and sets `written`.
// E_FAIL when the bytes are no PAL DV frame or carry another audio mode; E_INVALIDARG
// when pcm is shorter than kDvMaxAudioBytes.
HRESULT ReadDvAudio(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pcm, std::size_t& written);

}  // namespace dshow
