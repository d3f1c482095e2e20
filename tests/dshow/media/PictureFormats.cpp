/*
 * Builds reference pictures for the converter and decoder tests and measures how far two DIBs
 * differ. A YUY2 or RGB24 rendering of the test pattern goes in, one of the repackers rearranges
 * it pixel by pixel into another layout, and a test feeds that to the code under test. FlipRows
 * and CompareDibs then serve on the output side. The functions share no state and trust the caller
 * that the vectors match the given width and height.
 */
#include "dshow/media/PictureFormats.h"

#include <cstdlib>
#include <cstring>

namespace dshow::testing {

std::vector<uint8_t> RepackYuy2(const std::vector<uint8_t>& yuy2, int width, int height, VideoSubtype to) {
    const size_t stride = RowStride(VideoSubtype::YUY2, width);
    std::vector<uint8_t> out(ImageSize(to, width, height));
    // Two pixels share four bytes. For x = 5 the group starts at byte 8 of the row, with Y at byte
    // 10, U at 9 and V at 11.
    auto at = [&](int x, int y, int component) {  // component 0 = Y, 1 = U, 2 = V
        const uint8_t* pair = yuy2.data() + stride * size_t(y) + size_t(x / 2) * 4;
        return component == 0 ? pair[(x & 1) * 2] : pair[component == 1 ? 1 : 3];
    };
    // These layouts differ from YUY2 just in the byte order inside a group, so the whole picture
    // is walked as one run of 4-byte groups.
    if (to == VideoSubtype::UYVY || to == VideoSubtype::YVYU) {
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            const uint8_t* s = yuy2.data() + i;  // Y0 U Y1 V
            const uint8_t uyvy[4] = {s[1], s[0], s[3], s[2]};
            const uint8_t yvyu[4] = {s[0], s[3], s[2], s[1]};
            std::memcpy(out.data() + i, to == VideoSubtype::UYVY ? uyvy : yvyu, 4);
        }
        return out;
    }
    uint8_t* luma = out.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) luma[size_t(y) * size_t(width) + size_t(x)] = at(x, y, 0);
    // Rounded up, so an odd last column or row still gets a chroma sample: 161x121 gives 81x61.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    uint8_t* chroma = luma + size_t(width) * size_t(height);
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            // With an odd height the last chroma row has one luma row: for height 121 and cy = 60
            // both y0 and y1 are 120, and the row is averaged with itself.
            const int y0 = 2 * cy, y1 = std::min(2 * cy + 1, height - 1);
            const uint8_t u = uint8_t((at(2 * cx, y0, 1) + at(2 * cx, y1, 1) + 1) / 2);
            const uint8_t v = uint8_t((at(2 * cx, y0, 2) + at(2 * cx, y1, 2) + 1) / 2);
            if (to == VideoSubtype::I420) {
                chroma[size_t(cy) * size_t(cw) + size_t(cx)] = u;
                // The V plane follows the whole U plane. At 320x240 U starts at byte 76800 and V
                // at 96000.
                chroma[size_t(cw) * size_t(ch) + size_t(cy) * size_t(cw) + size_t(cx)] = v;
            } else {
                chroma[size_t(cy) * size_t(cw) * 2 + size_t(cx) * 2] = u;
                chroma[size_t(cy) * size_t(cw) * 2 + size_t(cx) * 2 + 1] = v;
            }
        }
    return out;
}

std::vector<uint8_t> RepackRgb24(const std::vector<uint8_t>& rgb24, int width, int height, VideoSubtype to) {
    const size_t inStride = RowStride(VideoSubtype::RGB24, width);
    const size_t outStride = RowStride(to, width);
    std::vector<uint8_t> out(ImageSize(to, width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb24.data() + inStride * size_t(y) + 3 * size_t(x);
            uint8_t* q = out.data() + outStride * size_t(y);
            const unsigned b = p[0], g = p[1], r = p[2];
            if (to == VideoSubtype::RGB32) {
                q += 4 * size_t(x);
                q[0] = uint8_t(b), q[1] = uint8_t(g), q[2] = uint8_t(r), q[3] = 0;
                continue;
            }
            // Low bits are dropped, not rounded. For r 255, g 128, b 8 the RGB565 word is 0xFC01,
            // stored as 01 FC; RGB555 gives 0x7E01.
            const unsigned word = to == VideoSubtype::RGB565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                                             : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            q[2 * x] = uint8_t(word & 0xFF);
            q[2 * x + 1] = uint8_t(word >> 8);
        }
    return out;
}

// Whole strides are copied, so padding moves along with its row; the stride must be the one the
// DIB was built with.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& dib, size_t stride, int height) {
    std::vector<uint8_t> out(dib.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + stride * size_t(height - 1 - y), dib.data() + stride * size_t(y), stride);
    return out;
}

DibDifference CompareDibs(const uint8_t* a, int bitsA, const uint8_t* b, int bitsB, int width, int height) {
    const size_t strideA = RowStride(bitsA == 24 ? VideoSubtype::RGB24 : VideoSubtype::RGB32, width);
    const size_t strideB = RowStride(bitsB == 24 ? VideoSubtype::RGB24 : VideoSubtype::RGB32, width);
    double sum = 0;
    size_t far = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are paired by their place in memory, so both DIBs must have the same
            // orientation. The fourth byte of a 32-bit pixel is not compared.
            const uint8_t* p = a + strideA * size_t(y) + size_t(x) * size_t(bitsA / 8);
            const uint8_t* q = b + strideB * size_t(y) + size_t(x) * size_t(bitsB / 8);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(p[c]) - int(q[c]));
                sum += d;
                worst = std::max(worst, d);
            }
            // Channel differences of 10, 0 and 41 add 51 to the sum and count one far pixel; a
            // largest difference of 40 counts none.
            if (worst > 40) ++far;
        }
    const double pixels = double(width) * double(height);
    return {sum / (3 * pixels), double(far) / pixels};
}

}  // namespace dshow::testing
