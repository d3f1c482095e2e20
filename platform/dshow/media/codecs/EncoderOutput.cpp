/*
 * Moves finished packets out of an FFmpeg encoder and puts the encoder into its draining state at
 * the end of a stream.
 */
#include "dshow/media/codecs/EncoderOutput.h"

#include <utility>

namespace dshow {

HRESULT ReceiveEncodedPackets(AVCodecContext& encoder, AVPacket& scratch, const PacketStamp& stamp,
                              std::vector<EncodedPacket>& out)
{
    for (;;) {
        const int result = avcodec_receive_packet(&encoder, &scratch);
        // EAGAIN means the encoder wants more input, EOF that it is fully drained; both end the
        // loop normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return S_OK;
        if (result < 0)
            return HResultFromAvError(result);
        EncodedPacket packet;
        packet.data.assign(scratch.data, scratch.data + scratch.size);
        // Runs before the unref below, while the source packet's fields still hold.
        stamp(scratch, packet);
        out.push_back(std::move(packet));
        av_packet_unref(&scratch);
    }
}

HRESULT SendEndOfStream(AVCodecContext& encoder)
{
    const int result = avcodec_send_frame(&encoder, nullptr);
    return result == AVERROR_EOF ? S_OK : HResultFromAvError(result);
}

}  // namespace dshow
