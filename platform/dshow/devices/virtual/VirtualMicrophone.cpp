/*
 * Feeds the audio capture filter from a generated tone instead of a sound card. Open stores the
 * mode, Start builds a paced tone on the source's own clock, and Read blocks on it for one buffer;
 * Interrupt stops that clock from another thread.
 */
#include "dshow/devices/virtual/VirtualMicrophone.h"

#include "com/OleAuto.h"
#include "dshow/devices/AudioCapture.h"
#include "dshow/devices/virtual/VirtualDeviceSelection.h"

#include <algorithm>
#include <string>

namespace dshow {

HRESULT ToneSampleSource::Open(const PcmMode& mode)
{
    if (!IsStandardPcmMode(mode))
        return E_INVALIDARG;
    mode_ = mode;
    return S_OK;
}

HRESULT ToneSampleSource::Start()
{
    // Clears a stop left by an earlier Interrupt, without which the first wait would end at once.
    // The tone source built next starts again at sample zero.
    clock_.Restart();
    // Buffers of 20 ms, as sound cards deliver them.
    tone_ = std::make_unique<PacedToneSource>(mode_, mode_.samplesPerSec / 50, clock_);
    tone_->Start();
    return S_OK;
}

HRESULT ToneSampleSource::Read(std::vector<std::uint8_t>& buffer, std::chrono::steady_clock::time_point& captured)
{
    // True before the first Start and again after Close.
    if (!tone_)
        return E_UNEXPECTED;
    std::int64_t time = 0;
    const HRESULT hr = tone_->NextBuffer(buffer, time);
    // A buffer is due when its last sample has been 'captured'.
    const auto frames = buffer.size() / std::max<std::size_t>(mode_.BlockAlign(), 1);
    // Dates the buffer back to its first sample: 882 frames at 44,100 Hz are 20,000 microseconds
    // before now.
    captured = std::chrono::steady_clock::now() - std::chrono::microseconds(frames * 1'000'000 / mode_.samplesPerSec);
    return hr;
}

HRESULT CreateVirtualMicrophone(REFIID riid, void** ppv)
{
    ComPtr<AudioCaptureFilter> filter(new AudioCaptureFilter(std::make_unique<ToneSampleSource>()));
    return filter->QueryInterface(riid, ppv);
}

std::vector<DeviceDescription> VirtualMicrophoneProvider::ListDevices()
{
    std::vector<DeviceDescription> devices;
    const int microphones = VirtualDeviceSelection::FromEnvironment().Count("microphone");
    for (int i = 0; i < microphones; ++i) {
        DeviceDescription microphone;
        microphone.displayName = u"@device:virtual:microphone:" + Utf8ToUtf16(std::to_string(i));
        microphone.friendlyName = kVirtualMicrophoneName;
        microphone.createFilter = CreateVirtualMicrophone;
        devices.push_back(std::move(microphone));
    }
    return devices;
}

} // namespace dshow
