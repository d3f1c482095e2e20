/*
 * Turns interleaved 16-bit PCM into packets of a chosen codec through FFmpeg. A table ties each
 * codec to its encoder name, format tag and sample layout, and Create accepts a request only if it
 * matches an entry of that codec's format list. Encode collects samples in a buffer; frames cut
 * from it go to the codec, and finished packets are drained after each one. Packet times are the
 * time given to the first Encode call plus a running sample count. Flush comes last and pushes out
 * the remainder.
 */
#include "dshow/media/codecs/AudioEncoder.h"

#include "dshow/media/codecs/EncoderOutput.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace dshow {
namespace {

// The sample format must be one the named encoder accepts. Formats ending in P are planar, with
// one plane per channel, and EncodeBuffered lays out the samples to match.
struct AudioChoice {
    AudioCodec codec;
    const char* friendlyName;
    const char* encoder;
    std::uint16_t formatTag;
    AVSampleFormat sampleFormat;
};

const AudioChoice kCodecs[] = {
    {AudioCodec::MuLaw, "CCITT u-Law", "pcm_mulaw", kWaveFormatMuLaw, AV_SAMPLE_FMT_S16},
    {AudioCodec::ALaw, "CCITT A-Law", "pcm_alaw", kWaveFormatALaw, AV_SAMPLE_FMT_S16},
    {AudioCodec::ImaAdpcm, "IMA ADPCM", "adpcm_ima_wav", kWaveFormatImaAdpcm, AV_SAMPLE_FMT_S16P},
    {AudioCodec::Mp2, "MPEG Layer-2", "mp2", kWaveFormatMpeg, AV_SAMPLE_FMT_S16},
    {AudioCodec::Mp3, "MPEG Layer-3", "libmp3lame", kWaveFormatMpegLayer3, AV_SAMPLE_FMT_S16P},
};

const AudioChoice* Find(AudioCodec codec)
{
    for (const auto& choice : kCodecs)
        if (choice.codec == codec)
            return &choice;
    return nullptr;
}

// Samples per channel in one IMA ADPCM block of 256 bytes per channel.
constexpr std::uint16_t kImaBlockPerChannel = 256;
// Each channel has a 4-byte block header that holds one sample, and the remaining bytes hold two
// 4-bit samples each. Mono gives (256 - 4) * 8 / 4 + 1 = 505, and stereo (512 - 8) * 8 / 8 + 1 =
// 505 as well.
constexpr std::uint32_t ImaSamplesPerBlock(std::uint16_t channels)
{
    return (kImaBlockPerChannel * channels - 4u * channels) * 8 / (4u * channels) + 1;
}

AviAudioFormat Describe(AudioCodec codec, std::uint32_t rate, std::uint16_t channels, std::uint32_t bitRate)
{
    AviAudioFormat format;
    // The lookup is not checked: every AudioCodec value needs a row in kCodecs, so a new codec
    // must be added there too.
    format.formatTag = Find(codec)->formatTag;
    format.samplesPerSec = rate;
    format.channels = channels;
    switch (codec) {
    case AudioCodec::MuLaw:
    case AudioCodec::ALaw:
        format.bitsPerSample = 8;
        format.blockAlign = channels;
        format.avgBytesPerSec = rate * channels;
        break;
    case AudioCodec::ImaAdpcm:
        format.bitsPerSample = 4;
        format.blockAlign = static_cast<std::uint16_t>(kImaBlockPerChannel * channels);
        format.samplesPerBlock = ImaSamplesPerBlock(channels);
        // Widened to 64 bits before multiplying, then rounded down: 44100 Hz stereo gives 44100 *
        // 512 / 505 = 44711 bytes per second.
        format.avgBytesPerSec = static_cast<std::uint32_t>(std::uint64_t{rate} * format.blockAlign / format.samplesPerBlock);
        break;
    case AudioCodec::Mp2:
    case AudioCodec::Mp3:
        format.bitsPerSample = 0;
        format.blockAlign = 0;  // one coded frame per packet; sizes vary with padding
        format.samplesPerBlock = 1152;
        format.avgBytesPerSec = bitRate / 8;
        break;
    }
    return format;
}

}  // namespace

std::vector<AudioEncoderInfo> AvailableAudioEncoders()
{
    std::vector<AudioEncoderInfo> available;
    // FFmpeg builds differ in what they include; libmp3lame, for one, is an external library.
    for (const auto& choice : kCodecs)
        if (avcodec_find_encoder_by_name(choice.encoder))
            available.push_back({choice.codec, choice.friendlyName, choice.encoder, choice.formatTag});
    return available;
}

