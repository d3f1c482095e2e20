#pragma once
// Collecting what an FFmpeg encoder produces, the same for the audio and video compressors.
#include <functional>
#include <vector>

#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/codecs/EncodedPacket.h"

namespace dshow {

// Sets what a stream derives from each FFmpeg packet (time, key frame); the data is copied already.
using PacketStamp = std::function<void(const AVPacket& source, EncodedPacket& packet)>;

// Appends every packet the encoder has ready to out; scratch is reused for receiving.
HRESULT ReceiveEncodedPackets(AVCodecContext& encoder, AVPacket& scratch, const PacketStamp& stamp,
                              std::vector<EncodedPacket>& out);

// Tells the encoder no more frames come; telling it twice is no error.
HRESULT SendEndOfStream(AVCodecContext& encoder);

}  // namespace dshow
