// A reader for Windows BMP files, written from the file format so that tests check
// saved pictures independently of the code that wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct BmpPicture {
    int width = 0;
    int height = 0;          // rows, always positive
    bool topDown = false;    // rows stored top row first
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// nullopt with a reason in *error when the bytes are not a BMP this reader understands
// (1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks).
std::optional<BmpPicture> ParseBmp(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
std::optional<BmpPicture> ReadBmpFile(const std::string& fileName, std::string* error = nullptr);

} // namespace testsupport