std::vector<AviAudioFormat> AudioEncoderOutputFormats(AudioCodec codec)
{
    std::vector<AviAudioFormat> formats;
    switch (codec) {
    case AudioCodec::MuLaw:
    case AudioCodec::ALaw:
    case AudioCodec::ImaAdpcm:
        // Bit rate 0 is passed because Describe derives the byte rate of these codecs from rate
        // and channels alone.
        for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u})
            for (std::uint16_t channels : {1, 2})
                formats.push_back(Describe(codec, rate, channels, 0));
        break;
    case AudioCodec::Mp2:
    case AudioCodec::Mp3:
        for (std::uint32_t rate : {32000u, 44100u, 48000u})
            for (std::uint16_t channels : {1, 2})
                for (std::uint32_t kbps : {128u, 192u})
                    formats.push_back(Describe(codec, rate, channels, kbps * 1000));
        break;
    }
    return formats;
}

HRESULT AudioEncoder::Create(AudioCodec codec, const AviAudioFormat& output, std::unique_ptr<AudioEncoder>& encoder)
{
    const AudioChoice* choice = Find(codec);
    if (!choice)
        return E_INVALIDARG;
    const auto offered = AudioEncoderOutputFormats(codec);
    // For the MPEG codecs avgBytesPerSec is what tells the bit rates apart: 128 kbit/s is listed
    // as 16000. Fields not compared here, such as blockAlign, do not cause a rejection.
    const bool known = std::any_of(offered.begin(), offered.end(), [&](const AviAudioFormat& f) {
        return f.samplesPerSec == output.samplesPerSec && f.channels == output.channels &&
               f.avgBytesPerSec == output.avgBytesPerSec && f.formatTag == output.formatTag;
    });
    if (!known)
        return E_INVALIDARG;
    const AVCodec* avCodec = avcodec_find_encoder_by_name(choice->encoder);
    if (!avCodec)
        return REGDB_E_CLASSNOTREG;
    auto created = std::unique_ptr<AudioEncoder>(new AudioEncoder);
    created->context_.reset(avcodec_alloc_context3(avCodec));
    created->frame_.reset(av_frame_alloc());
    created->packet_.reset(av_packet_alloc());
    if (!created->context_ || !created->frame_ || !created->packet_)
        return E_OUTOFMEMORY;
    AVCodecContext& context = *created->context_;
    context.sample_fmt = choice->sampleFormat;
    context.sample_rate = static_cast<int>(output.samplesPerSec);
    av_channel_layout_default(&context.ch_layout, output.channels);
    context.time_base = {1, context.sample_rate};
    // Reverses the division in Describe: 16000 bytes per second becomes 128000 bits.
    if (codec == AudioCodec::Mp2 || codec == AudioCodec::Mp3)
        context.bit_rate = std::int64_t{output.avgBytesPerSec} * 8;
    // The block size has to be set before avcodec_open2, where the encoder works out its frame
    // size from it.
    if (codec == AudioCodec::ImaAdpcm)
        av_opt_set_int(context.priv_data, "block_size", output.blockAlign, 0);
    if (HRESULT hr = HResultFromAvError(avcodec_open2(&context, avCodec, nullptr)); FAILED(hr))
        return hr;
    // A frame_size of 0 means the coder takes any number of samples, as the PCM ones do; 1024 is
    // then just the largest piece sent at once.
    created->variableFrames_ = context.frame_size == 0;
    created->frameSamples_ = context.frame_size > 0 ? context.frame_size : 1024;
    // Rebuilt from the table instead of copied from the caller, so the fields that were not
    // compared are right too.
    created->output_ = Describe(codec, output.samplesPerSec, output.channels, output.avgBytesPerSec * 8);
    // The stream header promises these block figures, so an encoder that settled on others cannot
    // be used.
    if (codec == AudioCodec::ImaAdpcm && (context.block_align != output.blockAlign ||
                                          static_cast<std::uint32_t>(context.frame_size) != output.samplesPerBlock))
        return E_UNEXPECTED;
    AVFrame& frame = *created->frame_;
    frame.format = context.sample_fmt;
    frame.nb_samples = created->frameSamples_;
    frame.sample_rate = context.sample_rate;
    if (HRESULT hr = HResultFromAvError(av_channel_layout_copy(&frame.ch_layout, &context.ch_layout)); FAILED(hr))
        return hr;
    // Allocated once for a full frame and refilled for each send; shorter frames only lower
    // nb_samples.
    if (HRESULT hr = HResultFromAvError(av_frame_get_buffer(&frame, 0)); FAILED(hr))
        return hr;
    encoder = std::move(created);
    return S_OK;
}

