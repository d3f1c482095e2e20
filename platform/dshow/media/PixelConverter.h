#pragma once
// Converts pictures into the RGB DIBs that renderers and grabbers take, bottom-up unless
// asked for upright rows (what the video window paints as they are). libyuv
// (SIMD, what browsers use for camera frames) does every pair it has; libswscale does the
// rest (YVYU, and decoded layouts libyuv has no call for). All set-up, scratch memory
// included, happens in Create; Convert allocates nothing.
#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/VideoSubtype.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dshow {

class PixelConverter {
public:
    // input: any uncompressed VideoSubtype; output: RGB24 or RGB32. An RGB input is read
    // bottom-up unless inputTopDown, the output written bottom-up unless outputTopDown (a
    // DIB with negative biHeight). Empty when the pair or the size is not supported.
    static std::optional<PixelConverter> Create(VideoSubtype input, int width, int height,
                                                VideoSubtype output, bool inputTopDown = false,
                                                bool outputTopDown = false);
    // For decoded frames in FFmpeg's own planar layouts (full-range JPEG YUV and the like).
    static std::optional<PixelConverter> CreateForPlanes(AVPixelFormat input, bool fullRange, int width,
                                                         int height, VideoSubtype output);

    // false when a buffer is smaller than InputSize() / OutputSize().
    bool Convert(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);
    // planes start at the top picture row.
    bool ConvertPlanes(const uint8_t* const planes[], const int strides[], uint8_t* dst, size_t dstSize);

    size_t InputSize() const { return inputSize_; }
    size_t OutputSize() const { return outputSize_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    VideoSubtype Output() const { return output_; }
    // Whether libyuv does the work (false: libswscale).
    bool UsesLibyuv() const { return whole_ != nullptr || packedToArgb_ != nullptr; }

    // A whole picture, planes top row first, into rows of dstStride (negative: bottom-up).
    using WholePicture = int (*)(const uint8_t* const planes[], const int strides[], uint8_t* dst, int dstStride,
                                 int width, int height);
    // A packed layout into 32-bit rows; RGB24 output then goes through a strip of those.
    using PackedToArgb = int (*)(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                                 int height);

private:
    PixelConverter() = default;
    static std::optional<PixelConverter> Make(int width, int height, VideoSubtype output);
    bool UseSwscale(AVPixelFormat input, bool fullRange);
    void SourcePlanes(const uint8_t* src, const uint8_t* planes[4], int strides[4]) const;
    void ConvertThroughStrip(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride);

    WholePicture whole_ = nullptr;
    PackedToArgb packedToArgb_ = nullptr;
    std::vector<uint8_t> strip_;  // 32-bit rows between the two steps of packedToArgb_
    SwsContextPtr sws_;
    VideoSubtype input_ = VideoSubtype::YUY2;
    bool inputTopDown_ = false;
    bool outputTopDown_ = false;
    VideoSubtype output_ = VideoSubtype::RGB24;
    int width_ = 0;
    int height_ = 0;
    size_t inputSize_ = 0;
    size_t outputSize_ = 0;
};

}  // namespace dshow
