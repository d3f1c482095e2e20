/*
 * Turns packed YUY2 into planar full-range 4:2:2 and has libavcodec compress it at a fixed
 * quantiser. Create opens the codec, allocates the one frame and packet that later calls reuse,
 * and fills the range tables. EncodeYuy2 refills the frame through SplitPlanes, sends it and
 * copies the packet out.
 */
#include "dshow/media/MjpegEncoder.h"

#include "dshow/media/VideoSubtype.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dshow {

std::optional<MjpegEncoder> MjpegEncoder::Create(int width, int height, int quality) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return std::nullopt;
    MjpegEncoder encoder;
    encoder.quality_ = std::clamp(quality, 2, 31);
    encoder.context_.reset(avcodec_alloc_context3(codec));
    encoder.frame_.reset(av_frame_alloc());
    encoder.packet_.reset(av_packet_alloc());
    if (!encoder.context_ || !encoder.frame_ || !encoder.packet_) return std::nullopt;
    AVCodecContext& ctx = *encoder.context_;
    ctx.width = width;
    ctx.height = height;
    // Same chroma sampling as YUY2, so SplitPlanes can move chroma across without resampling.
    ctx.pix_fmt = AV_PIX_FMT_YUVJ422P;
    ctx.color_range = AVCOL_RANGE_JPEG;
    ctx.time_base = AVRational{1, 30};
    // Makes the encoder take its quantiser from each frame's quality field, which EncodeYuy2 sets.
    ctx.flags |= AV_CODEC_FLAG_QSCALE;
    if (avcodec_open2(&ctx, codec, nullptr) < 0) return std::nullopt;
    AVFrame& frame = *encoder.frame_;
    frame.format = ctx.pix_fmt;
    frame.width = width;
    frame.height = height;
    frame.color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(&frame, 0) < 0) return std::nullopt;
    for (int v = 0; v < 256; ++v) {
        // Luma 16 maps to 0 and 235 to 255; values outside that range are clamped. Chroma keeps
        // 128 in place, and 240 gives 255.5, which rounds to 256 and is clamped to 255.
        encoder.lumaToFull_[v] = uint8_t(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
        encoder.chromaToFull_[v] = uint8_t(std::clamp(std::lround((v - 128) * 255.0 / 224.0 + 128), 0L, 255L));
    }
    return encoder;
}

void MjpegEncoder::SplitPlanes(const uint8_t* yuy2) {
    AVFrame& frame = *frame_;
    const int width = frame.width;
    const size_t srcStride = RowStride(VideoSubtype::YUY2, width);
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* src = yuy2 + srcStride * size_t(y);
        uint8_t* lumaRow = frame.data[0] + size_t(frame.linesize[0]) * size_t(y);
        uint8_t* cbRow = frame.data[1] + size_t(frame.linesize[1]) * size_t(y);
        uint8_t* crRow = frame.data[2] + size_t(frame.linesize[2]) * size_t(y);
        for (int pair = 0; pair < (width + 1) / 2; ++pair, src += 4) {
            lumaRow[2 * pair] = lumaToFull_[src[0]];
            // An odd width leaves the last pair half used: at width 5 the third pair has no sixth
            // pixel to store.
            if (2 * pair + 1 < width) lumaRow[2 * pair + 1] = lumaToFull_[src[2]];
            cbRow[pair] = chromaToFull_[src[1]];
            crRow[pair] = chromaToFull_[src[3]];
        }
    }
}

size_t MjpegEncoder::EncodeYuy2(const uint8_t* yuy2, uint8_t* dst, size_t dstCapacity) {
    if (!yuy2 || !dst) return 0;
    // The encoder may still hold a reference to the buffer of the previous picture; this gives the
    // frame its own before it is overwritten.
    if (av_frame_make_writable(frame_.get()) < 0) return 0;
    SplitPlanes(yuy2);
    frame_->pts = pts_++;
    frame_->quality = FF_QP2LAMBDA * quality_;
    if (avcodec_send_frame(context_.get(), frame_.get()) < 0) return 0;
    if (avcodec_receive_packet(context_.get(), packet_.get()) < 0) return 0;
    size_t written = 0;
    if (size_t(packet_->size) <= dstCapacity) {
        std::memcpy(dst, packet_->data, size_t(packet_->size));
        written = size_t(packet_->size);
    }
    // Released even when the picture did not fit, so the packet is empty for the next call.
    av_packet_unref(packet_.get());
    return written;
}

}  // namespace dshow
