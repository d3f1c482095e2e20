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
    stride_ = std::size_t(width) + 2;
    const std::size_t cells = stride_ * (std::size_t(height) + 2);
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

void TBluePlane::Load(TBitmap& frame)
{
    const int width = frame.Width, height = frame.Height;
    Prepare(width, height);
    for (int y = 0; y < height; ++y)
        LoadRow(y, static_cast<const std::uint8_t*>(frame.ScanLine[y]));
}

int GradientY(int x, int y)
{
    const TBluePlane& n = BluePlane;
    return Clip(n.At(x - 1, y + 1) + 2 * n.At(x, y + 1) + n.At(x + 1, y + 1) - n.At(x - 1, y - 1) -
                2 * n.At(x, y - 1) - n.At(x + 1, y - 1));
}

int GradientX(int x, int y)
{
    const TBluePlane& n = BluePlane;
    return Clip(n.At(x + 1, y - 1) + 2 * n.At(x + 1, y) + n.At(x + 1, y + 1) - n.At(x - 1, y - 1) -
                2 * n.At(x - 1, y) - n.At(x - 1, y + 1));
}

bool ApplyFrameEffect(TBitmap& frame, int itemIndex)
{
    return ApplyFrameEffect(frame, itemIndex, AvailableEffectKernels().back());
}
