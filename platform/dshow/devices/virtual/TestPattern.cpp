/*
 * Draws numbered test frames as grey rectangles over a colour-bar background rendered beforehand.
 * RenderBackground sends the bars through Adjust and stores them in three pixel layouts, so a
 * change of adjustments costs one full redraw and a frame starts as a plain copy. MovingParts then
 * lists the rectangles in paint order, and FillYuy2 or FillDib paints them, clipped to the
 * picture. The Render methods only read this state, but SetAdjustments rewrites it without a lock,
 * so the two must not overlap on different threads.
 */
#include "dshow/devices/virtual/TestPattern.h"

#include "dshow/devices/virtual/DigitFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dshow {
namespace {

constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;
constexpr uint8_t kStripGrey = 128;
// The largest 32-bit frame number, 4294967295, has 10 digits.
constexpr int kMaxDigits = 10;
// Worst case of MovingParts, which has no bounds check: 3 for the strip, the square and the plate,
// then the counter blocks, then every cell of ten glyphs. A new rectangle there needs room here.
constexpr size_t kMaxRects = 3 + TestPattern::kCounterBlocks + kMaxDigits * DigitFont::kRows * DigitFont::kColumns;

uint8_t Clamp8(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// Studio-range BT.601, the matrix every YUV-to-RGB path in the product assumes.
std::array<uint8_t, 3> ToBgr(uint8_t y, uint8_t u, uint8_t v) {
    // Undoes the studio range: the white bar's luma 180 gives 1.164 * 164 = 191, which is 75 % of
    // 255. Neutral chroma (128) leaves all three channels equal.
    const double luma = 1.164 * (y - 16);
    const double cb = u - 128;
    const double cr = v - 128;
    return {Clamp8(luma + 2.018 * cb), Clamp8(luma - 0.391 * cb - 0.813 * cr), Clamp8(luma + 1.596 * cr)};
}

// 75 % colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<std::array<uint8_t, 3>, 8> kBarsYuv{{
    {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198}, {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
}};

}  // namespace

// Even, so that a block covers whole YUY2 chroma pairs. A width of 640 gives 18, and the 34 blocks
// take 612 pixels; below a width of 68 the minimum of 2 makes the last blocks run off the picture,
// where the fill clips them.
int TestPattern::CounterBlockWidth(int width) { return std::max(2, (width / kCounterBlocks) & ~1); }
// Rounded up to a multiple of 8: height 480 gives 20, then 24; height 1080 gives 45, then 48.
int TestPattern::CounterStripHeight(int height) { return std::max(8, (height / 24 + 7) & ~7); }

TestPattern::TestPattern(int width, int height)
    : width_(std::max(width, 2)), height_(std::max(height, 2)) {
    RenderBackground();
}

void TestPattern::SetAdjustments(const PictureAdjustments& adjustments) {
    if (adjustments == adjustments_) return;
    adjustments_ = adjustments;
    RenderBackground();
}

TestPattern::Yuv TestPattern::Adjust(Yuv colour) const {
    constexpr double kRange = 219.0;  // studio-range luma above black
    // Contrast, gain and gamma work on the distance from black (16), so black stays put under
    // them; only brightness, added last, moves it.
    double signal = (colour.y - 16) * adjustments_.contrast / 100.0;
    if (!adjustments_.automaticGain) signal *= 1.0 + adjustments_.gain / 100.0;
    // The test for a positive signal keeps pow from a negative base, which has no real result for
    // a fractional exponent. Gamma 200 turns a half-range signal of 109.5 into 219 * 0.5^0.5,
    // about 155.
    if (signal > 0 && adjustments_.gamma > 0) signal = kRange * std::pow(signal / kRange, 100.0 / adjustments_.gamma);
    const double luma = signal + 16 + adjustments_.brightness;
    const double angle = adjustments_.hue * std::numbers::pi / 180.0;
    const double gain = adjustments_.saturation / 100.0;
    const double cb = colour.u - 128.0;
    const double cr = colour.v - 128.0;
    // Hue turns the (cb, cr) vector around neutral grey and saturation scales its length: at 90
    // degrees (10, 0) becomes (0, 10).
    const double cbOut = (cb * std::cos(angle) - cr * std::sin(angle)) * gain;
    const double crOut = (cb * std::sin(angle) + cr * std::cos(angle)) * gain;
    // The limits 1 and 254 keep out 0 and 255, which 8-bit BT.601 video reserves for
    // synchronisation.
    return {uint8_t(std::clamp(std::lround(luma), 1L, 254L)), uint8_t(std::clamp(std::lround(cbOut + 128), 1L, 254L)),
            uint8_t(std::clamp(std::lround(crOut + 128), 1L, 254L))};
}

