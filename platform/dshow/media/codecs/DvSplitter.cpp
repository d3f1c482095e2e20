#include "dshow/media/codecs/DvSplitter.h"

#include "dshow/media/codecs/MemoryIo.h"

namespace dshow {

HRESULT SplitDvFrame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& video, DvFrameAudio& audio)
{
    MemoryReader reader(frame);
    AvIoContextPtr io = reader.MakeContext();
    AVFormatContext* raw = avformat_alloc_context();
    if (!io || !raw) {
        avformat_free_context(raw);
        return E_OUTOFMEMORY;
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The demuxer frees the context itself when opening fails.
    if (avformat_open_input(&raw, nullptr, av_find_input_format("dv"), nullptr) < 0)
        return E_FAIL;
    AvInputFormatPtr demuxer(raw);

    std::vector<std::uint8_t> picture;
    DvFrameAudio sound;
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    while (av_read_frame(demuxer.get(), packet.get()) >= 0) {
        const AVStream* stream = demuxer->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && picture.empty()) {
            picture.assign(packet->data, packet->data + packet->size);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
            sound.pcm.insert(sound.pcm.end(), packet->data, packet->data + packet->size);
            sound.sampleRate = stream->codecpar->sample_rate;
            sound.channels = stream->codecpar->ch_layout.nb_channels;
        }
        av_packet_unref(packet.get());
    }
    if (picture.empty())
        return E_FAIL;
    video = std::move(picture);
    audio = std::move(sound);
    return S_OK;
}

}  // namespace dshow
