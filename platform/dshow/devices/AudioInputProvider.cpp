/*
 * Describes the sound cards that can capture as devices, looking them up through a newly made ALSA
 * I/O object on each listing.
 */
#include "dshow/devices/AudioInputProvider.h"

#include "com/OleAuto.h"
#include "dshow/devices/AlsaSampleSource.h"

namespace dshow {

AudioInputProvider::AudioInputProvider(IoFactory makeIo) : makeIo_(std::move(makeIo)) {}

std::vector<DeviceDescription> AudioInputProvider::ListDevices()
{
    std::vector<DeviceDescription> devices;
    for (const PcmDeviceInfo& pcm : makeIo_()->ListCaptureDevices()) {
        DeviceDescription device;
        device.displayName = u"@device:alsa:" + Utf8ToUtf16(pcm.device);
        device.friendlyName = Utf8ToUtf16(pcm.friendlyName);
        device.properties[u"DevicePath"] = Utf8ToUtf16(pcm.device);
        // The factory owns a copy of the PCM name, because it may run long after pcm and its list
        // are gone.
        device.createFilter = [name = pcm.device](REFIID riid, void** ppv) {
            return CreateAlsaCaptureFilter(name, riid, ppv);
        };
        devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace dshow