void TestPattern::RenderBackground() {
    adjustedLuma_.resize(256);
    // Grey has no chroma to rotate or scale, so one luma table covers all that MovingParts needs
    // for the square.
    for (int level = 0; level < 256; ++level) adjustedLuma_[size_t(level)] = Adjust({uint8_t(level), 128, 128}).y;

    const size_t yuyStride = RowStride(VideoSubtype::YUY2, width_);
    const size_t rgb24Stride = RowStride(VideoSubtype::RGB24, width_);
    const size_t rgb32Stride = RowStride(VideoSubtype::RGB32, width_);
    backgroundYuy2_.assign(yuyStride * size_t(height_), 0);
    backgroundRgb24_.assign(rgb24Stride * size_t(height_), 0);
    backgroundRgb32_.assign(rgb32Stride * size_t(height_), 0);

    std::array<Yuv, kBarsYuv.size()> bars{};
    for (size_t i = 0; i < bars.size(); ++i) bars[i] = Adjust({kBarsYuv[i][0], kBarsYuv[i][1], kBarsYuv[i][2]});
    const int pairs = (width_ + 1) / 2;
    std::vector<Yuv> row(static_cast<size_t>(pairs));
    // The divisor width_ + 1 keeps the index below 8 for odd widths too. At 640, pairs 0 to 40
    // fall in bar 0, pair 41 gives 656 / 641 = 1, and the last, 319, gives 7.
    for (int pair = 0; pair < pairs; ++pair)  // bars change on pixel pairs so YUY2 chroma stays clean
        row[size_t(pair)] = bars[size_t(pair) * 2 * bars.size() / size_t(width_ + 1)];

    for (int y = 0; y < height_; ++y) {
        uint8_t* yuy = backgroundYuy2_.data() + yuyStride * size_t(y);
        // DIB rows are stored bottom-up, so picture row 0 goes to the last row of the buffer.
        uint8_t* rgb24 = backgroundRgb24_.data() + rgb24Stride * size_t(height_ - 1 - y);
        uint8_t* rgb32 = backgroundRgb32_.data() + rgb32Stride * size_t(height_ - 1 - y);
        for (int x = 0; x < width_; ++x) {
            const Yuv c = row[size_t(x / 2)];
            yuy[2 * x] = c.y;
            yuy[(x & ~1) * 2 + 1] = c.u;
            // With an odd width the last pixel writes its V at byte 2 * width_ + 1, so the stride
            // has to include the whole pair.
            yuy[(x & ~1) * 2 + 3] = c.v;
            const auto bgr = ToBgr(c.y, c.u, c.v);
            std::memcpy(rgb24 + 3 * x, bgr.data(), 3);
            std::memcpy(rgb32 + 4 * x, bgr.data(), 3);
            rgb32[4 * x + 3] = 0xFF;
        }
    }
}

