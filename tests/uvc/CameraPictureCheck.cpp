/*
 * Checks pictures against TestPattern. For a DIB, the frame number read from the counter strip
 * selects the pattern to render, and the two are then compared sample by sample. For a JPEG, only
 * the rows of the strip are decoded, with libjpeg errors brought back by a long jump so that a
 * broken stream gives an empty result.
 */
#include "uvc/CameraPictureCheck.h"

#include "dshow/media/VideoSubtype.h"
#include "support/FrameCounterReader.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include <jpeglib.h>

namespace uvctest {

dshow::TestPattern& CameraPictureCheck::PatternOf(int width, int height)
{
    // The first use of a size leaves a null entry here, which is then filled; later pictures of
    // that size reuse the pattern.
    auto& pattern = patterns_[{width, height}];
    if (!pattern)
        pattern = std::make_unique<dshow::TestPattern>(width, height);
    return *pattern;
}

CheckedPicture CameraPictureCheck::Check(const std::uint8_t* dib, int width, int height)
{
    CheckedPicture checked;
    checked.frame = testsupport::ReadFrameCounterDib(dib, width, height, 24);
    // The difference stays 0 here, so callers must look at frame before trusting it.
    if (!checked.frame)
        return checked;
    const std::size_t stride = dshow::RowStride(dshow::VideoSubtype::RGB24, width);
    expected_.resize(stride * static_cast<std::size_t>(height));
    PatternOf(width, height).RenderRgb24(*checked.frame, expected_.data());
    // Every fourth row and column: a broken-off picture differs over whole rows.
    long total = 0, samples = 0;
    // A 640 x 480 picture gives 160 x 120 positions and three colours each, 57600 samples.
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4)
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x) + c;
                total += std::abs(int(dib[at]) - int(expected_[at]));
                ++samples;
            }
    checked.difference = samples ? double(total) / double(samples) : 0;
    return checked;
}

} // namespace uvctest

namespace uvctest {
namespace {

struct JumpOnError {
    // Must stay the first member: Fail casts the pointer to it back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

// libjpeg requires that error_exit does not return, and its default one ends the process.
[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpOnError*>(info->err)->failed, 1); }

} // namespace

std::optional<std::uint32_t> CameraPictureCheck::FrameOfJpeg(const std::uint8_t* jpeg, std::size_t size)
{
    jpeg_decompress_struct info{};
    JumpOnError errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &Fail;
    // Keeps libjpeg's warnings about damaged data out of the test output.
    errors.manager.output_message = [](j_common_ptr) {};
    std::vector<std::uint8_t> rows;
    std::optional<std::uint32_t> frame;
    jpeg_create_decompress(&info);
    if (setjmp(errors.failed) == 0) {
        jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_GRAYSCALE; // luma is all the strip needs
        jpeg_start_decompress(&info);
        const int width = int(info.output_width), height = int(info.output_height);
        // Decoding stops below the strip, so damage further down does not affect the number.
        const int strip = std::min(dshow::TestPattern::CounterStripHeight(height), height);
        rows.resize(std::size_t(width) * std::size_t(strip));
        while (int(info.output_scanline) < strip) {
            JSAMPROW row = rows.data() + std::size_t(width) * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        frame = testsupport::ReadFrameCounter(width, height,
                                              [&](int x, int y) { return rows[std::size_t(y) * std::size_t(width) + std::size_t(x)]; });
    }
    // Runs after success and after a jump alike, and may release a decompressor stopped partway
    // through the picture.
    jpeg_destroy_decompress(&info);
    return frame;
}

} // namespace uvctest
