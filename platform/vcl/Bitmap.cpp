/*
 * Keeps a bitmap's pixels in a QImage, changes their format and size, and reads and writes them as
 * BMP data. The fields format_, width_, height_ and image_ describe one state and have to change
 * together, with image_ held in the Qt format that QtFormat gives for format_. Resizing and format
 * changes meet in Reformat, which builds a blank image and copies the old rows into it. Code that
 * replaces the pixels ends with Changed().
 */
#include "vcl/Graphics.h"

#include <QPainter>

#include <cstring>
#include <vector>

namespace vcl {

// Gives the depth used in a BMP file, which is not always the depth in memory: pf4bit is 4 here,
// though QtFormat stores it with one byte per pixel. pf15bit counts as 16 because its pixels fill
// two bytes.
int BitsPerPixel(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 16;
    case pf16bit: return 16;
    case pf24bit:
    case pfCustom: return 24;
    default: return 32;
    }
}

} // namespace vcl

namespace {

// Format_BGR888 puts blue first, as BMP rows do, so SaveToStream can copy 24-bit rows without
// swapping bytes.
QImage::Format QtFormat(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return QImage::Format_Mono;
    case pf4bit:
    case pf8bit: return QImage::Format_Indexed8;
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit:
    case pfCustom: return QImage::Format_BGR888;
    default: return QImage::Format_RGB32;
    }
}

// Spreads the greys evenly from black to white. With 16 colours the step is 17: entry 1 is 1 * 255
// / 15 = 17 and entry 15 is 255. A single colour is handled apart because it would divide by zero.
QList<QRgb> GreyPalette(int colours)
{
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) {
        int v = colours == 1 ? 0 : i * 255 / (colours - 1);
        table << qRgb(v, v, v);
    }
    return table;
}

// Returns a null image when Qt cannot create one of this size; the caller has to test for it.
QImage BlankImage(TPixelFormat format, int width, int height)
{
    QImage image(width, height, QtFormat(format));
    if (image.isNull())
        return image;
    if (format == pf1bit)
        image.setColorTable(GreyPalette(2));
    else if (format == pf4bit)
        image.setColorTable(GreyPalette(16));
    else if (format == pf8bit)
        image.setColorTable(GreyPalette(256));
    // This writes the raw pixel value 0, which in the palette formats is index 0, the black end of
    // the grey ramp.
    image.fill(0);
    if (image.format() == QImage::Format_RGB32)
        image.fill(qRgb(0, 0, 0));
    return image;
}

// Writes the low 16 bits only, low byte first: 0x1234 becomes 34 12. PutLe32 relies on this for
// its two halves.
void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

// Unlike BitsPerPixel, this tells 15 from 16 bits, and it answers 0 for the palette formats.
int TBitmap::Surface::SurfaceBitsPerPixel() const
{
    switch (owner_.format_) {
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit:
    case pfCustom: return 24;
    case pfDevice:
    case pf32bit: return 32;
    default: return 0;
    }
}

