/*
 * Checks StretchDIBits by drawing pictures with a known colour formula into bitmaps and reading
 * the stored pixels back. MakeDib lays the formula out as a DIB in either row order, and the
 * readers turn bitmap bytes back into the same colour value, so drawn and expected pixels compare
 * directly. The first tests fix single rules with hand-picked rectangles; the last one crosses
 * sources, bitmap formats and rectangles and compares the results with AxisRule, a separate
 * statement of the mapping.
 */
#include "vcl/Graphics.h"
#include "winapi/StretchDIBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Header and pixels travel together because the header decides how the bytes are read. The braces
// zero the header members that are not set later.
struct Dib {
    BITMAPINFO info{};
    std::vector<std::uint8_t> bits;
};

// The picture colour of (x, y), row 0 at the top.
std::uint32_t Colour(int x, int y) { return static_cast<std::uint32_t>(((x * 37) & 0xFF) << 16 | ((y * 59) & 0xFF) << 8 | ((x * y + 3) & 0xFF)); }

// A DIB of the picture, stored bottom-up (positive height) or top-down (negative).
Dib MakeDib(int width, int height, int bitCount, bool topDown)
{
    Dib d;
    d.info.bmiHeader.biSize = 40;
    d.info.bmiHeader.biWidth = width;
    // The sign of the height is what tells a reader the row order; the picture itself is the same
    // either way.
    d.info.bmiHeader.biHeight = topDown ? -height : height;
    d.info.bmiHeader.biPlanes = 1;
    d.info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    d.info.bmiHeader.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: 13 pixels of 24 bits need 39 bytes and take 40, so
    // 7 rows take 280.
    LONG stride = DibRowBytes(width, static_cast<WORD>(bitCount));
    d.bits.assign(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
        // Picture row 0 is stored last when bottom-up: with 7 rows it goes to stored row 6, and
        // picture row 6 to stored row 0.
        std::uint8_t* row = d.bits.data() + static_cast<std::ptrdiff_t>(topDown ? y : height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = Colour(x, y);
            std::uint8_t r = static_cast<std::uint8_t>(c >> 16), g = static_cast<std::uint8_t>(c >> 8), b = static_cast<std::uint8_t>(c);
            // Other bit counts get a header and zeroed rows but no picture.
            if (bitCount == 24) {
                row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
            } else if (bitCount == 32) {
                // The fourth byte is not part of the colour; drawing ignores what it holds.
                row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = static_cast<std::uint8_t>(x + y);
            }
        }
    }
    return d;
}

// Only for 24-bit bitmaps, as it steps 3 bytes per pixel. It returns red in the high byte, the
// order Colour uses, with row 0 at the top.
std::uint32_t PixelOf(TBitmap& bitmap, int x, int y)
{
    auto* row = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y]));
    return static_cast<std::uint32_t>(row[3 * x + 2]) << 16 | static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
}

// Stretches the w x h source over the whole bitmap and returns the call's count of lines, which
// the tests compare with the bitmap's height.
int Draw(TBitmap& bitmap, const Dib& dib, int w, int h)
{
    return StretchDIBits(bitmap.Canvas->Handle, 0, 0, bitmap.Width, bitmap.Height, 0, 0, w, h, dib.bits.data(), &dib.info,
                         DIB_RGB_COLORS, SRCCOPY);
}

TEST(StretchDIBits, BottomUpAndTopDownGiveTheSamePicture)
{
    for (int bitCount : {24, 32}) {
        TBitmap fromBottomUp, fromTopDown;
        for (TBitmap* b : {&fromBottomUp, &fromTopDown}) {
            b->PixelFormat = pf24bit;
            // An odd width makes the 24-bit rows end in padding, so a wrong row stride would skew
            // the picture.
            b->SetSize(13, 7);
        }
        EXPECT_EQ(Draw(fromBottomUp, MakeDib(13, 7, bitCount, false), 13, 7), 7);
        EXPECT_EQ(Draw(fromTopDown, MakeDib(13, 7, bitCount, true), 13, 7), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(PixelOf(fromBottomUp, x, y), Colour(x, y)) << bitCount << "-bit bottom-up at " << x << "," << y;
                ASSERT_EQ(PixelOf(fromTopDown, x, y), Colour(x, y)) << bitCount << "-bit top-down at " << x << "," << y;
            }
    }
}

