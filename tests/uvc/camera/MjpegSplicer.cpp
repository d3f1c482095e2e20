/*
 * Codes YUY2 pictures to JPEG by reusing the coded pieces of a base picture. SetBase converts the
 * picture to full-range planes, has libjpeg code it and cuts the scan into one piece per MCU.
 * Encode compares each MCU with the base's pixels, codes the differing ones together as a smaller
 * picture, and joins old and new pieces under the base's header. Both pictures go through the same
 * Compress, so their quantisation matches and the pieces can be mixed. SetBase must run before
 * Encode, which reads the base's pixels and pieces.
 */
#include "uvc/camera/MjpegSplicer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace uvccamera {
namespace {

constexpr int kMcuWidth = 16;  // two luma blocks side by side, one of each chroma
constexpr int kMcuHeight = 8;
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDht = 0xC4, kRst0 = 0xD0;

// The length is big-endian and counts its own two bytes but not the marker: bytes 00 11 give 17.
size_t SegmentLength(const std::vector<uint8_t>& bytes, size_t at) { return size_t(bytes[at] << 8 | bytes[at + 1]); }

}  // namespace

void MjpegSplicer::Planes::Resize(int w, int h) {
    width = w;
    height = h;
    y.resize(size_t(w) * size_t(h));
    cb.resize(size_t(w / 2) * size_t(h));
    cr.resize(size_t(w / 2) * size_t(h));
}

MjpegSplicer::MjpegSplicer(int width, int height, int quality)
    : width_(width), height_(height), quality_(quality), mcusPerRow_(width / kMcuWidth), mcuRows_(height / kMcuHeight),
      lumaToFull_(256), chromaToFull_(256) {
    if (width % kMcuWidth || height % kMcuHeight) throw std::invalid_argument("picture size is not whole MCUs");
    // The pattern is studio-range video; JPEG's YCbCr is full range.
    for (int v = 0; v < 256; ++v) {
        // Luma 16 becomes 0 and 235 becomes 255; values outside that range are clamped.
        lumaToFull_[size_t(v)] = uint8_t(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
        // Chroma 128 stays 128. 240 comes to 255.5, which rounds to 256, so the clamp is needed
        // inside the legal range too.
        chromaToFull_[size_t(v)] = uint8_t(std::clamp(std::lround((v - 128) * 255.0 / 224.0 + 128), 0L, 255L));
    }
}

MjpegSplicer::~MjpegSplicer() = default;

void MjpegSplicer::Split(const uint8_t* src, int pixels, Planes& planes, int x, int y) const {
    uint8_t* luma = planes.y.data() + size_t(y) * size_t(planes.width) + size_t(x);
    uint8_t* cb = planes.cb.data() + size_t(y) * size_t(planes.width / 2) + size_t(x / 2);
    uint8_t* cr = planes.cr.data() + size_t(y) * size_t(planes.width / 2) + size_t(x / 2);
    // Four bytes hold two pixels as Y, Cb, Y, Cr, so x and the pixel count must be even.
    for (int pair = 0; pair < pixels / 2; ++pair, src += 4) {
        luma[2 * pair] = lumaToFull_[src[0]];
        luma[2 * pair + 1] = lumaToFull_[src[2]];
        cb[pair] = chromaToFull_[src[1]];
        cr[pair] = chromaToFull_[src[3]];
    }
}

void MjpegSplicer::Compress(const Planes& planes, Coded& coded) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and leaves it to the caller, hence the free after the copy
    // below.
    jpeg_mem_dest(&c, &memory, &size);
    c.image_width = JDIMENSION(planes.width);
    c.image_height = JDIMENSION(planes.height);
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality_, TRUE);
    // The planes are already YCbCr with halved chroma, so libjpeg's own conversion and
    // downsampling are skipped. The sampling factors below must then match the planes exactly.
    c.raw_data_in = TRUE;
    c.dct_method = JDCT_IFAST;
    // A restart after each MCU resets the DC prediction, so a piece decodes the same wherever it
    // is placed.
    c.restart_interval = 1;
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 1;
    for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    JSAMPROW y[kMcuHeight], cb[kMcuHeight], cr[kMcuHeight];
    JSAMPARRAY rows[3] = {y, cb, cr};
    const size_t chromaWidth = size_t(planes.width / 2);
    // Raw data goes in by whole MCU rows, so the height must be a multiple of 8.
    for (int top = 0; top < planes.height; top += kMcuHeight) {
        for (int r = 0; r < kMcuHeight; ++r) {
            y[r] = const_cast<uint8_t*>(planes.y.data()) + size_t(top + r) * size_t(planes.width);
            cb[r] = const_cast<uint8_t*>(planes.cb.data()) + size_t(top + r) * chromaWidth;
            cr[r] = const_cast<uint8_t*>(planes.cr.data()) + size_t(top + r) * chromaWidth;
        }
        jpeg_write_raw_data(&c, rows, kMcuHeight);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::vector<uint8_t> jpeg(memory, memory + size);
    std::free(memory);

    // Header: every segment up to and with SOS, without the Huffman tables.
    coded.header.assign({kMarker, kSoi});
    size_t at = 2;
    for (;;) {
        if (at + 4 > jpeg.size() || jpeg[at] != kMarker) throw std::runtime_error("libjpeg wrote no scan");
        const uint8_t marker = jpeg[at + 1];
        // The end is the marker's two bytes plus the length: a segment at 2 with length 17 ends at
        // 21.
        const size_t end = at + 2 + SegmentLength(jpeg, at + 2);
        if (marker != kDht) coded.header.insert(coded.header.end(), jpeg.begin() + long(at), jpeg.begin() + long(end));
        at = end;
        if (marker == kSos) break;
    }
    // Scan: the coded MCUs between restart markers, up to EOI.
    coded.data.assign(jpeg.begin() + long(at), jpeg.end());
    coded.mcus.clear();
    size_t start = 0;
    for (size_t i = 0; i + 1 < coded.data.size(); ++i) {
        if (coded.data[i] != kMarker) continue;
        const uint8_t next = coded.data[i + 1];
        if (next == 0x00) {  // a stuffed 0xFF byte
            ++i;
            continue;
        }
        // The mask matches D0 to D7, and EOI closes the last piece. A scan of A B FF D0 C FF D9
        // gives the pieces (0, 2) and (4, 1), markers left out.
        if ((next & 0xF8) == kRst0 || next == kEoi) {
            coded.mcus.emplace_back(start, i - start);
            start = i + 2;
            ++i;
        }
    }
}

