/*
 * Small helpers for reading RIFF chunk headers from a byte span.
 */
#pragma once
// Little-endian reads and FOURCC comparison for RIFF parsing, bounds checked by the caller.
#include <cstdint>
#include <span>

namespace dshow::riff {

inline std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The top byte is cast because a promoted int would be shifted into its sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline bool IsFourcc(std::span<const std::uint8_t> bytes, std::size_t at, const char (&fourcc)[5])
{
    return bytes[at] == static_cast<std::uint8_t>(fourcc[0]) && bytes[at + 1] == static_cast<std::uint8_t>(fourcc[1]) &&
           bytes[at + 2] == static_cast<std::uint8_t>(fourcc[2]) && bytes[at + 3] == static_cast<std::uint8_t>(fourcc[3]);
}

// Chunks are padded to even length: 5 becomes 6. The 64-bit sum keeps 0xFFFFFFFF from wrapping to
// 0.
inline std::uint64_t PaddedChunkSize(std::uint32_t size) { return std::uint64_t{size} + (size & 1); }

}  // namespace dshow::riff
