#include "app/FrameEffects.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kPlaneSide = 1300;

std::uint8_t* ScanRow(TBitmap& frame, int y) { return static_cast<std::uint8_t*>(frame.ScanLine[y]); }

int Clip(int v) { return v > 255 ? 255 : std::abs(v); }

void Negative(TBitmap& frame, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = ScanRow(frame, y);
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
    }
}

void Grey(TBitmap& frame, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = ScanRow(frame, y);
        for (int x = 0; x < width; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2];
    }
}

void SetEdge(std::uint8_t* pixel, int sum)
{
    pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

void Edges(TBitmap& frame, int width, int height)
{
    BluePlane.Load(frame);
    // Reads only the plane, so pixels written here do not feed their neighbours. Inside
    // the frame all eight neighbours exist and are read straight from the rows; the
    // border goes through the gradients, which count the outside as 0.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = ScanRow(frame, y);
        const bool innerRow = y > 0 && y < height - 1;
        const std::int32_t* above = innerRow ? BluePlane.Row(y - 1) : nullptr;
        const std::int32_t* here = BluePlane.Row(y);
        const std::int32_t* below = innerRow ? BluePlane.Row(y + 1) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (!innerRow || x == 0 || x == width - 1) {
                SetEdge(row + 3 * x, GradientY(x, y) + GradientX(x, y));
                continue;
            }
            const int gy = below[x - 1] + 2 * below[x] + below[x + 1] - above[x - 1] - 2 * above[x] - above[x + 1];
            const int gx = above[x + 1] + 2 * here[x + 1] + below[x + 1] - above[x - 1] - 2 * here[x - 1] - below[x - 1];
            SetEdge(row + 3 * x, Clip(gy) + Clip(gx));
        }
    }
}

} // namespace

TBluePlane BluePlane;

TBluePlane::TBluePlane()
    : cells_(std::size_t{kPlaneSide} * kPlaneSide), columns_(kPlaneSide), rows_(kPlaneSide)
{
}

void TBluePlane::Load(TBitmap& frame)
{
    const int width = frame.Width, height = frame.Height;
    if (width > columns_ || height > rows_) {
        columns_ = std::max(columns_, width);
        rows_ = std::max(rows_, height);
        cells_.assign(std::size_t(columns_) * std::size_t(rows_), 0);
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = ScanRow(frame, y);
        std::int32_t* cells = cells_.data() + std::size_t(y) * std::size_t(columns_);
        for (int x = 0; x < width; ++x)
            cells[x] = row[3 * x];
    }
    width_ = width;
    height_ = height;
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
    if (itemIndex < feEdges || itemIndex >= feStop || frame.PixelFormat != pf24bit)
        return false;
    const int width = frame.Width, height = frame.Height;
    switch (static_cast<TFrameEffect>(itemIndex)) {
    case feEdges:
        Edges(frame, width, height);
        break;
    case feNegative:
        Negative(frame, width, height);
        break;
    case feGrey:
        Grey(frame, width, height);
        break;
    default: // normal: shown as grabbed
        break;
    }
    return true;
}
