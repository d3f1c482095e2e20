#include "dshow/media/MjpegDecoder.h"

#include <cstring>

namespace dshow {
namespace {

// JPEG's full-range YUV formats, named by their plain counterparts plus a range flag.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: fullRange = false; return format;
    }
}

}  // namespace

std::optional<MjpegDecoder> MjpegDecoder::Create(VideoSubtype output) {
    if (output != VideoSubtype::RGB24 && output != VideoSubtype::RGB32) return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return std::nullopt;
    MjpegDecoder decoder;
    decoder.output_ = output;
    decoder.context_.reset(avcodec_alloc_context3(codec));
    decoder.packet_.reset(av_packet_alloc());
    decoder.frame_.reset(av_frame_alloc());
    if (!decoder.context_ || !decoder.packet_ || !decoder.frame_) return std::nullopt;
    if (avcodec_open2(decoder.context_.get(), codec, nullptr) < 0) return std::nullopt;
    return decoder;
}

bool MjpegDecoder::EnsureConverter(const AVFrame& frame) {
    const auto format = AVPixelFormat(frame.format);
    if (converter_ && converterFormat_ == format && converter_->Width() == frame.width &&
        converter_->Height() == frame.height)
        return true;
    bool fullRange = false;
    const AVPixelFormat plain = PlainFormat(format, fullRange);
    fullRange = fullRange || frame.color_range == AVCOL_RANGE_JPEG;
    converter_ = PixelConverter::CreateForPlanes(plain, fullRange, frame.width, frame.height, output_);
    converterFormat_ = converter_ ? format : AV_PIX_FMT_NONE;
    return converter_.has_value();
}

bool MjpegDecoder::Decode(const uint8_t* data, size_t size, int width, int height, uint8_t* dst,
                          size_t dstSize) {
    if (!data || size == 0) return false;
    if (padded_.size() < size + AV_INPUT_BUFFER_PADDING_SIZE) padded_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(padded_.data(), data, size);
    std::memset(padded_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = padded_.data();
    packet_->size = int(size);
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) return false;
    if (avcodec_receive_frame(context_.get(), frame_.get()) < 0) return false;
    bool ok = frame_->width == width && frame_->height == height && EnsureConverter(*frame_) &&
              converter_->ConvertPlanes(frame_->data, frame_->linesize, dst, dstSize);
    av_frame_unref(frame_.get());
    return ok;
}

}  // namespace dshow
