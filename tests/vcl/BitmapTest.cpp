#include "support/BmpFile.h"
#include "vcl/Graphics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string TempName(const std::string& tail)
{
    return ::testing::TempDir() + "vcl_bitmap_" + std::to_string(::getpid()) + "_" + tail;
}

bool Exists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

// A 24-bit bitmap whose pixel (x, y) is B = x * 20, G = y * 30, R = x + y.
void Paint(TBitmap& bitmap, int width, int height)
{
    bitmap.PixelFormat = pf24bit;
    bitmap.Width = width;
    bitmap.Height = height;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y]));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 20);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 30);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
}

std::uint32_t Expected(int x, int y)
{
    return (static_cast<std::uint32_t>((x + y) & 0xFF) << 16) | (static_cast<std::uint32_t>((y * 30) & 0xFF) << 8) |
           static_cast<std::uint32_t>((x * 20) & 0xFF);
}

TEST(Bitmap, ScanLineRowZeroIsTheTopAndPixelsAreBlueGreenRed)
{
    TBitmap bitmap;
    Paint(bitmap, 5, 3);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    // Rows are padded to 32 bits: 5 pixels take 15 bytes, the next row starts 16 on.
    auto* row0 = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[0]));
    auto* row1 = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[1]));
    EXPECT_EQ(row1 - row0, 16);
    QImage image = bitmap.ToImage();
    EXPECT_EQ(image.pixel(2, 0), 0xFF000000u | Expected(2, 0)) << "row 0 of ScanLine is the top row of the picture";
    EXPECT_EQ(image.pixel(4, 2), 0xFF000000u | Expected(4, 2));
    EXPECT_THROW(bitmap.ScanLine[3](), EInvalidGraphic);
}

TEST(Bitmap, SaveToFileWritesAWindowsBitmapWhateverTheExtension)
{
    TBitmap bitmap;
    Paint(bitmap, 7, 4);
    for (const std::string& name : {TempName("a.bmp"), TempName("b.jpg"), TempName("c")}) {
        bitmap.SaveToFile(name);
        std::string error;
        auto picture = testsupport::ReadBmpFile(name, &error);
        ASSERT_TRUE(picture) << name << ": " << error;
        EXPECT_EQ(picture->width, 7);
        EXPECT_EQ(picture->height, 4);
        EXPECT_EQ(picture->bitsPerPixel, 24);
        EXPECT_FALSE(picture->topDown);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(picture->At(x, y), Expected(x, y)) << name << " pixel " << x << "," << y;
        std::remove(name.c_str());
    }
}

TEST(Bitmap, OtherPixelFormatsAlsoSaveAsReadableBitmaps)
{
    for (TPixelFormat format : {pf32bit, pf16bit, pf15bit, pf8bit, pf1bit}) {
        TBitmap bitmap;
        bitmap.PixelFormat = format;
        bitmap.SetSize(9, 5);
        std::string name = TempName("format.bmp");
        bitmap.SaveToFile(name);
        auto picture = testsupport::ReadBmpFile(name);
        ASSERT_TRUE(picture) << "format " << format;
        EXPECT_EQ(picture->width, 9);
        EXPECT_EQ(picture->height, 5);
        EXPECT_EQ(picture->bitsPerPixel, vcl::BitsPerPixel(format));
        std::remove(name.c_str());
    }
}

TEST(Bitmap, ResizingKeepsThePicture)
{
    TBitmap bitmap;
    Paint(bitmap, 4, 4);
    bitmap.Width = 6;
    bitmap.Height = 2;
    QImage image = bitmap.ToImage();
    EXPECT_EQ(image.pixel(3, 1), 0xFF000000u | Expected(3, 1));
    EXPECT_EQ(image.pixel(5, 1), 0xFF000000u) << "new area is black";
}

TEST(Bitmap, AssignCopiesThePixels)
{
    TBitmap a, b;
    Paint(a, 3, 3);
    b.Assign(&a);
    static_cast<std::uint8_t*>(static_cast<void*>(a.ScanLine[0]))[0] = 99;
    EXPECT_EQ(static_cast<std::uint8_t*>(static_cast<void*>(b.ScanLine[0]))[0], 0);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
}

TEST(Picture, AssignFromABitmapTakesACopy)
{
    auto bitmap = std::make_unique<TBitmap>();
    Paint(*bitmap, 3, 2);
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Assign(bitmap.get());
    bitmap.reset();
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_GE(changes, 1);
    std::string name = TempName("picture.jpg");
    picture.SaveToFile(name);
    auto read = testsupport::ReadBmpFile(name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->At(2, 1), Expected(2, 1));
    std::remove(name.c_str());
}

TEST(Picture, AnEmptyPictureWritesNoFile)
{
    TPicture picture;
    std::string name = TempName("empty.bmp");
    std::remove(name.c_str());
    picture.SaveToFile(name);
    EXPECT_FALSE(Exists(name));
    picture.Assign(nullptr);
    picture.SaveToFile(name);
    EXPECT_FALSE(Exists(name));
}

TEST(Picture, SavingToAnUnwritablePlaceRaises)
{
    TBitmap bitmap;
    Paint(bitmap, 2, 2);
    EXPECT_THROW(bitmap.SaveToFile("/nonexistent-dir/x.bmp"), EFCreateError);
}

} // namespace
