/*
 * Lists the available video and audio encoders as compressor devices. Both providers hand their
 * encoder list, a display-name prefix and a creation function to one template, which builds the
 * descriptions. No filter is made here; that waits until a description's factory is called.
 */
#include "dshow/devices/CompressorProviders.h"

#include "com/OleAuto.h"
#include "dshow/filters/AudioCompressor.h"
#include "dshow/filters/VideoCompressor.h"

#include <string>

namespace dshow {
namespace {

// One compressor filter per encoder, named under the category's display-name prefix.
template <class EncoderInfo>
std::vector<DeviceDescription> Compressors(const std::vector<EncoderInfo>& encoders, const std::u16string& prefix,
                                           HRESULT (*create)(const EncoderInfo&, REFIID, void**))
{
    std::vector<DeviceDescription> compressors;
    for (const EncoderInfo& encoder : encoders) {
        DeviceDescription description;
        description.displayName = prefix + Utf8ToUtf16(encoder.encoderName);
        description.friendlyName = Utf8ToUtf16(encoder.friendlyName);
        // Encoder and function pointer are captured by value: the encoder list may not outlive the
        // listing, while the factory does.
        description.createFilter = [encoder, create](REFIID riid, void** ppv) { return create(encoder, riid, ppv); };
        compressors.push_back(std::move(description));
    }
    return compressors;
}

} // namespace

std::vector<DeviceDescription> VideoCompressorProvider::ListDevices()
{
    return Compressors(AvailableVideoEncoders(), u"@device:compressor:video:", &CreateVideoCompressor);
}

std::vector<DeviceDescription> AudioCompressorProvider::ListDevices()
{
    return Compressors(AvailableAudioEncoders(), u"@device:compressor:audio:", &CreateAudioCompressor);
}

} // namespace dshow
