#include "dshow/devices/CompressorProviders.h"

#include "com/OleAuto.h"
#include "dshow/filters/AudioCompressor.h"
#include "dshow/filters/VideoCompressor.h"

namespace dshow {

std::vector<DeviceDescription> VideoCompressorProvider::ListDevices()
{
    std::vector<DeviceDescription> compressors;
    for (const VideoEncoderInfo& encoder : AvailableVideoEncoders()) {
        DeviceDescription description;
        description.displayName = u"@device:compressor:video:" + Utf8ToUtf16(encoder.encoderName);
        description.friendlyName = Utf8ToUtf16(encoder.friendlyName);
        description.createFilter = [encoder](REFIID riid, void** ppv) {
            return CreateVideoCompressor(encoder, riid, ppv);
        };
        compressors.push_back(std::move(description));
    }
    return compressors;
}

std::vector<DeviceDescription> AudioCompressorProvider::ListDevices()
{
    std::vector<DeviceDescription> compressors;
    for (const AudioEncoderInfo& encoder : AvailableAudioEncoders()) {
        DeviceDescription description;
        description.displayName = u"@device:compressor:audio:" + Utf8ToUtf16(encoder.encoderName);
        description.friendlyName = Utf8ToUtf16(encoder.friendlyName);
        description.createFilter = [encoder](REFIID riid, void** ppv) {
            return CreateAudioCompressor(encoder, riid, ppv);
        };
        compressors.push_back(std::move(description));
    }
    return compressors;
}

} // namespace dshow