TEST(StretchDIBits, NegativeHeightsOnBothSidesDrawATopDownDibUpright)
{
    // As a grabbed top-down frame is drawn: the header's height, negative, for both rectangles.
    Dib dib = MakeDib(5, 4, 24, true);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.Width = 5;
    // A negative height is accepted, and reads back as its absolute value: -4 becomes 4.
    bitmap.Height = dib.info.bmiHeader.biHeight;
    ASSERT_EQ(bitmap.Height(), 4);
    // Two negative heights cancel out: the rectangle still covers rows 0 to 3 and nothing is
    // turned over.
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, 0, 0, 5, -4, 0, 0, 5, -4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(PixelOf(bitmap, x, y), Colour(x, y)) << x << "," << y;
}

TEST(StretchDIBits, OneNegativeExtentMirrors)
{
    Dib dib = MakeDib(3, 2, 24, false);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(3, 2);
    // Starting at 3 with width -3 covers columns 0 to 2 in reverse, so column 0 shows source
    // column 2. The count of lines stays positive.
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, 3, 0, -3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ(PixelOf(bitmap, x, y), Colour(2 - x, y)) << x << "," << y;
}

TEST(StretchDIBits, ScalesByNearestNeighbour)
{
    Dib dib = MakeDib(4, 2, 24, false);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(8, 6);
    EXPECT_EQ(Draw(bitmap, dib, 4, 2), 6);
    // Each source pixel becomes a block 2 wide and 3 high, hence x / 2 and y / 3. The returned 6
    // counts bitmap lines, not the 2 source lines.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(PixelOf(bitmap, x, y), Colour(x / 2, y / 3)) << x << "," << y;

    TBitmap small;
    small.PixelFormat = pf24bit;
    small.SetSize(2, 1);
    EXPECT_EQ(Draw(small, dib, 4, 2), 1);
    // When reducing, the source pixel under the centre of the destination pixel is taken. Across,
    // 4 pixels go into 2: (2 * 0 + 1) * 4 / 4 = 1 and (2 * 1 + 1) * 4 / 4 = 3. Down, 2 go into 1:
    // 1 * 2 / 2 = 1.
    EXPECT_EQ(PixelOf(small, 0, 0), Colour(1, 1));
    EXPECT_EQ(PixelOf(small, 1, 0), Colour(3, 1));
}

TEST(StretchDIBits, DrawsIntoA32BitBitmapAndFromA16BitDib)
{
    Dib dib;
    // Two pixels of 2 bytes fill a 4-byte row exactly. They are the words 0x7C00 and 0x001F,
    // stored low byte first.
    dib.info.bmiHeader = {40, 2, 1, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    // 5-5-5: pure red and pure blue.
    dib.bits = {0x00, 0x7C, 0x1F, 0x00};
    TBitmap bitmap;
    bitmap.PixelFormat = pf32bit;
    bitmap.SetSize(2, 1);
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 1);
    QImage image = bitmap.ToImage();
    // A full 5-bit channel must widen to 255, not to 248, and the result is opaque.
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF0000FFu);
}

