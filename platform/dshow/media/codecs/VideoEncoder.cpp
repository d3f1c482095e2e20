/*
 * Compresses raw capture frames into timed packets for AVI. Create looks the codec up in kCodecs,
 * opens the FFmpeg encoder, prepares the conversion to its pixel format and fills in the stream
 * format. Encode converts a frame, gives it a strictly increasing time slot and sends it; Drain
 * then collects whatever packets are ready. Flush ends the stream and collects the remainder,
 * after which the encoder accepts no more frames. lastPts_ and keyFrameDue_ carry the timing and
 * key frame state from one frame to the next.
 */
#include "dshow/media/codecs/VideoEncoder.h"

#include "dshow/media/codecs/EncoderOutput.h"

#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/opt.h>
}

namespace dshow {
namespace {

struct CodecChoice {
    VideoCodec codec;
    const char* friendlyName;
    const char* encoder;
    std::uint32_t fourcc;
    AVPixelFormat pixelFormat;
};

// The pixel format in each row is used both to open the encoder and to set up the converter, so it
// must be one that the encoder accepts.
const CodecChoice kCodecs[] = {
    {VideoCodec::Mjpeg, "MJPEG Compressor", "mjpeg", MakeFourcc('M', 'J', 'P', 'G'), AV_PIX_FMT_YUVJ422P},
    {VideoCodec::Mpeg4, "MPEG-4 Video Compressor", "mpeg4", MakeFourcc('F', 'M', 'P', '4'), AV_PIX_FMT_YUV420P},
    {VideoCodec::H264, "H.264 Compressor", "libx264", MakeFourcc('H', '2', '6', '4'), AV_PIX_FMT_YUV420P},
    {VideoCodec::Ffv1, "FFV1 Lossless Compressor", "ffv1", MakeFourcc('F', 'F', 'V', '1'), AV_PIX_FMT_YUV420P},
    {VideoCodec::HuffYuv, "HuffYUV Lossless Compressor", "huffyuv", MakeFourcc('H', 'F', 'Y', 'U'), AV_PIX_FMT_YUV422P},
};

const CodecChoice* Find(VideoCodec codec)
{
    for (const auto& choice : kCodecs)
        if (choice.codec == codec)
            return &choice;
    return nullptr;
}

// quality 1..100 onto a quantiser range, best quality at the low end.
int QuantiserFor(int quality, int best, int worst) { return worst - (quality - 1) * (worst - best) / 99; }

// Has to run before avcodec_open2, since the encoders read these settings while opening.
void ApplySettings(VideoCodec codec, const VideoEncoderSettings& settings, AVCodecContext& context)
{
    context.gop_size = settings.keyFrameInterval;
    context.max_b_frames = 0;  // a capture wants every frame out at once
    switch (codec) {
    case VideoCodec::Mjpeg:
    case VideoCodec::Mpeg4:
        context.flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 100 gives quantiser 2 and quality 1 gives 31; quality 50 gives 31 - 49 * 29 / 99
        // = 17 in integer arithmetic.
        context.global_quality = FF_QP2LAMBDA * QuantiserFor(settings.quality, 2, 31);
        break;
    case VideoCodec::H264:
        // The same mapping onto the CRF scale: 100 gives 12, 50 gives 32 and 1 gives 51.
        av_opt_set_int(context.priv_data, "crf", QuantiserFor(settings.quality, 12, 51), 0);
        av_opt_set(context.priv_data, "preset", "veryfast", 0);
        av_opt_set(context.priv_data, "tune", "zerolatency", 0);
        break;
    case VideoCodec::Ffv1:
    case VideoCodec::HuffYuv:
        break;  // lossless
    }
}

}  // namespace

std::vector<VideoEncoderInfo> AvailableVideoEncoders()
{
    std::vector<VideoEncoderInfo> available;
    // Only encoders built into the linked FFmpeg are listed, in table order.
    for (const auto& choice : kCodecs)
        if (avcodec_find_encoder_by_name(choice.encoder))
            available.push_back({choice.codec, choice.friendlyName, choice.encoder, choice.fourcc});
    return available;
}

HRESULT VideoEncoder::Create(VideoCodec codec, const RawFrameLayout& input, std::int64_t frameInterval,
                             const VideoEncoderSettings& settings, std::unique_ptr<VideoEncoder>& encoder)
{
    const CodecChoice* choice = Find(codec);
    if (!choice || !IsValid(settings) || frameInterval <= 0 || input.width <= 0 || input.height <= 0)
        return E_INVALIDARG;
    // A codec the table knows but this FFmpeg lacks is reported differently from a bad argument.
    const AVCodec* avCodec = avcodec_find_encoder_by_name(choice->encoder);
    if (!avCodec)
        return REGDB_E_CLASSNOTREG;
    auto created = std::unique_ptr<VideoEncoder>(new VideoEncoder);
    created->context_.reset(avcodec_alloc_context3(avCodec));
    created->packet_.reset(av_packet_alloc());
    if (!created->context_ || !created->packet_)
        return E_OUTOFMEMORY;
    AVCodecContext& context = *created->context_;
    context.width = input.width;
    context.height = input.height;
    context.pix_fmt = choice->pixelFormat;
    // MPEG-4 video (ISO 14496-2) limits the time base to 16 bits; the nearest such rate is close enough,
    // the AVI header keeps the exact interval.
    av_reduce(&context.time_base.num, &context.time_base.den, frameInterval, 10'000'000, 65535);
    // One tick is one nominal frame: an interval of 400000 reduces to a time base of 1/25 and a
    // rate of 25/1. Encode's gap test counts on this.
    context.framerate = av_inv_q(context.time_base);
    ApplySettings(codec, settings, context);
    if (HRESULT hr = HResultFromAvError(avcodec_open2(&context, avCodec, nullptr)); FAILED(hr))
        return hr;
    // Input and output sizes are equal, so only the pixel format changes.
    if (HRESULT hr = RawFrameConverter::ToCodec(input, input.width, input.height, choice->pixelFormat,
                                                created->converter_);
        FAILED(hr))
        return hr;
    AviVideoFormat& output = created->output_;
    output.width = input.width;
    output.height = input.height;
    output.bitCount = 24;
    output.compression = choice->fourcc;
    output.frameInterval = frameInterval;
    // Read after avcodec_open2 because the encoder creates its extradata there; it stays empty for
    // encoders that set none.
    if (context.extradata_size > 0)
        output.extradata.assign(context.extradata, context.extradata + context.extradata_size);
    encoder = std::move(created);
    return S_OK;
}

HRESULT VideoEncoder::Encode(std::span<const std::uint8_t> frame, std::int64_t time, std::vector<EncodedPacket>& out)
{
    AVFrame* picture = nullptr;
    if (HRESULT hr = converter_.Convert(frame, picture); FAILED(hr))
        return hr;
    const AVRational tb = context_->time_base;
    // Rounds the time to the nearest tick: at 1/25, 1230000 becomes 1230000 * 25 / 10000000 =
    // 3.075, so slot 3. If the previous frame already has slot 3, this one moves to 4.
    picture->pts = av_rescale_rnd(time, tb.den, std::int64_t{tb.num} * 10'000'000, AV_ROUND_NEAR_INF);
    // Jitter must not give two frames the same slot: encoders want increasing times.
    if (lastPts_ != INT64_MIN && picture->pts <= lastPts_)
        picture->pts = lastPts_ + 1;
    // Frames that never came (a capture held back, then released; a source that lost
    // frames) start a new key frame, so the stream decodes from where they were missing.
    const bool afterGap = lastPts_ != INT64_MIN && picture->pts > lastPts_ + 1;
    // Updated only after the comparisons with the previous slot. With 4 as the last slot, 7 counts
    // as a gap and 5 does not.
    lastPts_ = picture->pts;
    // The converter reuses this frame, so the type is written every time; NONE leaves the choice
    // to the encoder.
    picture->pict_type = afterGap || std::exchange(keyFrameDue_, false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    picture->quality = context_->global_quality;  // quantiser-driven coders read it per frame
    if (HRESULT hr = HResultFromAvError(avcodec_send_frame(context_.get(), picture)); FAILED(hr))
        return hr;
    return Drain(out);
}

HRESULT VideoEncoder::Flush(std::vector<EncodedPacket>& out)
{
    if (HRESULT hr = SendEndOfStream(*context_); FAILED(hr))
        return hr;
    // Picks up the packets the encoder was still holding back.
    return Drain(out);
}

HRESULT VideoEncoder::Drain(std::vector<EncodedPacket>& out)
{
    return ReceiveEncodedPackets(*context_, *packet_, [this](const AVPacket& source, EncodedPacket& packet) {
        // Turns ticks back into 100 ns units, so a packet carries its slot's time rather than the
        // capture time: slot 3 at 1/25 gives 1200000, even for a frame captured at 1230000.
        packet.time = av_rescale_q(source.pts, context_->time_base, AVRational{1, 10'000'000});
        packet.keyFrame = (source.flags & AV_PKT_FLAG_KEY) != 0;
    }, out);
}

}  // namespace dshow
