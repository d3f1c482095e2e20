// The frame effects exactly as they are defined, written plainly (the edge effect walks
// a column-first table with zero neighbours outside the frame), for checking what the
// viewer shows against a reading of the definition that shares no code with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace effectdefinition {

// A 24-bit picture, rows top first, three bytes (blue, green, red) per pixel, no padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t* Pixel(int x, int y) { return &bytes[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline int Clipped(int v) { return v > 255 ? 255 : std::abs(v); }

// Item 0 edge detection, 1 negative, 2 normal, 3 grey; the picture is changed in place.
inline void Apply(Picture& p, int item)
{
    if (item == 0) {
        std::vector<std::vector<int>> plane(static_cast<std::size_t>(p.width), std::vector<int>(p.height));
        for (int x = 0; x < p.width; ++x)
            for (int y = 0; y < p.height; ++y)
                plane[x][y] = p.Pixel(x, y)[0];
        auto n = [&](int i, int j) { return i >= 0 && i < p.width && j >= 0 && j < p.height ? plane[i][j] : 0; };
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int gy = n(x - 1, y + 1) + 2 * n(x, y + 1) + n(x + 1, y + 1) - n(x - 1, y - 1) -
                               2 * n(x, y - 1) - n(x + 1, y - 1);
                const int gx = n(x + 1, y - 1) + 2 * n(x + 1, y) + n(x + 1, y + 1) - n(x - 1, y - 1) -
                               2 * n(x - 1, y) - n(x - 1, y + 1);
                const int s = Clipped(gy) + Clipped(gx);
                std::uint8_t* pixel = p.Pixel(x, y);
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(s > 255 ? 255 : s);
            }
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

} // namespace effectdefinition
