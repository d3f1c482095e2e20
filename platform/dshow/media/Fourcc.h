#pragma once
// FOURCC codes as little-endian 32-bit values, shared by picture layouts and AVI headers.
#include <cstdint>

namespace dshow {

constexpr std::uint32_t MakeFourcc(char a, char b, char c, char d)
{
    return static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b) << 8 |
           static_cast<std::uint8_t>(c) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

}  // namespace dshow
