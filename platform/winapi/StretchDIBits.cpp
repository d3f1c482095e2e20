#include "winapi/StretchDIBits.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Bgr {
    BYTE b, g, r;
};

// One colour channel of a packed pixel, scaled to 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(DWORD m) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1u))
            ++shift;
        while ((m >> (shift + bits)) & 1u)
            ++bits;
    }
    BYTE Extract(DWORD pixel) const
    {
        if (!bits)
            return 0;
        DWORD v = (pixel & mask) >> shift;
        return bits >= 8 ? static_cast<BYTE>(v >> (bits - 8))
                         : static_cast<BYTE>((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
    }
};

class SourceDib {
public:
    bool Open(const void* bits, const BITMAPINFO* info)
    {
        if (!bits || !info)
            return false;
        const BITMAPINFOHEADER& h = info->bmiHeader;
        if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes > 1)
            return false;
        bitCount_ = h.biBitCount;
        width_ = h.biWidth;
        height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        topDown_ = h.biHeight < 0;
        stride_ = DibRowBytes(width_, bitCount_);
        bits_ = static_cast<const BYTE*>(bits);
        DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (bitCount_ == 32)
            masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
        if (h.biCompression == BI_BITFIELDS) {
            if (bitCount_ != 16 && bitCount_ != 32)
                return false;
            std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + h.biSize, sizeof masks);
        } else if (h.biCompression != BI_RGB) {
            return false;
        }
        red_ = Channel(masks[0]);
        green_ = Channel(masks[1]);
        blue_ = Channel(masks[2]);
        return bitCount_ == 16 || bitCount_ == 24 || bitCount_ == 32;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Row y of the picture, counted from its top.
    const BYTE* Row(int y) const
    {
        int stored = topDown_ ? y : height_ - 1 - y;
        return bits_ + static_cast<std::ptrdiff_t>(stored) * stride_;
    }

    Bgr Pixel(const BYTE* row, int x) const
    {
        switch (bitCount_) {
        case 24: {
            const BYTE* p = row + 3 * x;
            return {p[0], p[1], p[2]};
        }
        case 16: {
            DWORD v = static_cast<DWORD>(row[2 * x]) | (static_cast<DWORD>(row[2 * x + 1]) << 8);
            return {blue_.Extract(v), green_.Extract(v), red_.Extract(v)};
        }
        default: {
            DWORD v;
            std::memcpy(&v, row + 4 * x, 4);
            return {blue_.Extract(v), green_.Extract(v), red_.Extract(v)};
        }
        }
    }

private:
    const BYTE* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    LONG stride_ = 0;
    bool topDown_ = false;
    Channel red_{0}, green_{0}, blue_{0};
};

void Store(BYTE* row, int x, int bitsPerPixel, Bgr c)
{
    switch (bitsPerPixel) {
    case 24:
        row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
        break;
    case 32:
        row[4 * x] = c.b, row[4 * x + 1] = c.g, row[4 * x + 2] = c.r, row[4 * x + 3] = 0xFF;
        break;
    case 16: {
        WORD v = static_cast<WORD>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        row[2 * x] = static_cast<BYTE>(v), row[2 * x + 1] = static_cast<BYTE>(v >> 8);
        break;
    }
    case 15: {
        WORD v = static_cast<WORD>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        row[2 * x] = static_cast<BYTE>(v), row[2 * x + 1] = static_cast<BYTE>(v >> 8);
        break;
    }
    }
}

// Maps destination offsets 0..destExtent-1 onto source offsets (nearest neighbour),
// with mirroring when exactly one of the extents is negative.
std::vector<int> Mapping(int& destStart, int destExtent, int srcStart, int srcExtent)
{
    bool mirror = (destExtent < 0) != (srcExtent < 0);
    if (destExtent < 0)
        destStart += destExtent, destExtent = -destExtent;
    if (srcExtent < 0)
        srcStart += srcExtent, srcExtent = -srcExtent;
    std::vector<int> map(static_cast<std::size_t>(destExtent));
    for (int i = 0; i < destExtent; ++i) {
        int s = static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * srcExtent) / (2 * static_cast<std::int64_t>(destExtent)));
        map[static_cast<std::size_t>(i)] = srcStart + (mirror ? srcExtent - 1 - s : s);
    }
    return map;
}

} // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop)
{
    if (!hdc || rop != SRCCOPY || usage > DIB_PAL_COLORS)
        return 0;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return 0;
    const int dstBits = hdc->SurfaceBitsPerPixel();
    if (dstBits != 15 && dstBits != 16 && dstBits != 24 && dstBits != 32)
        return 0;
    SourceDib source;
    if (!source.Open(bits, info))
        return 0;

    // Both extents negative mirror twice: the same rectangles, drawn straight. Callers
    // pass a top-down DIB's negative height as both heights.
    if (destWidth < 0 && srcWidth < 0)
        destWidth = -destWidth, srcWidth = -srcWidth;
    if (destHeight < 0 && srcHeight < 0)
        destHeight = -destHeight, srcHeight = -srcHeight;
    std::vector<int> columns = Mapping(xDest, destWidth, xSrc, srcWidth);
    std::vector<int> rows = Mapping(yDest, destHeight, ySrc, srcHeight);
    const int surfaceWidth = hdc->SurfaceWidth();
    const int surfaceHeight = hdc->SurfaceHeight();

    int written = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int y = yDest + static_cast<int>(i);
        int sy = rows[i];
        if (y < 0 || y >= surfaceHeight || sy < 0 || sy >= source.Height())
            continue;
        const BYTE* srcRow = source.Row(sy);
        BYTE* dstRow = hdc->SurfaceRow(y);
        bool any = false;
        for (std::size_t j = 0; j < columns.size(); ++j) {
            int x = xDest + static_cast<int>(j);
            int sx = columns[j];
            if (x < 0 || x >= surfaceWidth || sx < 0 || sx >= source.Width())
                continue;
            Store(dstRow, x, dstBits, source.Pixel(srcRow, sx));
            any = true;
        }
        written += any ? 1 : 0;
    }
    if (written)
        hdc->SurfaceChanged();
    return written;
}
