/*
 * Checks that bitmaps and pictures keep, copy, swap and save their pixels correctly. Tests fill a
 * bitmap with a known pattern through its scan lines, then read it back by another route: as a
 * QImage, or from a saved file parsed by ReadBmpFile. The painter and the function that computes
 * the expected colour hold the same formula in two byte orders, so they have to change together.
 * Tests that write files put them in the temporary directory and delete them after reading.
 */
#include "support/BmpFile.h"
#include "vcl/Graphics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id keeps test processes that run at the same time from overwriting each other's
// files. TempDir already ends in a separator, so none is added. Two calls with the same tail in
// one process give the same path.
std::string TempName(const std::string& tail)
{
    return ::testing::TempDir() + "vcl_bitmap_" + std::to_string(::getpid()) + "_" + tail;
}

bool Exists(const std::string& name)
{
    struct stat st {};
    // Any failure of stat counts as absent, not only a missing file.
    return ::stat(name.c_str(), &st) == 0;
}

// A 24-bit bitmap whose pixel (x, y) is B = x * 20, G = y * 30, R = x + y.
void Paint(TBitmap& bitmap, int width, int height)
{
    // Format and size are set before the first ScanLine, because row pointers address storage laid
    // out for both.
    bitmap.PixelFormat = pf24bit;
    bitmap.Width = width;
    bitmap.Height = height;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y]));
        for (int x = 0; x < width; ++x) {
            // The casts keep the low 8 bits, as the masks in Expected do: x = 13 would give 260,
            // stored as 4.
            row[3 * x] = static_cast<std::uint8_t>(x * 20);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 30);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
}

// Gives the painted colour as 0x00RRGGBB, the reverse of the byte order in memory. Pixel (2, 0)
// has B = 40, G = 0, R = 2, so the result is 0x020028. QImage::pixel also carries alpha, which is
// why comparisons with it add 0xFF000000.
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
    // The positive distance also shows that the rows lie top first in memory.
    EXPECT_EQ(row1 - row0, 16);
    QImage image = bitmap.ToImage();
    EXPECT_EQ(image.pixel(2, 0), 0xFF000000u | Expected(2, 0)) << "row 0 of ScanLine is the top row of the picture";
    EXPECT_EQ(image.pixel(4, 2), 0xFF000000u | Expected(4, 2));
    // Height 3 leaves rows 0 to 2, so 3 is the first index out of range.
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
        // Stops the test before the empty result is dereferenced below; the file then stays
        // behind.
        ASSERT_TRUE(picture) << name << ": " << error;
        EXPECT_EQ(picture->width, 7);
        EXPECT_EQ(picture->height, 4);
        EXPECT_EQ(picture->bitsPerPixel, 24);
        // The file stores its rows bottom-up although memory holds them top first. At is compared
        // by y from the top, so a save that forgot to reverse the rows would fail the loop below.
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
        // At width 9 the rows need padding in the narrow formats: 9 bytes become 12 at 8 bits, and
        // 9 bits become 4 bytes at 1 bit.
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
    // Pixel (3, 1) lies in both the old 4 x 4 and the new 6 x 2 area, so it has to survive both
    // changes; column 5 exists only since the widening.
    EXPECT_EQ(image.pixel(3, 1), 0xFF000000u | Expected(3, 1));
    EXPECT_EQ(image.pixel(5, 1), 0xFF000000u) << "new area is black";
}

// Fetch the pointer again after a change of size or format, which may move the storage.
std::uint8_t* Row(TBitmap& bitmap, int y) { return static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[y])); }