// Each call differs from a drawable one in a single respect, and the answer to each is 0 lines: no
// device, no pixels, an empty destination, another raster operation, a place outside the bitmap, a
// compressed source, an 8-bit bitmap.
TEST(StretchDIBits, RefusesWhatItCannotDraw)
{
    Dib dib = MakeDib(4, 4, 24, false);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(4, 4);
    HDC dc = bitmap.Canvas->Handle;
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 0, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, 0x00EE0086), 0);
    EXPECT_EQ(StretchDIBits(dc, 10, 10, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0)
        << "nothing lands inside the bitmap";
    Dib rle = dib;
    rle.info.bmiHeader.biCompression = 1;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, rle.bits.data(), &rle.info, DIB_RGB_COLORS, SRCCOPY), 0);
    TBitmap indexed;
    indexed.PixelFormat = pf8bit;
    indexed.SetSize(4, 4);
    EXPECT_EQ(StretchDIBits(indexed.Canvas->Handle, 0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(StretchDIBits, ClipsToTheBitmap)
{
    Dib dib = MakeDib(4, 4, 24, true);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(3, 3);
    // The picture starts one column left of the bitmap and one row down, so only rows 1 and 2 are
    // drawn and 2 is returned. Pixel (0, 1) shows source (1, 0).
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, -1, 1, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(PixelOf(bitmap, 0, 1), Colour(1, 0));
    EXPECT_EQ(PixelOf(bitmap, 2, 2), Colour(3, 1));
    // Row 0 lies above the drawn rectangle and keeps the zero it was created with.
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0u);
}

// A 32-bit DIB that gives its standard masks in a colour-mask block, as capture formats do.
struct MaskedDib {
    // The masks must follow the header directly, because Info() passes the header's address off as
    // a BITMAPINFO, whose colour entries begin right behind it. The pointer is good only while
    // this object lives.
    BITMAPINFOHEADER header{};
    DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<std::uint8_t> bits;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};

// How a bitmap of this format stores a colour of the source picture (0xFF alpha in 32 bits,
// the top bits of each channel in 5-6-5).
std::uint32_t Stored(TPixelFormat format, std::uint32_t colour)
{
    if (format == pf32bit)
        return colour | 0xFF000000u;
    // Keeps the top 5, 6 and 5 bits: 0x804020 gives 0x10, 0x10 and 0x04, stored as 0x8204.
    if (format == pf16bit)
        return (colour >> 19 & 0x1F) << 11 | (colour >> 10 & 0x3F) << 5 | (colour >> 3 & 0x1F);
    return colour;
}

// Returns the raw stored value, with the alpha byte in 32 bits, so that it compares with what
// Stored gives. The top byte is made unsigned before its shift, as shifting it as an int could
// reach the sign bit.
std::uint32_t StoredPixel(TBitmap& bitmap, int x, int y)
{
    const auto* row = static_cast<const std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y]));
    switch (bitmap.PixelFormat()) {
    case pf32bit: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | static_cast<std::uint32_t>(row[4 * x + 3]) << 24;
    case pf16bit: return static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
    default: return PixelOf(bitmap, x, y);
    }
}

// Where destination offset i of an extent lands and which source offset it shows, read
// from the documented rule on its own: the rectangle that a negative extent names lies
// below its start, each destination pixel takes the source pixel under its centre, and the
// picture is mirrored when exactly one of the two extents is negative.
struct AxisRule {
    int dest, destExtent, src, srcExtent;
    int Count() const { return std::abs(destExtent); }
    // With dest 10 and an extent of -11, the range starts at -1 and ends at 9.
    int Dest(int i) const { return (destExtent < 0 ? dest + destExtent : dest) + i; }
    int Source(int i) const
    {
        const int d = std::abs(destExtent), s = std::abs(srcExtent);
        const int start = srcExtent < 0 ? src + srcExtent : src;
        // (2i + 1) / 2d is the pixel's centre as a fraction of the extent. Since 2i + 1 is below
        // 2d, the offset stays below s: stretching 5 to 11, i = 0 gives 5 / 22 = 0 and i = 10
        // gives 105 / 22 = 4. The long long constants keep the product from overflowing.
        const int offset = static_cast<int>((2LL * i + 1) * s / (2LL * d));
        const bool mirrored = (destExtent < 0) != (srcExtent < 0);
        return start + (mirrored ? s - 1 - offset : offset);
    }
};