TBitmap::TBitmap()
{
    // The canvas asks for the device at each drawing call, so it follows image_ as it is replaced,
    // and drawing on a bitmap without pixels does nothing.
    canvas_.SetTarget([this]() -> QPaintDevice* { return image_.isNull() ? nullptr : &image_; }, &surface_);
}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(TPersistent* Source)
{
    // Assigning null empties the bitmap but keeps its pixel format.
    if (!Source) {
        image_ = QImage();
        width_ = height_ = 0;
        Changed();
        return;
    }
    auto* other = dynamic_cast<TBitmap*>(Source);
    if (!other)
        return TGraphic::Assign(Source);
    if (other == this)
        return;
    // Images with a colour table are left out because copying the bytes would not bring the
    // palette along.
    if (!image_.isNull() && format_ == other->format_ && image_.format() == other->image_.format() &&
        image_.size() == other->image_.size() && !image_.colorCount()) {
        // The same layout: the pixels go into this bitmap's own storage.
        std::memcpy(image_.bits(), other->image_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
    } else {
        format_ = other->format_;
        width_ = other->width_;
        height_ = other->height_;
        image_ = other->image_.copy();
    }
    Changed();
}

// Swaps the contents without copying pixels. Both bitmaps have changed, so both report it.
void TBitmap::Exchange(TBitmap& other)
{
    if (&other == this)
        return;
    std::swap(format_, other.format_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    image_.swap(other.image_);
    Changed();
    other.Changed();
}

void TBitmap::SetSize(int width, int height)
{
    Reformat(format_, width, height);
}

void TBitmap::SetPixelFormat(TPixelFormat value)
{
    if (value != format_)
        Reformat(value, GetWidth(), GetHeight());
}

// Negative sizes count as their absolute value, so -20 becomes 20. If either side is 0 the size is
// still recorded, but there are no pixels. The new image is finished before any member is touched,
// so a failed allocation leaves the bitmap as it was.
void TBitmap::Reformat(TPixelFormat format, int width, int height)
{
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    if (format == format_ && width == GetWidth() && height == GetHeight())
        return;
    QImage next;
    if (width > 0 && height > 0) {
        next = BlankImage(format, width, height);
        if (next.isNull())
            throw EOutOfResources("Out of system resources");
        if (!image_.isNull()) {
            QImage old = image_.format() == next.format() ? image_ : image_.convertToFormat(next.format(), next.colorTable());
            // Only the area common to both sizes is copied, from the top left corner.
            int rows = std::min(height, old.height());
            int bytes = std::min(next.bytesPerLine(), old.bytesPerLine());
            // The row length includes padding that must not land in visible pixels: 10 pixels of
            // 24 bits are 30 bytes, while Qt's row takes 32.
            if (old.width() < width) {
                // Copy whole pixels only; the rest of the wider rows stays black.
                bytes = static_cast<int>((static_cast<std::int64_t>(old.width()) * old.depth()) / 8);
            }
            for (int y = 0; y < rows; ++y)
                std::memcpy(next.scanLine(y), old.constScanLine(y), static_cast<std::size_t>(bytes));
        }
    }
    format_ = format;
    width_ = width;
    height_ = height;
    image_ = std::move(next);
    Changed();
}

// Row 0 is the top one. The pointer leads into image_'s own storage, so it is of no use after a
// call that replaces the image, such as SetSize. A pf4bit row has one byte per pixel here.
void* TBitmap::GetScanLine(int row) const
{
    if (row < 0 || row >= GetHeight())
        throw EInvalidGraphic("Scan line index out of range");
    return image_.scanLine(row);
}

QImage TBitmap::ToImage() const { return image_; }

// Writes a 14-byte file header, a 40-byte info header, then colour masks or a palette, then the
// rows from the bottom up.
void TBitmap::SaveToStream(TStream* Stream) const
{
    const int width = GetWidth(), height = GetHeight();
    const int bits = vcl::BitsPerPixel(format_);
    const LONG stride = DibRowBytes(width, static_cast<WORD>(bits));
    // A 16-bit BMP without masks is read as 5-5-5, so the 5-6-5 layout has to state its masks.
    const bool bitfields = format_ == pf16bit;
    // An 8-bit bitmap has 256 entries of 4 bytes, so its pixels start at 14 + 40 + 1024 = 1078;
    // with the three masks of pf16bit they start at 66.
    const std::uint32_t paletteEntries = bits <= 8 ? (1u << bits) : 0;
    const std::uint32_t extra = bitfields ? 12 : paletteEntries * 4;
    const std::uint32_t offset = 14 + 40 + extra;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);

    std::vector<std::uint8_t> out;
    out.reserve(offset + imageSize);
    out.push_back('B'), out.push_back('M');
    PutLe32(out, offset + imageSize);
    PutLe32(out, 0);
    PutLe32(out, offset);
    PutLe32(out, 40);
    PutLe32(out, static_cast<std::uint32_t>(width));
    // A positive height announces the bottom row first, which the row loop below has to match.
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe16(out, 1);
    PutLe16(out, static_cast<std::uint32_t>(bits));
    PutLe32(out, bitfields ? BI_BITFIELDS : BI_RGB);
    PutLe32(out, imageSize);
    PutLe32(out, 3780), PutLe32(out, 3780); // 96 pixels per inch
    PutLe32(out, paletteEntries);
    PutLe32(out, 0);
    if (bitfields) {
        PutLe32(out, 0xF800), PutLe32(out, 0x07E0), PutLe32(out, 0x001F);
    }
    const QImage& image = image_;
    QList<QRgb> table = image.colorTable();
    // Entries that the image's table lacks are written as black, so the palette has the length the
    // header promises.
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        QRgb c = i < static_cast<std::uint32_t>(table.size()) ? table[static_cast<qsizetype>(i)] : 0;
        out.push_back(static_cast<std::uint8_t>(qBlue(c)));
        out.push_back(static_cast<std::uint8_t>(qGreen(c)));
        out.push_back(static_cast<std::uint8_t>(qRed(c)));
        out.push_back(0);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int y = height - 1; y >= 0 && !image.isNull(); --y) {
        // Clearing the row keeps the padding zero, and the 4-bit branch needs it because it ORs
        // pixels into the bytes.
        std::fill(row.begin(), row.end(), 0);
        const uchar* src = image.constScanLine(y);
        // The left pixel of a pair takes the high half: values 3 and 10 give 0x3A.
        if (format_ == pf4bit) {
            // Kept one byte per pixel; the file packs two pixels per byte.
            for (int x = 0; x < width; ++x)
                row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>((src[x] & 0x0F) << ((x % 2) ? 0 : 4));
        } else if (bits == 32) {
            // Qt keeps 0xFF in the unused byte; the file keeps it zero.
            for (int x = 0; x < width; ++x) {
                std::memcpy(&row[static_cast<std::size_t>(4 * x)], src + 4 * x, 3);
            }
        } else {
            // The bit count is rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 =
            // 2.
            std::memcpy(row.data(), src, static_cast<std::size_t>((static_cast<std::int64_t>(width) * bits + 7) / 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    out.resize(offset + imageSize); // a bitmap without pixels still has its rows
    Stream->WriteBuffer(out.data(), static_cast<std::int32_t>(out.size()));
}

// Takes everything from the stream's current position to its end. Data that Qt cannot decode
// throws before any member changes.
void TBitmap::LoadFromStream(TStream* Stream)
{
    std::int64_t size = Stream->Size() - Stream->Position();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    Stream->ReadBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    QImage loaded;
    if (!loaded.loadFromData(data.data(), static_cast<int>(data.size()), "BMP"))
        throw EInvalidGraphic("Bitmap image is not valid");
    TPixelFormat format = pf24bit;
    // The format follows the depth of the image Qt decoded, not the file's header. Depths without
    // a case stay pf24bit.
    switch (loaded.depth()) {
    case 1: format = pf1bit; break;
    case 8: format = pf8bit; break;
    case 32: format = loaded.hasAlphaChannel() ? pf32bit : pf24bit; break;
    default: break;
    }
    // Brings the pixels into the layout that the other methods expect for this format.
    QImage converted = loaded.convertToFormat(QtFormat(format));
    format_ = format;
    width_ = converted.width();
    height_ = converted.height();
    image_ = std::move(converted);
    Changed();
}

void TGraphic::SaveToFile(const std::string& FileName) const
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

void TGraphic::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead);
    LoadFromStream(&stream);
}
