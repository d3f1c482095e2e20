#pragma once
// The picture of the virtual test camera: colour bars, a square moving a little every frame,
// the frame number in digits, and a strip of blocks at the top that carries the same number
// in binary so tests can tell frames apart from the pixels alone.
// The still parts are rendered once per size and adjustment; a frame copies them and draws
// only what moves.
#include "dshow/media/VideoSubtype.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dshow {

// Processing-amplifier settings of the picture; the defaults leave it unchanged.
struct PictureAdjustments {
    int brightness = 0;    // -100..100, added to luma
    int contrast = 100;    // 0..200 percent
    int saturation = 100;  // 0..200 percent
    int hue = 0;           // -180..180 degrees
    int gamma = 100;       // 1..500, luma above black raised to the power 100 / gamma
    int gain = 0;          // 0..100 percent more signal above black, unless automatic
    bool automaticGain = true;  // the camera keeps its own level: no gain
    bool operator==(const PictureAdjustments&) const = default;
};

class TestPattern {
public:
    TestPattern(int width, int height);

    void SetAdjustments(const PictureAdjustments& adjustments);
    const PictureAdjustments& Adjustments() const { return adjustments_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Top-down YUY2, rows of RowStride(YUY2, width) bytes.
    void RenderYuy2(uint32_t frame, uint8_t* dst) const;
    // Bottom-up DIBs (B, G, R[, X]) with rows padded to 4 bytes.
    void RenderRgb24(uint32_t frame, uint8_t* dst) const;
    void RenderRgb32(uint32_t frame, uint8_t* dst) const;

    // Geometry of the counter strip, shared with the reader.
    static constexpr int kMarkerBlocks = 2;  // white then black, before the 32 bits
    static constexpr int kCounterBlocks = kMarkerBlocks + 32;
    static int CounterBlockWidth(int width);
    static int CounterStripHeight(int height);

private:
    struct Rect {
        int x, y, w, h;
        uint8_t luma;  // moving parts are grey levels, so they need no chroma of their own
    };
    struct Yuv {
        uint8_t y, u, v;
    };

    void RenderBackground();
    Yuv Adjust(Yuv colour) const;
    size_t MovingParts(uint32_t frame, Rect* rects) const;
    void FillYuy2(const Rect& rect, uint8_t* dst) const;
    void FillDib(const Rect& rect, uint8_t* dst, int bytesPerPixel) const;

    int width_;
    int height_;
    PictureAdjustments adjustments_;
    std::vector<uint8_t> backgroundYuy2_;
    std::vector<uint8_t> backgroundRgb24_;
    std::vector<uint8_t> backgroundRgb32_;
    std::vector<uint8_t> adjustedLuma_;  // grey level after brightness and contrast
};

}  // namespace dshow