void MjpegSplicer::SetBase(const uint8_t* yuy2) {
    const size_t bytes = size_t(width_) * size_t(height_) * 2;
    baseYuy2_.assign(yuy2, yuy2 + bytes);
    Planes whole;
    whole.Resize(width_, height_);
    for (int y = 0; y < height_; ++y) Split(yuy2 + size_t(y) * size_t(width_) * 2, width_, whole, 0, y);
    Compress(whole, base_);
    // Encode finds pieces by MCU number, row by row, so one missing or extra piece would shift
    // those after it.
    if (base_.mcus.size() != size_t(mcusPerRow_) * size_t(mcuRows_))
        throw std::runtime_error("the picture's MCUs are not one per restart interval");
}

void MjpegSplicer::Encode(const uint8_t* yuy2, std::vector<uint8_t>& jpeg) {
    const size_t stride = size_t(width_) * 2;
    const size_t mcuBytes = size_t(kMcuWidth) * 2;
    std::vector<int> changed;
    for (int my = 0; my < mcuRows_; ++my)
        for (int mx = 0; mx < mcusPerRow_; ++mx) {
            // Byte offset of the MCU's top left pixel: at width 640, column 2 of row 1 starts at 8
            // * 1280 + 2 * 32 = 10304.
            const size_t offset = size_t(my * kMcuHeight) * stride + size_t(mx) * mcuBytes;
            for (int r = 0; r < kMcuHeight; ++r)
                if (std::memcmp(yuy2 + offset + size_t(r) * stride, baseYuy2_.data() + offset + size_t(r) * stride,
                                mcuBytes) != 0) {
                    changed.push_back(my * mcusPerRow_ + mx);
                    break;
                }
        }

    // The changed MCUs side by side in a picture of their own, coded in one go.
    std::vector<int> slotOf(base_.mcus.size(), -1);
    if (!changed.empty()) {
        // Rounded up to whole rows: at 40 MCUs per row, 41 changed ones need (41 + 39) / 40 = 2
        // rows. Unused slots in the last row are coded too, but no MCU refers to them.
        const int rows = int((changed.size() + size_t(mcusPerRow_) - 1) / size_t(mcusPerRow_));
        planes_.Resize(width_, rows * kMcuHeight);
        for (size_t slot = 0; slot < changed.size(); ++slot) {
            const int mcu = changed[slot];
            slotOf[size_t(mcu)] = int(slot);
            const int srcX = (mcu % mcusPerRow_) * kMcuWidth, srcY = (mcu / mcusPerRow_) * kMcuHeight;
            const int dstX = int(slot % size_t(mcusPerRow_)) * kMcuWidth;
            const int dstY = int(slot / size_t(mcusPerRow_)) * kMcuHeight;
            for (int r = 0; r < kMcuHeight; ++r)
                Split(yuy2 + size_t(srcY + r) * stride + size_t(srcX) * 2, kMcuWidth, planes_, dstX, dstY + r);
        }
        Compress(planes_, changed_);
    }

    // The base's header carries the full picture size; that of the changed picture gives its own
    // smaller height and is not used.
    jpeg.assign(base_.header.begin(), base_.header.end());
    for (size_t mcu = 0; mcu < base_.mcus.size(); ++mcu) {
        const bool fresh = slotOf[mcu] >= 0;
        const auto [offset, length] = fresh ? changed_.mcus[size_t(slotOf[mcu])] : base_.mcus[mcu];
        const uint8_t* bytes = (fresh ? changed_.data.data() : base_.data.data()) + offset;
        jpeg.insert(jpeg.end(), bytes, bytes + length);
        if (mcu + 1 < base_.mcus.size()) {
            jpeg.push_back(kMarker);
            // Restart markers must count 0 to 7 in order over the joined picture, so they are
            // numbered by final position: MCU 7 is followed by D7, MCU 8 by D0. The last MCU gets
            // EOI instead.
            jpeg.push_back(uint8_t(kRst0 + (mcu & 7)));
        }
    }
    jpeg.push_back(kMarker);
    jpeg.push_back(kEoi);
}

}  // namespace uvccamera
