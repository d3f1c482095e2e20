#include "winapi/StretchDIBits.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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
        plainBytes_ = bitCount_ == 24 || (bitCount_ == 32 && masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF);
        return bitCount_ == 16 || bitCount_ == 24 || bitCount_ == 32;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    // Pixels stored as blue, green, red bytes (24 bits), or as those and an unused byte (32
    // bits with the standard masks): what the fast paths copy without unpacking channels.
    bool PlainBytes() const { return plainBytes_; }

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
    bool plainBytes_ = false;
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


// The nearest-neighbour mapping along one axis: destination offsets 0..Count()-1 (from
// DestStart()) onto source positions, each destination pixel sampled at its centre, and
// mirrored when exactly one of the extents is negative.
class Axis {
public:
    Axis(int destStart, int destExtent, int srcStart, int srcExtent) : mirror_((destExtent < 0) != (srcExtent < 0))
    {
        if (destExtent < 0)
            destStart += destExtent, destExtent = -destExtent;
        if (srcExtent < 0)
            srcStart += srcExtent, srcExtent = -srcExtent;
        destStart_ = destStart, count_ = destExtent, srcStart_ = srcStart, srcExtent_ = srcExtent;
    }

    int DestStart() const { return destStart_; }
    int Count() const { return count_; }
    bool Mirrored() const { return mirror_; }
    // Every destination pixel takes the source pixel at the same offset.
    bool OneToOne() const { return count_ == srcExtent_ && !mirror_; }

    std::int64_t Offset(int i) const
    {
        return ((2 * static_cast<std::int64_t>(i) + 1) * srcExtent_) / (2 * static_cast<std::int64_t>(count_));
    }
    std::int64_t Source(int i) const { return srcStart_ + (mirror_ ? srcExtent_ - 1 - Offset(i) : Offset(i)); }

    // The offsets whose destination lies in [0, destLimit) and whose source lies in
    // [0, srcLimit): one run, as the source moves one way only.
    struct Range {
        int first;
        int end;
        bool Empty() const { return first >= end; }
    };
    Range Inside(int destLimit, int srcLimit) const
    {
        int first = static_cast<int>(std::max<std::int64_t>(0, -static_cast<std::int64_t>(destStart_)));
        int end = static_cast<int>(std::min<std::int64_t>(count_, static_cast<std::int64_t>(destLimit) - destStart_));
        // First offsets whose source is past the low end, and past the high end, going
        // the way the source moves.
        auto firstWhere = [&](auto past) {
            int lo = 0, hi = count_;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (past(Source(mid)))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        if (!mirror_) {
            first = std::max(first, firstWhere([](std::int64_t s) { return s >= 0; }));
            end = std::min(end, firstWhere([&](std::int64_t s) { return s >= srcLimit; }));
        } else {
            first = std::max(first, firstWhere([&](std::int64_t s) { return s < srcLimit; }));
            end = std::min(end, firstWhere([](std::int64_t s) { return s < 0; }));
        }
        return {first, end};
    }

private:
    bool mirror_;
    int destStart_ = 0, count_ = 0, srcStart_ = 0, srcExtent_ = 0;
};

std::uint32_t Load32(const BYTE* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Put32(BYTE* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

constexpr std::uint32_t kOpaque = 0xFF000000u;

// `count` pixels from plain B, G, R(, x) bytes to 24 or 32 bits, the fourth byte opaque.
void CopyPixels(const BYTE* src, int srcBits, BYTE* dst, int dstBits, int count)
{
    if (srcBits == dstBits && srcBits == 24) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 3);
    } else if (srcBits == 24) {
        libyuv::RGB24ToARGB(src, 0, dst, 0, count, 1);
    } else if (dstBits == 24) {
        libyuv::ARGBToRGB24(src, 0, dst, 0, count, 1);
    } else {
        for (int i = 0; i < count; ++i)
            Put32(dst + 4 * i, Load32(src + 4 * i) | kOpaque);
    }
}

// Pixels of a scaled row, each from the source byte offset the table gives.
template <int SrcBits, int DstBits>
void GatherPixels(const BYTE* src, BYTE* dst, const std::ptrdiff_t* offsets, int count)
{
    for (int i = 0; i < count; ++i) {
        const BYTE* p = src + offsets[i];
        if constexpr (DstBits == 24) {
            dst[3 * i] = p[0], dst[3 * i + 1] = p[1], dst[3 * i + 2] = p[2];
        } else if constexpr (SrcBits == 32) {
            Put32(dst + 4 * i, Load32(p) | kOpaque);
        } else {
            Put32(dst + 4 * i, (p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16) |
                                   kOpaque);
        }
    }
}

using GatherRow = void (*)(const BYTE*, BYTE*, const std::ptrdiff_t*, int);

GatherRow GatherFor(int srcBits, int dstBits)
{
    if (srcBits == 24)
        return dstBits == 24 ? GatherPixels<24, 24> : GatherPixels<24, 32>;
    return dstBits == 24 ? GatherPixels<32, 24> : GatherPixels<32, 32>;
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
    const Axis columns(xDest, destWidth, xSrc, srcWidth);
    const Axis rows(yDest, destHeight, ySrc, srcHeight);
    const Axis::Range across = columns.Inside(hdc->SurfaceWidth(), source.Width());
    const Axis::Range down = rows.Inside(hdc->SurfaceHeight(), source.Height());
    if (across.Empty() || down.Empty())
        return 0;

    // What frames are: plain pixels of 24 or 32 bits, copied a row at a time (a flip at
    // most) or picked out of their rows through a table of source offsets when scaled, a
    // band of columns at a time. Anything else goes pixel by pixel.
    const int srcBytes = source.BitCount() / 8, dstBytes = dstBits / 8;
    const bool plain = source.PlainBytes() && (dstBits == 24 || dstBits == 32) && !columns.Mirrored();
    if (plain && columns.OneToOne()) {
        const int x = columns.DestStart() + across.first;
        const std::int64_t sx = columns.Source(across.first);
        for (int i = down.first; i < down.end; ++i)
            CopyPixels(source.Row(static_cast<int>(rows.Source(i))) + sx * srcBytes, source.BitCount(),
                       hdc->SurfaceRow(rows.DestStart() + i) + x * dstBytes, dstBits, across.end - across.first);
    } else if (plain) {
        constexpr int kBand = 512;
        std::ptrdiff_t offsets[kBand];
        const GatherRow gather = GatherFor(source.BitCount(), dstBits);
        for (int first = across.first; first < across.end; first += kBand) {
            const int count = std::min(kBand, across.end - first);
            for (int j = 0; j < count; ++j)
                offsets[j] = static_cast<std::ptrdiff_t>(columns.Source(first + j)) * srcBytes;
            const int x = columns.DestStart() + first;
            for (int i = down.first; i < down.end; ++i)
                gather(source.Row(static_cast<int>(rows.Source(i))), hdc->SurfaceRow(rows.DestStart() + i) + x * dstBytes,
                       offsets, count);
        }
    } else {
        for (int i = down.first; i < down.end; ++i) {
            const BYTE* srcRow = source.Row(static_cast<int>(rows.Source(i)));
            BYTE* dstRow = hdc->SurfaceRow(rows.DestStart() + i);
            for (int j = across.first; j < across.end; ++j)
                Store(dstRow, columns.DestStart() + j, dstBits, source.Pixel(srcRow, static_cast<int>(columns.Source(j))));
        }
    }
    hdc->SurfaceChanged();
    return down.end - down.first;
}
