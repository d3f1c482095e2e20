/*
 * Builds each DV frame by compressing the picture and muxing it with its sound into memory. Create
 * prepares the converter, the codec and a muxer with a video and an audio stream. Each EncodeFrame
 * call then sends one picture and exactly one frame's worth of PCM through them and collects the
 * bytes the muxer wrote. A single frame counter supplies the timestamps of both streams, which
 * keeps them locked.
 */
#include "dshow/media/codecs/DvEncoder.h"

#include <cstring>

namespace dshow {

HRESULT DvEncoder::Create(RawPixelFormat input, std::unique_ptr<DvEncoder>& encoder)
{
    const AVCodec* dv = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!dv)
        return REGDB_E_CLASSNOTREG;
    auto created = std::unique_ptr<DvEncoder>(new DvEncoder);
    created->codec_.reset(avcodec_alloc_context3(dv));
    created->packet_.reset(av_packet_alloc());
    if (!created->codec_ || !created->packet_)
        return E_OUTOFMEMORY;
    AVCodecContext& codec = *created->codec_;
    codec.width = dv::kWidth;
    codec.height = dv::kHeight;
    codec.pix_fmt = AV_PIX_FMT_YUV420P;  // 625/50 DV25 samples chroma 4:2:0
    codec.time_base = {1, 25};
    codec.framerate = {25, 1};
    // Pixels are wider than tall: 720 * 16 / 15 = 768, and 768x576 is 4:3.
    codec.sample_aspect_ratio = {16, 15};
    if (HRESULT hr = HResultFromAvError(avcodec_open2(&codec, dv, nullptr)); FAILED(hr))
        return hr;
    if (HRESULT hr = RawFrameConverter::ToCodec({input, dv::kWidth, dv::kHeight}, dv::kWidth, dv::kHeight,
                                                AV_PIX_FMT_YUV420P, created->converter_);
        FAILED(hr))
        return hr;

    AVFormatContext* muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, nullptr, "dv", nullptr) < 0)
        return E_OUTOFMEMORY;
    // Owned from here on, so the early returns below release it.
    created->muxer_.reset(muxer);
    created->io_ = created->output_.MakeContext();
    if (!created->io_)
        return E_OUTOFMEMORY;
    muxer->pb = created->io_.get();
    // Tells libavformat that pb belongs to the caller and is not its to close.
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Creation order fixes the stream indexes, 0 for video and 1 for audio, which EncodeFrame
    // writes into its packets.
    AVStream* video = avformat_new_stream(muxer, nullptr);
    AVStream* audio = avformat_new_stream(muxer, nullptr);
    if (!video || !audio)
        return E_OUTOFMEMORY;
    if (HRESULT hr = HResultFromAvError(avcodec_parameters_from_context(video->codecpar, &codec)); FAILED(hr))
        return hr;
    video->time_base = codec.time_base;
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = dv::kAudioRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, dv::kAudioChannels);
    audio->time_base = {1, dv::kAudioRate};
    if (HRESULT hr = HResultFromAvError(avformat_write_header(muxer, nullptr)); FAILED(hr))
        return hr;
    encoder = std::move(created);
    return S_OK;
}

HRESULT DvEncoder::EncodeFrame(std::span<const std::uint8_t> picture, std::span<const std::uint8_t> audio,
                               std::vector<std::uint8_t>& dvFrame)
{
    // 48000 / 25 = 1920 samples of two channels and two bytes: 7680 bytes, no more and no less.
    if (audio.size() != dv::kAudioBytesPerFrame)
        return E_INVALIDARG;
    AVFrame* frame = nullptr;
    if (HRESULT hr = converter_.Convert(picture, frame); FAILED(hr))
        return hr;
    frame->pts = frameIndex_;
    if (HRESULT hr = HResultFromAvError(avcodec_send_frame(codec_.get(), frame)); FAILED(hr))
        return hr;
    // One packet is expected for each picture; a codec answering that it needs more input counts
    // as a failure.
    if (HRESULT hr = HResultFromAvError(avcodec_receive_packet(codec_.get(), packet_.get())); FAILED(hr))
        return hr;

    // Audio first: the muxer assembles a frame once the picture arrives with enough audio.
    AvPacketPtr sound(av_packet_alloc());
    if (!sound)
        return E_OUTOFMEMORY;
    if (HRESULT hr = HResultFromAvError(av_new_packet(sound.get(), static_cast<int>(audio.size()))); FAILED(hr))
        return hr;
    std::memcpy(sound->data, audio.data(), audio.size());
    sound->stream_index = 1;
    // Audio time counts samples and video time counts frames, so frame 2 has sound at 3840 and its
    // picture at 2.
    sound->pts = sound->dts = frameIndex_ * dv::kAudioSamplesPerFrame;
    if (HRESULT hr = HResultFromAvError(av_write_frame(muxer_.get(), sound.get())); FAILED(hr))
        return hr;
    packet_->stream_index = 0;
    packet_->pts = packet_->dts = frameIndex_;
    // The result is kept so the packet can be released before a failure returns; av_write_frame
    // leaves its ownership with the caller.
    const int result = av_write_frame(muxer_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (HRESULT hr = HResultFromAvError(result); FAILED(hr))
        return hr;
    // Bytes may still sit in the I/O context's buffer and must reach output_ before Take collects
    // them.
    avio_flush(io_.get());
    ++frameIndex_;
    dvFrame = output_.Take();
    // Any other size means the muxer did not produce exactly one whole frame; dvFrame has been
    // overwritten even then.
    return dvFrame.size() == dv::kFrameBytes ? S_OK : E_UNEXPECTED;
}

}  // namespace dshow
