// The effects the main window applies to every grabbed frame, chosen by the index of its
// effect radio group: 0 edge detection, 1 negative, 2 normal, 3 grey, 4 stop. They work on
// 24-bit bitmaps (blue, green, red per pixel) in place, through the scan lines.
#pragma once

#include "vcl/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum TFrameEffect { feEdges, feNegative, feNormal, feGrey, feStop };

// The blue bytes of the frame the edge effect works on, read by column and row. It covers
// 1300 x 1300 pixels from the start, so frames up to that size never allocate; a larger
// frame (a 1080p camera) makes it grow once instead of being refused. Cells are kept row
// by row, the order in which the effect walks the frame, with a border of zero cells
// around the frame so that the effect reads every neighbour without a bounds check.
class TBluePlane {
public:
    TBluePlane();

    // The blue byte at (x, y), or 0 outside the loaded frame.
    int At(int x, int y) const
    {
        return x >= 0 && x < width_ && y >= 0 && y < height_ ? Row(y)[x] : 0;
    }
    // The cells of row y, -1 <= y <= the frame's height; cells -1 and width of every row,
    // and all of rows -1 and height, are the zero border.
    const std::int32_t* Row(int y) const { return cells_.data() + Offset(y); }
    std::int32_t* Row(int y) { return cells_.data() + Offset(y); }

    // Lays the plane out for a frame of this size with its border zeroed, ready for the
    // frame's rows to be copied in.
    void Prepare(int width, int height);
    // Copies the blue bytes of row y of the prepared frame from its scan line.
    [[gnu::always_inline]] void LoadRow(int y, const std::uint8_t* __restrict bgr)
    {
        std::int32_t* __restrict cells = Row(y);
        const int width = width_; // a local, or every store could change it
        for (int x = 0; x < width; ++x)
            cells[x] = bgr[3 * x];
    }

private:
    std::size_t Offset(int y) const { return std::size_t(y + 1) * stride_ + 1; }

    std::vector<std::int32_t> cells_;
    std::size_t stride_ = 2;
    int width_ = 0;
    int height_ = 0;
};

extern TBluePlane BluePlane;

// The Sobel gradients at a cell, from its neighbours n(dx, dy) with dx, dy in -1..1: GY is
// the row below minus the row above, GX the right column minus the left one, each with
// weights 1, 2, 1.
template <class Neighbour>
[[gnu::always_inline]] inline int SobelY(Neighbour n)
{
    return n(-1, 1) + 2 * n(0, 1) + n(1, 1) - n(-1, -1) - 2 * n(0, -1) - n(1, -1);
}
template <class Neighbour>
[[gnu::always_inline]] inline int SobelX(Neighbour n)
{
    return n(1, -1) + 2 * n(1, 0) + n(1, 1) - n(-1, -1) - 2 * n(-1, 0) - n(-1, 1);
}

// Clipped magnitudes of the Sobel gradients of BluePlane at (x, y): row below minus row
// above, and right column minus left column, each with weights 1, 2, 1. A value above 255
// reads as 255, any other as its absolute value (so one below -255 stays above 255).
int GradientY(int x, int y);
int GradientX(int x, int y);

// Applies the effect of radio item `itemIndex` to `frame`; true when the frame is to be
// shown. Stop, no selection (-1), any other index and a bitmap that is not 24-bit leave
// the frame untouched and unshown.
bool ApplyFrameEffect(TBitmap& frame, int itemIndex);
