#pragma once
// Makes PAL DV frames (video and locked audio in one 144000-byte frame) from raw pictures
// and PCM, as a DV camcorder delivers them: libavcodec's DV encoder and libavformat's DV
// muxer into memory.
#include <memory>
#include <span>
#include <vector>

#include "dshow/media/codecs/DvFormat.h"
#include "dshow/media/codecs/MemoryIo.h"
#include "dshow/media/codecs/RawFrames.h"

namespace dshow {

class DvEncoder {
public:
    // input: the raw format of the 720x576 pictures handed to EncodeFrame.
    static HRESULT Create(RawPixelFormat input, std::unique_ptr<DvEncoder>& encoder);

    // picture: one 720x576 raw frame; audio: dv::kAudioBytesPerFrame bytes of interleaved
    // 16-bit stereo at 48 kHz. dvFrame receives dv::kFrameBytes bytes.
    HRESULT EncodeFrame(std::span<const std::uint8_t> picture, std::span<const std::uint8_t> audio,
                        std::vector<std::uint8_t>& dvFrame);

private:
    DvEncoder() = default;

    AvCodecContextPtr codec_;
    RawFrameConverter converter_;
    AvPacketPtr packet_;
    MemoryWriter output_;
    AvIoContextPtr io_;
    AvOutputFormatPtr muxer_;
    std::int64_t frameIndex_ = 0;
};

}  // namespace dshow