TEST(Bitmap, AssignCopiesThePixels)
{
    // Into an empty bitmap, one of the same layout (which keeps its storage), and ones of
    // another size or pixel format (which take the source's).
    struct Target {
        const char* what;
        TPixelFormat format;
        int width, height;
        bool keepsStorage;
    };
    for (const Target& target : {Target{"empty", pfDevice, 0, 0, false}, Target{"alike", pf24bit, 3, 3, true},
                                 Target{"smaller", pf24bit, 2, 3, false}, Target{"32-bit", pf32bit, 3, 3, false}}) {
        SCOPED_TRACE(target.what);
        TBitmap a, b;
        Paint(a, 3, 3);
        b.PixelFormat = target.format;
        b.SetSize(target.width, target.height);
        // An empty bitmap has no row 0 to ask for.
        const std::uint8_t* storage = b.Empty() ? nullptr : Row(b, 0);
        int changes = 0;
        // Attached after the setup, so that only the notification from Assign is counted.
        b.OnChange = [&] { ++changes; };
        b.Assign(&a);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.Height(), 3);
        EXPECT_EQ(b.PixelFormat(), pf24bit);
        // Nothing is asserted about the address in the other cases, since an allocator may hand
        // the same block out again.
        if (target.keepsStorage) {
            EXPECT_EQ(Row(b, 0), storage) << "the same layout is copied into the storage the bitmap has";
        }
        QImage copy = b.ToImage();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(copy.pixel(x, y), 0xFF000000u | Expected(x, y)) << x << "," << y;
        // This byte is the blue of pixel (0, 0), which the pattern leaves at 0; the 99 would show
        // up in b if the two shared storage.
        Row(a, 0)[0] = 99;
        EXPECT_EQ(Row(b, 0)[0], 0) << "the copy is the bitmap's own";
    }
}

TEST(Bitmap, ExchangeTradesPicturesWithoutCopying)
{
    TBitmap a, b;
    Paint(a, 4, 2);
    b.PixelFormat = pf32bit;
    b.SetSize(5, 6);
    // Taken before the exchange: finding each address in the other bitmap afterwards proves that
    // the storage itself moved.
    const std::uint8_t* aPixels = Row(a, 0);
    const std::uint8_t* bPixels = Row(b, 0);
    a.Exchange(b);
    EXPECT_EQ(a.PixelFormat(), pf32bit);
    EXPECT_EQ(a.Width(), 5);
    EXPECT_EQ(a.Height(), 6);
    EXPECT_EQ(Row(a, 0), bPixels);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(Row(b, 0), aPixels);
    EXPECT_EQ(b.ToImage().pixel(3, 1), 0xFF000000u | Expected(3, 1));
    // Each draws on its own pixels afterwards.
    b.Canvas->Brush->Color = clWhite;
    b.Canvas->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(b.ToImage().pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(a.ToImage().pixel(0, 0), 0xFF000000u);
}

TEST(Picture, AssignFromABitmapTakesACopy)
{
    auto bitmap = std::make_unique<TBitmap>();
    Paint(*bitmap, 3, 2);
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Assign(bitmap.get());
    // The source is destroyed before the picture is read, so a picture that only kept the pointer
    // would fail here.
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

TEST(Picture, ALikeBitmapIsCopiedIntoTheBitmapItHolds)
{
    TBitmap first, second;
    Paint(first, 3, 2);
    Paint(second, 3, 2);
    // Byte 3 of row 1 is the blue of pixel (1, 1), which the pattern sets to 20. The 77 tells the
    // second source from the first.
    Row(second, 1)[3] = 77;
    TPicture picture;
    picture.Assign(&first);
    TGraphic* held = picture.Graphic;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Assign(&second);
    // The same graphic object must remain, so pointers that callers hold to it stay valid across a
    // like assignment.
    EXPECT_EQ(picture.Graphic(), held);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Row(*picture.Bitmap(), 1)[3], 77);
    EXPECT_EQ(Row(first, 1)[3], 20) << "the first source is left alone";
}

TEST(Picture, AnEmptyPictureWritesNoFile)
{
    TPicture picture;
    std::string name = TempName("empty.bmp");
    // Removes any leftover, so that a file found later can only come from SaveToFile.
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
    // The directory is missing, so the file cannot be created, and the failure must reach the
    // caller as an exception.
    EXPECT_THROW(bitmap.SaveToFile("/nonexistent-dir/x.bmp"), EFCreateError);
}

} // namespace