TEST(StretchDIBits, EveryPlainSourceAndBitmapFormatGivesThePictureItsRectanglesName)
{
    // The bitmap is narrower but taller than the picture, so one drawing can be cut at the side
    // and still leave rows untouched below.
    constexpr int kWidth = 13, kHeight = 7, kSurfaceWidth = 11, kSurfaceHeight = 9;
    // All three bytes are equal, so the brush colour means the same whether red or blue comes
    // first.
    constexpr std::uint32_t kUntouched = 0x5A5A5A;
    struct Geometry {
        const char* what;
        int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    };
    const Geometry geometries[] = {
        {"same size, cut by the bitmap", 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight},
        {"same size, moved out on the left", -2, 1, kWidth, kHeight, 0, 0, kWidth, kHeight},
        {"a part of the source", 1, 1, 5, 4, 3, 2, 5, 4},
        {"a source rectangle beyond the picture", 0, 0, 8, 6, 9, 4, 8, 6},
        {"enlarged by an uneven ratio", 0, 0, kSurfaceWidth, kSurfaceHeight, 0, 0, 5, 4},
        {"reduced", 0, 0, 4, 3, 0, 0, kWidth, kHeight},
        {"enlarged and cut on all sides", -3, -2, 17, 12, 1, 1, 9, 5},
        {"mirrored left to right", 10, 0, -11, 7, 0, 0, 11, 7},
        {"turned upside down and reduced", 0, 8, 11, -9, 0, 0, kWidth, kHeight},
        {"both heights negative", 0, 0, kWidth, -kHeight, 0, 0, kWidth, -kHeight},
    };
    struct Source {
        const char* what;
        Dib dib;
        bool masked;
    };
    const Source sources[] = {
        {"24-bit bottom-up", MakeDib(kWidth, kHeight, 24, false), false},
        {"24-bit top-down", MakeDib(kWidth, kHeight, 24, true), false},
        {"32-bit bottom-up", MakeDib(kWidth, kHeight, 32, false), false},
        {"32-bit top-down with its masks", MakeDib(kWidth, kHeight, 32, true), true},
    };
    for (const Source& source : sources) {
        MaskedDib masked;
        masked.header = source.dib.info.bmiHeader;
        // The masked source keeps its pixels and only announces its layout through the mask block,
        // so it must draw exactly like the plain 32-bit one.
        masked.header.biCompression = BI_BITFIELDS;
        const BITMAPINFO* info = source.masked ? masked.Info() : &source.dib.info;
        for (TPixelFormat format : {pf24bit, pf32bit, pf16bit})
            for (const Geometry& g : geometries) {
                SCOPED_TRACE(std::string(source.what) + " into " + std::to_string(vcl::BitsPerPixel(format)) +
                             " bits, " + g.what);
                TBitmap bitmap;
                bitmap.PixelFormat = format;
                bitmap.SetSize(kSurfaceWidth, kSurfaceHeight);
                bitmap.Canvas->Brush->Color = static_cast<TColor>(kUntouched);
                bitmap.Canvas->FillRect(Rect(0, 0, kSurfaceWidth, kSurfaceHeight));
                // Read back instead of computed, because a 16-bit bitmap cannot hold the fill
                // colour exactly.
                const std::uint32_t untouched = StoredPixel(bitmap, 0, 0);

                const int lines = StretchDIBits(bitmap.Canvas->Handle, g.xDest, g.yDest, g.destWidth, g.destHeight,
                                                g.xSrc, g.ySrc, g.srcWidth, g.srcHeight, source.dib.bits.data(), info,
                                                DIB_RGB_COLORS, SRCCOPY);

                // Both extents negative name the same rectangles as both positive.
                const bool flipX = g.destWidth < 0 && g.srcWidth < 0, flipY = g.destHeight < 0 && g.srcHeight < 0;
                // AxisRule would place a negative extent before its start, so a pair of negative
                // signs is dropped first: a height of -7 from row 0 then covers rows 0 to 6.
                const AxisRule across{g.xDest, flipX ? -g.destWidth : g.destWidth, g.xSrc, flipX ? -g.srcWidth : g.srcWidth};
                const AxisRule down{g.yDest, flipY ? -g.destHeight : g.destHeight, g.ySrc, flipY ? -g.srcHeight : g.srcHeight};
                std::vector<std::uint32_t> expected(kSurfaceWidth * kSurfaceHeight, untouched);
                std::vector<bool> rowWritten(kSurfaceHeight, false);
                for (int i = 0; i < down.Count(); ++i)
                    for (int j = 0; j < across.Count(); ++j) {
                        // Source rows count from the top of the picture for bottom-up and top-down
                        // DIBs alike.
                        const int x = across.Dest(j), y = down.Dest(i), sx = across.Source(j), sy = down.Source(i);
                        if (x < 0 || x >= kSurfaceWidth || y < 0 || y >= kSurfaceHeight || sx < 0 || sx >= kWidth ||
                            sy < 0 || sy >= kHeight)
                            continue;
                        expected[y * kSurfaceWidth + x] = Stored(format, Colour(sx, sy));
                        // Only rows that receive a pixel count. With source rows 4 to 9 asked of a
                        // picture of 7, rows 4, 5 and 6 exist and the call must return 3.
                        rowWritten[y] = true;
                    }
                EXPECT_EQ(lines, std::count(rowWritten.begin(), rowWritten.end(), true));
                // The whole surface is compared, so a stray write outside the rectangle fails as
                // surely as a wrong colour inside it.
                for (int y = 0; y < kSurfaceHeight; ++y)
                    for (int x = 0; x < kSurfaceWidth; ++x)
                        ASSERT_EQ(StoredPixel(bitmap, x, y), expected[y * kSurfaceWidth + x]) << "at " << x << "," << y;
            }
    }
}

} // namespace
