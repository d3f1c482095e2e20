#pragma once
// Small synthetic captures for the AVI tests: frames and tones with known content.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dshow/media/avi/AviStreamFormats.h"
#include "dshow/media/avi/AviWriter.h"
#include "dshow/media/avi/PositionedFileSink.h"

namespace dshow::test {

inline constexpr std::int64_t kSecond = 10'000'000;

// A bottom-up DIB whose picture is red in its top half and blue in its bottom half;
// rows are padded to 4 bytes as DIBs are.
inline std::vector<std::uint8_t> MakeDibFrame(int width, int height, int bitCount)
{
    const int bytesPerPixel = bitCount / 8;
    const int stride = (width * bytesPerPixel + 3) & ~3;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * height);
    for (int row = 0; row < height; ++row) {
        const bool pictureTop = row >= height / 2;  // bottom-up: the last rows are the top
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &frame[static_cast<std::size_t>(row) * stride + x * bytesPerPixel];
            pixel[0] = pictureTop ? 0 : 255;  // B
            pixel[1] = 0;                     // G
            pixel[2] = pictureTop ? 255 : 0;  // R
        }
    }
    return frame;
}

inline std::vector<std::uint8_t> MakeYuy2Frame(int width, int height, std::uint8_t luma)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 2);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = luma;
        frame[i + 1] = 128;
        frame[i + 2] = luma;
        frame[i + 3] = 128;
    }
    return frame;
}

// 16-bit interleaved sine, starting at sample `first`.
inline std::vector<std::uint8_t> MakeTone(std::uint32_t rate, int channels, std::int64_t first, std::int64_t count,
                                          double frequency)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * channels * 2));
    for (std::int64_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequency * double(first + i) / rate));
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = static_cast<std::size_t>((i * channels + c) * 2);
            bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        }
    }
    return bytes;
}

inline AviVideoFormat RawVideo(int width, int height, int bitCount, std::int64_t interval = 333333)
{
    AviVideoFormat format;
    format.width = width;
    format.height = height;
    format.bitCount = static_cast<std::uint16_t>(bitCount);
    format.frameInterval = interval;
    return format;
}

}  // namespace dshow::test
