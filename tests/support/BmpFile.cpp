/*
 * Turns an uncompressed or bit-field BMP into 0xRRGGBB values, top row first whatever order the
 * file stores them in. ReadBmpFile loads the whole file and passes the bytes to ParseBmp, which
 * goes through the headers, the colour masks or palette and then the pixel rows. The first check
 * that fails ends the parse with no picture and, where the caller gave an error string, a reason.
 */
#include "support/BmpFile.h"

#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

// BMP fields are little-endian: bytes 28 00 hex read as 40. The caller must have made sure that
// the bytes are there.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// Shifts a masked field down to bit 0 and stretches it to 0 to 255, rounding to nearest; fields
// wider than 8 bits lose their low bits. Under mask 0x7C00 (shift 10, 5 bits) a field of 16
// becomes (16 * 255 + 15) / 31 = 132.
std::uint32_t Scale(std::uint32_t value, std::uint32_t mask)
{
    // Without a set bit the search for the lowest one below would not end.
    if (!mask)
        return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    while ((mask >> (shift + bits)) & 1)
        ++bits;
    std::uint32_t v = (value & mask) >> shift;
    return bits >= 8 ? v >> (bits - 8) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

} // namespace

std::optional<BmpPicture> ParseBmp(const std::vector<std::uint8_t>& b, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<BmpPicture> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // 54 bytes are the 14-byte file header and the smallest info header accepted, 40 bytes. The
    // fixed offsets read below end at byte 49.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return fail("no BM signature");
    if (U32(b, 2) != b.size())
        return fail("file size field differs from the file's size");
    std::uint32_t offset = U32(b, 10);
    std::uint32_t headerSize = U32(b, 14);
    if (headerSize < 40 || 14 + headerSize > b.size())
        return fail("bad info header size");
    BmpPicture p;
    std::int32_t width = static_cast<std::int32_t>(U32(b, 18));
    std::int32_t height = static_cast<std::int32_t>(U32(b, 22));
    if (U16(b, 26) != 1)
        return fail("planes must be 1");
    p.bitsPerPixel = static_cast<int>(U16(b, 28));
    p.compression = U32(b, 30);
    std::uint32_t colorsUsed = U32(b, 46);
    if (width <= 0 || height == 0)
        return fail("bad dimensions");
    p.width = width;
    p.topDown = height < 0;
    p.height = height < 0 ? -height : height;
    // Without bit fields, 16-bit pixels hold 5 bits per colour and 32-bit pixels hold 8.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (p.bitsPerPixel == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (p.compression == 3) {
        if (p.bitsPerPixel != 16 && p.bitsPerPixel != 32)
            return fail("bit fields need 16 or 32 bits");
        // Headers of 52 bytes or more contain the masks at offset 54; shorter ones are followed by
        // them.
        std::size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
        if (at + 12 > b.size())
            return fail("masks missing");
        masks[0] = U32(b, at), masks[1] = U32(b, at + 4), masks[2] = U32(b, at + 8);
    } else if (p.compression != 0) {
        return fail("compressed bitmaps are not read");
    }
    std::vector<std::uint32_t> palette;
    if (p.bitsPerPixel <= 8) {
        // Zero colours used means a full palette, 16 entries at 4 bits.
        std::uint32_t entries = colorsUsed ? colorsUsed : (1u << p.bitsPerPixel);
        std::size_t at = 14 + headerSize;
        if (at + entries * 4 > offset)
            return fail("palette overlaps the pixels");
        for (std::uint32_t i = 0; i < entries; ++i)
            palette.push_back((b[at + 4 * i + 2] << 16) | (b[at + 4 * i + 1] << 8) | b[at + 4 * i]);
    } else if (p.bitsPerPixel != 16 && p.bitsPerPixel != 24 && p.bitsPerPixel != 32) {
        return fail("unsupported bit count");
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy (120 + 31) / 32 * 4
    // = 16.
    std::size_t stride = ((static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.bitsPerPixel) + 31) / 32) * 4;
    if (offset + stride * static_cast<std::size_t>(p.height) > b.size())
        return fail("pixel data shorter than the header says");
    p.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        std::size_t row = offset + stride * static_cast<std::size_t>(p.topDown ? y : p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            std::uint32_t rgb = 0;
            switch (p.bitsPerPixel) {
            case 1:
            case 4:
            case 8: {
                std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(p.bitsPerPixel);
                std::uint32_t byte = b[row + bit / 8];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                std::uint32_t index = (byte >> (8 - p.bitsPerPixel - bit % 8)) & ((1u << p.bitsPerPixel) - 1);
                // A palette may hold fewer colours than the bit depth can index.
                if (index >= palette.size())
                    return fail("palette index out of range");
                rgb = palette[index];
                break;
            }
            case 24: {
                std::size_t at = row + 3 * static_cast<std::size_t>(x);
                rgb = (b[at + 2] << 16) | (b[at + 1] << 8) | b[at];
                break;
            }
            default: {
                std::uint32_t v = p.bitsPerPixel == 16 ? U16(b, row + 2 * static_cast<std::size_t>(x))
                                                       : U32(b, row + 4 * static_cast<std::size_t>(x));
                rgb = (Scale(v, masks[0]) << 16) | (Scale(v, masks[1]) << 8) | Scale(v, masks[2]);
            }
            }
            p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] = rgb;
        }
    }
    return p;
}

std::optional<BmpPicture> ReadBmpFile(const std::string& fileName, std::string* error)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot open " + fileName;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParseBmp(bytes, error);
}

} // namespace testsupport
