#include "dshow/media/MjpegDecoder.h"

#include "dshow/media/JpegArena.h"

#include <csetjmp>
#include <cstdio>  // jerror.h needs it
#include <jerror.h>
#include <vector>

namespace dshow {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to the decode in progress.
struct ErrorExit {
    jpeg_error_mgr manager;  // first, so libjpeg's error pointer also points here
    std::jmp_buf failed;
};

[[noreturn]] void LeaveDecode(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->failed, 1); }

// Whether a warning means part of the picture is not what the camera saw: data that ends
// early or does not decode. libjpeg goes on after these, filling in grey or garbage.
bool Damaged(const jpeg_error_mgr& errors) {
    switch (errors.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    case JWRN_EXTRANEOUS_DATA:  // before the end of the picture, a block decoded wrongly
        return errors.msg_parm.i[1] != JPEG_EOI;
    default:
        return false;
    }
}

// A damaged picture ends the decode like an error; other warnings are let pass. Damaged
// camera frames are common and dropped; they are not worth a line on stderr.
void Warned(j_common_ptr info, int level) {
    if (level < 0 && Damaged(*info->err)) LeaveDecode(info);
}

}  // namespace

struct MjpegDecoder::State {
    jpeg_decompress_struct decompressor{};
    ErrorExit errors{};
    JpegArena arena;
    VideoSubtype output = VideoSubtype::RGB24;
    bool topDown = false;
    std::vector<JSAMPROW> rows;  // the DIB's rows, top picture row first

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { jpeg_destroy_decompress(&decompressor); }
};

MjpegDecoder::MjpegDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MjpegDecoder::MjpegDecoder(MjpegDecoder&&) noexcept = default;
MjpegDecoder& MjpegDecoder::operator=(MjpegDecoder&&) noexcept = default;
MjpegDecoder::~MjpegDecoder() = default;

std::optional<MjpegDecoder> MjpegDecoder::Create(VideoSubtype output, bool topDown) {
    if (output != VideoSubtype::RGB24 && output != VideoSubtype::RGB32) return std::nullopt;
    auto state = std::make_unique<State>();
    state->output = output;
    state->topDown = topDown;
    state->decompressor.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = &LeaveDecode;
    state->errors.manager.emit_message = &Warned;
    if (setjmp(state->errors.failed)) return std::nullopt;
    jpeg_create_decompress(&state->decompressor);
    state->arena.Install(state->decompressor);
    return MjpegDecoder(std::move(state));
}

bool MjpegDecoder::Decode(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t dstSize) {
    State& state = *state_;
    const size_t stride = RowStride(state.output, width);
    if (!data || size == 0 || !dst || width <= 0 || height <= 0 || dstSize < stride * size_t(height)) return false;
    if (state.rows.size() != size_t(height)) state.rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        state.rows[size_t(y)] = dst + stride * size_t(state.topDown ? y : height - 1 - y);

    // Nothing between here and the jump back needs destroying.
    jpeg_decompress_struct& decompressor = state.decompressor;
    if (setjmp(state.errors.failed)) {
        jpeg_abort_decompress(&decompressor);
        return false;
    }
    jpeg_mem_src(&decompressor, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&decompressor, TRUE) != JPEG_HEADER_OK || decompressor.image_width != JDIMENSION(width) ||
        decompressor.image_height != JDIMENSION(height)) {
        jpeg_abort_decompress(&decompressor);
        return false;
    }
    decompressor.out_color_space = state.output == VideoSubtype::RGB24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    // Chroma repeated over the pixels it was sampled from, as the camera sampled it, rather
    // than smoothed across them: sharper colour edges, and libjpeg-turbo's fastest path.
    decompressor.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&decompressor);
    while (decompressor.output_scanline < decompressor.output_height)
        jpeg_read_scanlines(&decompressor, state.rows.data() + decompressor.output_scanline,
                            decompressor.output_height - decompressor.output_scanline);
    jpeg_finish_decompress(&decompressor);
    return true;
}

}  // namespace dshow
