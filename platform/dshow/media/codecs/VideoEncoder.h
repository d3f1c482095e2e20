#pragma once
// Video compressors that AVI carries: an FFmpeg encoder fed with raw capture frames,
// producing packets and the stream format (FOURCC, extradata) for the AVI header.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dshow/media/avi/AviStreamFormats.h"
#include "dshow/media/codecs/EncodedPacket.h"
#include "dshow/media/codecs/RawFrames.h"
#include "dshow/media/codecs/VideoEncoderSettings.h"

namespace dshow {

enum class VideoCodec { Mjpeg, Mpeg4, H264, Ffv1, HuffYuv };

struct VideoEncoderInfo {
    VideoCodec codec;
    std::string friendlyName;
    std::string encoderName;  // FFmpeg's
    std::uint32_t fourcc;
};

// The compressors this FFmpeg build offers.
std::vector<VideoEncoderInfo> AvailableVideoEncoders();

class VideoEncoder {
public:
    // frameInterval in 100 ns units (the source's nominal frame duration).
    static HRESULT Create(VideoCodec codec, const RawFrameLayout& input, std::int64_t frameInterval,
                          const VideoEncoderSettings& settings, std::unique_ptr<VideoEncoder>& encoder);

    // Packets that became ready are appended to out.
    HRESULT Encode(std::span<const std::uint8_t> frame, std::int64_t time, std::vector<EncodedPacket>& out);
    // The next frame starts a key frame: it follows frames that were held back, not the
    // ones this encoder saw last.
    void StartKeyFrame() { keyFrameDue_ = true; }
    HRESULT Flush(std::vector<EncodedPacket>& out);
    const AviVideoFormat& OutputFormat() const { return output_; }

private:
    VideoEncoder() = default;
    HRESULT Drain(std::vector<EncodedPacket>& out);

    AvCodecContextPtr context_;
    RawFrameConverter converter_;
    AvPacketPtr packet_;
    AviVideoFormat output_;
    std::int64_t lastPts_ = INT64_MIN;
    bool keyFrameDue_ = false;
};

}  // namespace dshow
