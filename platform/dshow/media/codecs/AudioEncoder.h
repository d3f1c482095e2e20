#pragma once
// Audio compressors that AVI carries: µ-law, A-law, IMA ADPCM (WAV flavour), MPEG layer 2
// and layer 3, fed with interleaved 16-bit PCM.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dshow/media/avi/AviStreamFormats.h"
#include "dshow/media/codecs/EncodedPacket.h"
#include "dshow/media/FfmpegHandles.h"

namespace dshow {

enum class AudioCodec { MuLaw, ALaw, ImaAdpcm, Mp2, Mp3 };

struct AudioEncoderInfo {
    AudioCodec codec;
    std::string friendlyName;
    std::string encoderName;  // FFmpeg's
    std::uint16_t formatTag;
};

// The compressors this FFmpeg build offers.
std::vector<AudioEncoderInfo> AvailableAudioEncoders();

// What a compressor can produce, as the records its output pin lists. Each entry's
// samplesPerSec and channels are also the PCM input it needs.
std::vector<AviAudioFormat> AudioEncoderOutputFormats(AudioCodec codec);

class AudioEncoder {
public:
    // output: one of AudioEncoderOutputFormats(codec).
    static HRESULT Create(AudioCodec codec, const AviAudioFormat& output, std::unique_ptr<AudioEncoder>& encoder);

    // pcm: interleaved signed 16-bit samples at the output's rate and channel count; time
    // of its first sample in 100 ns units. Complete packets are appended to out.
    HRESULT Encode(std::span<const std::uint8_t> pcm, std::int64_t time, std::vector<EncodedPacket>& out);
    // Encodes what is buffered, padding the last packet with silence.
    HRESULT Flush(std::vector<EncodedPacket>& out);
    // The exact stream format for the AVI header.
    const AviAudioFormat& OutputFormat() const { return output_; }

private:
    AudioEncoder() = default;
    HRESULT EncodeBuffered(bool final, std::vector<EncodedPacket>& out);
    HRESULT Drain(std::vector<EncodedPacket>& out);

    AvCodecContextPtr context_;
    AvFramePtr frame_;
    AvPacketPtr packet_;
    AviAudioFormat output_;
    int frameSamples_ = 0;
    bool variableFrames_ = false;
    std::vector<std::int16_t> pending_;  // interleaved samples not yet encoded
    std::int64_t nextPts_ = 0;
    std::int64_t startTime_ = -1;
};

}  // namespace dshow
