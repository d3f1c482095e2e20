/*
 * Renders test-pattern pictures, codes them with libjpeg as JPEGs without Huffman tables, and
 * parses each result to confirm its form. One pixel buffer, one row table and one compressor serve
 * every frame, while the coded output gets a new buffer each time. A picture that fails the check
 * empties the whole result, so a caller gets all the frames or none.
 */
#include "UsbCameraJpeg.h"

#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/media/VideoSubtype.h"

#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstdlib>

#include <jpeglib.h>

namespace bench {

bool AsUsbCamerasSendIt(const std::vector<std::uint8_t>& jpeg)
{
    bool is422 = false;
    // Starts past the two-byte SOI. A segment's length counts its own two bytes but not the
    // marker, hence the step of 2 + length.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xC4)
            return false;
        // Three components need 8 + 3 * 3 = 17 bytes, which keeps at + 17 in range; 0x21 means 2
        // across, 1 down.
        if (marker == 0xC0 && length >= 17 && at + 2 + length <= jpeg.size())
            is422 = jpeg[at + 9] == 3 && jpeg[at + 11] == 0x21 && jpeg[at + 14] == 0x11 && jpeg[at + 17] == 0x11;
        if (marker == 0xDA)
            return is422;
        at += 2 + length;
    }
    return false;
}

std::vector<std::vector<std::uint8_t>> UsbCameraFrames(int width, int height, int count, int quality)
{
    dshow::TestPattern pattern(width, height);
    const std::size_t stride = dshow::RowStride(dshow::VideoSubtype::RGB24, width);
    std::vector<std::uint8_t> dib(stride * std::size_t(height));
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) // the DIB is bottom-up
        rows[std::size_t(y)] = dib.data() + stride * std::size_t(height - 1 - y);

    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        pattern.RenderRgb24(std::uint32_t(i), dib.data());
        // Null makes libjpeg allocate the buffer, which is freed below once copied.
        unsigned char* coded = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&compressor, &coded, &size);
        compressor.image_width = JDIMENSION(width);
        compressor.image_height = JDIMENSION(height);
        compressor.input_components = 3;
        compressor.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&compressor); // the standard Huffman tables, as a camera's receiver assumes
        jpeg_set_quality(&compressor, quality, TRUE);
        // Must follow jpeg_set_defaults, which sets luma to 2x2 and chroma to 1x1.
        compressor.comp_info[0].h_samp_factor = 2;
        compressor.comp_info[0].v_samp_factor = 1;
        for (JHUFF_TBL* table : {compressor.dc_huff_tbl_ptrs[0], compressor.dc_huff_tbl_ptrs[1],
                                 compressor.ac_huff_tbl_ptrs[0], compressor.ac_huff_tbl_ptrs[1]})
            table->sent_table = TRUE; // left out of the picture
        compressor.write_JFIF_header = FALSE;
        // TRUE would clear the sent marks and write the Huffman tables after all.
        jpeg_start_compress(&compressor, FALSE); // only the tables not marked sent
        jpeg_write_scanlines(&compressor, rows.data(), JDIMENSION(height));
        jpeg_finish_compress(&compressor);
        frames.emplace_back(coded, coded + size);
        std::free(coded);
        if (!AsUsbCamerasSendIt(frames.back()))
            frames.clear();
        if (frames.empty())
            break;
    }
    jpeg_destroy_compress(&compressor);
    return frames;
}

} // namespace bench
