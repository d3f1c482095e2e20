// The frame effects exactly as they are defined, written plainly (the edge effect walks
// a column-first table with zero neighbours outside the frame), for checking what the
// viewer shows against a reading of the definition that shares no code with it, and for
// timing the viewer's effects against it.
#pragma once

#include "vcl/Graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace effectdefinition {

// A 24-bit picture, rows top first, three bytes (blue, green, red) per pixel, no padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t* Pixel(int x, int y) { return &bytes[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The pixels of a 24-bit bitmap, without the padding of its scan lines.
inline Picture PictureOf(TBitmap& bitmap)
{
    Picture picture{bitmap.Width, bitmap.Height, {}};
    picture.bytes.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.Pixel(0, y), bitmap.ScanLine[y], static_cast<std::size_t>(picture.width) * 3);
    return picture;
}

inline int Clipped(int v) { return v > 255 ? 255 : std::abs(v); }

// The edge effect's table of blue bytes, indexed by column first. The definition's has
// 1300 x 1300 cells; a larger side takes larger frames.
class EdgeTable {
public:
    explicit EdgeTable(int side = 1300) : side_(side), cells_(static_cast<std::size_t>(side) * side) {}

    // Copy pass, then output pass, both row by row.
    void Apply(Picture& p)
    {
        width_ = p.width;
        height_ = p.height;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                cells_[static_cast<std::size_t>(x) * side_ + y] = p.Pixel(x, y)[0];
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int s = GradientY(x, y) + GradientX(x, y);
                std::uint8_t* pixel = p.Pixel(x, y);
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(s > 255 ? 255 : s);
            }
    }

    int GradientY(int x, int y) const
    {
        return Clipped(N(x - 1, y + 1) + 2 * N(x, y + 1) + N(x + 1, y + 1) - N(x - 1, y - 1) - 2 * N(x, y - 1) -
                       N(x + 1, y - 1));
    }
    int GradientX(int x, int y) const
    {
        return Clipped(N(x + 1, y - 1) + 2 * N(x + 1, y) + N(x + 1, y + 1) - N(x - 1, y - 1) - 2 * N(x - 1, y) -
                       N(x - 1, y + 1));
    }

private:
    int N(int i, int j) const
    {
        return i >= 0 && i < width_ && j >= 0 && j < height_ ? cells_[static_cast<std::size_t>(i) * side_ + j] : 0;
    }

    int side_;
    std::vector<std::int32_t> cells_;
    int width_ = 0;
    int height_ = 0;
};

// Item 0 edge detection through `table`, 1 negative, 2 normal, 3 grey; the picture is
// changed in place. Any other item leaves it as it is.
inline void Apply(Picture& p, int item, EdgeTable& table)
{
    if (item == 0) {
        table.Apply(p);
    } else if (item == 1) {
        for (std::uint8_t& b : p.bytes)
            b = static_cast<std::uint8_t>(255 - b);
    } else if (item == 3) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                std::uint8_t* pixel = p.Pixel(x, y);
                pixel[0] = pixel[1] = pixel[2];
            }
    }
}

// The same through a table of its own.
inline void Apply(Picture& p, int item)
{
    EdgeTable table(std::max({1300, p.width, p.height}));
    Apply(p, item, table);
}

} // namespace effectdefinition