size_t TestPattern::MovingParts(uint32_t frame, Rect* rects) const {
    size_t count = 0;
    // Counter strip: grey ground, marker, then the 32 bits from the most significant one.
    const int stripHeight = std::min(CounterStripHeight(height_), height_);
    const int block = CounterBlockWidth(width_);
    // Painted first, since later rectangles cover earlier ones. Strip, blocks and digits use fixed
    // luma, so the adjustments don't alter the counter.
    rects[count++] = {0, 0, width_, stripHeight, kStripGrey};
    for (int i = 0; i < kCounterBlocks; ++i) {
        // Block 2 carries bit 31 and block 33 carries bit 0: for frame 5, blocks 31 and 33 are
        // white, besides the marker's block 0.
        const bool white = i < kMarkerBlocks ? i == 0 : ((frame >> (31 - (i - kMarkerBlocks))) & 1u) != 0;
        rects[count++] = {i * block, 0, block, stripHeight, white ? kWhite : kBlack};
    }

    // A square crossing the picture, so motion is visible between any two frames.
    const int side = std::max(2, (height_ / 6) & ~1);
    const int span = std::max(1, width_ - side);
    const int step = std::max(2, (width_ / 90) & ~1);
    // The 64-bit product can't overflow for late frames. At 640x480 the step is 6 and the span
    // 560, so frame 93 stands at 558 and frame 94 wraps to 4.
    const int squareX = int((uint64_t(frame) * uint64_t(step)) % uint64_t(span)) & ~1;
    const int squareY = std::max(stripHeight, height_ / 2 - side / 2);
    // In a very low picture the strip may reach the bottom; the height then becomes 0 and nothing
    // is painted.
    rects[count++] = {squareX, squareY, side, std::min(side, height_ - squareY), adjustedLuma_[kWhite]};

    // The frame number in digits on a black plate at the bottom left.
    char digits[kMaxDigits + 1] = {};
    int length = 0;
    // Digits come out lowest first, hence the reverse below; the length test makes frame 0 yield
    // one '0'.
    for (uint32_t value = frame; length == 0 || value != 0; value /= 10) digits[length++] = char('0' + value % 10);
    std::reverse(digits, digits + length);
    const int scale = std::max(1, height_ / 80);
    const int plateWidth = (length * (DigitFont::kColumns + 1) + 1) * scale;
    const int plateHeight = (DigitFont::kRows + 2) * scale;
    const int plateY = height_ - plateHeight;
    // Where the plate would touch the strip or exceed the width, the digits are left out and the
    // strip alone carries the number.
    if (plateY <= stripHeight || plateWidth > width_) return count;
    rects[count++] = {0, plateY, plateWidth, plateHeight, kBlack};
    for (int d = 0; d < length; ++d) {
        const auto& glyph = DigitFont::Glyph(digits[d] - '0');
        for (int r = 0; r < DigitFont::kRows; ++r)
            for (int c = 0; c < DigitFont::kColumns; ++c)
                if (glyph[size_t(r)] & (1u << (DigitFont::kColumns - 1 - c)))
                    rects[count++] = {(1 + d * (DigitFont::kColumns + 1) + c) * scale, plateY + (1 + r) * scale,
                                      scale, scale, kWhite};
    }
    return count;
}

void TestPattern::FillYuy2(const Rect& rect, uint8_t* dst) const {
    const size_t stride = RowStride(VideoSubtype::YUY2, width_);
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.w, width_);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.h, height_);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = dst + stride * size_t(y);
        for (int x = x0; x < x1; ++x) row[2 * x] = rect.luma;
        // Chroma only for pairs the rectangle covers fully; a half-covered pair keeps the bar's.
        for (int x = (x0 + 1) & ~1; x + 1 < x1; x += 2) row[2 * x + 1] = row[2 * x + 3] = 128;
    }
}

void TestPattern::FillDib(const Rect& rect, uint8_t* dst, int bytesPerPixel) const {
    const size_t stride = RowStride(bytesPerPixel == 3 ? VideoSubtype::RGB24 : VideoSubtype::RGB32, width_);
    const auto bgr = ToBgr(rect.luma, 128, 128);
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.w, width_);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.h, height_);
    for (int y = y0; y < y1; ++y) {
        uint8_t* pixel = dst + stride * size_t(height_ - 1 - y) + size_t(x0) * size_t(bytesPerPixel);
        // Three bytes per pixel in both layouts, so the RGB32 background's fourth byte stays 0xFF.
        for (int x = x0; x < x1; ++x, pixel += bytesPerPixel) std::memcpy(pixel, bgr.data(), 3);
    }
}

void TestPattern::RenderYuy2(uint32_t frame, uint8_t* dst) const {
    // Overwrites every byte of the picture, so nothing of an earlier frame in dst survives. dst
    // must hold the full image, as no capacity is checked here.
    std::memcpy(dst, backgroundYuy2_.data(), backgroundYuy2_.size());
    Rect rects[kMaxRects];
    const size_t count = MovingParts(frame, rects);
    for (size_t i = 0; i < count; ++i) FillYuy2(rects[i], dst);
}

void TestPattern::RenderRgb24(uint32_t frame, uint8_t* dst) const {
    std::memcpy(dst, backgroundRgb24_.data(), backgroundRgb24_.size());
    Rect rects[kMaxRects];
    const size_t count = MovingParts(frame, rects);
    for (size_t i = 0; i < count; ++i) FillDib(rects[i], dst, 3);
}

void TestPattern::RenderRgb32(uint32_t frame, uint8_t* dst) const {
    std::memcpy(dst, backgroundRgb32_.data(), backgroundRgb32_.size());
    Rect rects[kMaxRects];
    const size_t count = MovingParts(frame, rects);
    for (size_t i = 0; i < count; ++i) FillDib(rects[i], dst, 4);
}

}  // namespace dshow