HRESULT AudioEncoder::Encode(std::span<const std::uint8_t> pcm, std::int64_t time, std::vector<EncodedPacket>& out)
{
    // One sample for every channel, 4 bytes in stereo. A partial one would shift the channels of
    // everything appended later.
    const std::size_t frameBytes = std::size_t{2} * output_.channels;
    if (pcm.size() % frameBytes != 0)
        return E_INVALIDARG;
    // Only the first call sets the start. Later times are not used, so a gap between calls does
    // not show in the packet times.
    if (startTime_ < 0)
        startTime_ = time;
    const std::size_t first = pending_.size();
    pending_.resize(first + pcm.size() / 2);
    std::memcpy(pending_.data() + first, pcm.data(), pcm.size());
    return EncodeBuffered(false, out);
}

HRESULT AudioEncoder::Flush(std::vector<EncodedPacket>& out)
{
    // Buffered samples must go in before the end of stream, after which an FFmpeg encoder accepts
    // no more frames.
    if (HRESULT hr = EncodeBuffered(true, out); FAILED(hr))
        return hr;
    if (HRESULT hr = SendEndOfStream(*context_); FAILED(hr))
        return hr;
    return Drain(out);
}

HRESULT AudioEncoder::EncodeBuffered(bool final, std::vector<EncodedPacket>& out)
{
    const std::size_t channels = output_.channels;
    const std::size_t frameValues = static_cast<std::size_t>(frameSamples_) * channels;
    std::size_t used = 0;
    // Coders without a fixed frame size take what there is; the others get whole frames,
    // the last one padded with silence.
    while (pending_.size() - used >= frameValues || ((final || variableFrames_) && pending_.size() > used)) {
        // The codec may still hold a reference to the samples of the previous frame, which must
        // not be overwritten.
        if (HRESULT hr = HResultFromAvError(av_frame_make_writable(frame_.get())); FAILED(hr))
            return hr;
        // For stereo MP2 a frame is 1152 * 2 = 2304 values. With 3000 pending, one frame goes out
        // and 696 values stay; in Flush they make 348 samples, followed by 804 of silence.
        const std::size_t available = std::min(frameValues, pending_.size() - used) / channels;
        const bool planar = av_sample_fmt_is_planar(context_->sample_fmt);
        frame_->nb_samples = variableFrames_ ? static_cast<int>(available) : frameSamples_;
        for (std::size_t i = 0; i < static_cast<std::size_t>(frame_->nb_samples); ++i)
            for (std::size_t c = 0; c < channels; ++c) {
                const std::int16_t sample = i < available ? pending_[used + i * channels + c] : 0;
                // Planar data has a plane per channel indexed by i; packed data keeps all channels
                // interleaved in plane 0.
                auto* plane = reinterpret_cast<std::int16_t*>(frame_->data[planar ? c : 0]);
                plane[planar ? i : i * channels + c] = sample;
            }
        used += available * channels;
        frame_->pts = nextPts_;
        nextPts_ += frame_->nb_samples;
        if (HRESULT hr = HResultFromAvError(avcodec_send_frame(context_.get(), frame_.get())); FAILED(hr))
            return hr;
        if (HRESULT hr = Drain(out); FAILED(hr))
            return hr;
    }
    // Consumed samples are removed in one go after the loop, which saves moving the rest forward
    // for every frame.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return S_OK;
}

HRESULT AudioEncoder::Drain(std::vector<EncodedPacket>& out)
{
    return ReceiveEncodedPackets(*context_, *packet_, [this](const AVPacket& source, EncodedPacket& packet) {
        // pts counts samples, so 1152 at 48000 Hz adds 240000 units, or 24 ms. Encoder delay can
        // make the first pts negative; it is clamped so that no packet precedes the start.
        packet.time = startTime_ + av_rescale(std::max<std::int64_t>(source.pts, 0), 10'000'000, context_->sample_rate);
    }, out);
}

}  // namespace dshow
