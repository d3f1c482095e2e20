/*
 * Holds the plane of blue bytes that the edge effect loads and the gradient lookups read, and
 * sends each frame through the widest kernel set the processor runs.
 */
#include "app/FrameEffects.h"

#include "app/EffectKernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Large enough for 1300 x 1300 frames with their border.
constexpr std::size_t kInitialCells = std::size_t{1302} * 1302;

int Clip(int v) { return v > 255 ? 255 : std::abs(v); }

} // namespace

TBluePlane BluePlane;

TBluePlane::TBluePlane() : cells_(kInitialCells) {}

void TBluePlane::Prepare(int width, int height)
{
    // Set before the first Row call, whose offset depends on it; a 640 x 480 frame gets a stride
    // of 642 and 642 * 482 = 309444 cells.
    stride_ = std::size_t(width) + 2;
    const std::size_t cells = stride_ * (std::size_t(height) + 2);
    // Grows only; cells inside the border may hold an earlier frame's values until LoadRow.
    if (cells > cells_.size())
        cells_.resize(cells);
    width_ = width;
    height_ = height;
    std::fill_n(Row(-1) - 1, stride_, 0);
    std::fill_n(Row(height) - 1, stride_, 0);
    for (int y = 0; y < height; ++y) {
        Row(y)[-1] = 0;
        Row(y)[width] = 0;
    }
}

namespace {

// The neighbours of (x, y) in BluePlane, 0 outside the frame.
auto BlueAround(int x, int y)
{
    return [x, y](int dx, int dy) { return BluePlane.At(x + dx, y + dy); };
}

} // namespace

int GradientY(int x, int y) { return Clip(SobelY(BlueAround(x, y))); }

int GradientX(int x, int y) { return Clip(SobelX(BlueAround(x, y))); }

bool ApplyFrameEffect(TBitmap& frame, int itemIndex)
{
    return ApplyFrameEffect(frame, itemIndex, AvailableEffectKernels().back());
}
