#include "vcl/Graphics.h"
#include "winapi/StretchDIBits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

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
    d.info.bmiHeader.biHeight = topDown ? -height : height;
    d.info.bmiHeader.biPlanes = 1;
    d.info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    d.info.bmiHeader.biCompression = BI_RGB;
    LONG stride = DibRowBytes(width, static_cast<WORD>(bitCount));
    d.bits.assign(static_cast<std::size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = d.bits.data() + static_cast<std::ptrdiff_t>(topDown ? y : height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = Colour(x, y);
            std::uint8_t r = static_cast<std::uint8_t>(c >> 16), g = static_cast<std::uint8_t>(c >> 8), b = static_cast<std::uint8_t>(c);
            if (bitCount == 24) {
                row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
            } else if (bitCount == 32) {
                row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0;
            }
        }
    }
    return d;
}

std::uint32_t PixelOf(TBitmap& bitmap, int x, int y)
{
    auto* row = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y]));
    return static_cast<std::uint32_t>(row[3 * x + 2]) << 16 | static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
}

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
    bitmap.Height = dib.info.bmiHeader.biHeight;
    ASSERT_EQ(bitmap.Height(), 4);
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
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(PixelOf(bitmap, x, y), Colour(x / 2, y / 3)) << x << "," << y;

    TBitmap small;
    small.PixelFormat = pf24bit;
    small.SetSize(2, 1);
    EXPECT_EQ(Draw(small, dib, 4, 2), 1);
    EXPECT_EQ(PixelOf(small, 0, 0), Colour(1, 1));
    EXPECT_EQ(PixelOf(small, 1, 0), Colour(3, 1));
}

TEST(StretchDIBits, DrawsIntoA32BitBitmapAndFromA16BitDib)
{
    Dib dib;
    dib.info.bmiHeader = {40, 2, 1, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    // 5-5-5: pure red and pure blue.
    dib.bits = {0x00, 0x7C, 0x1F, 0x00};
    TBitmap bitmap;
    bitmap.PixelFormat = pf32bit;
    bitmap.SetSize(2, 1);
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 1);
    QImage image = bitmap.ToImage();
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF0000FFu);
}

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
    EXPECT_EQ(StretchDIBits(bitmap.Canvas->Handle, -1, 1, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(PixelOf(bitmap, 0, 1), Colour(1, 0));
    EXPECT_EQ(PixelOf(bitmap, 2, 2), Colour(3, 1));
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0u);
}

} // namespace
