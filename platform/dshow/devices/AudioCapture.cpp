/*
 * Delivers audio from a sample source through a live capture pin. The application picks a PCM mode
 * with SetFormat, or the connection settles it in CompleteConnect; either way mode_ holds it, and
 * the offered type, the buffer size and the opened device all follow from it. Active opens the
 * source, and FillFrame then starts it when restart_ is set and copies one read into each buffer.
 * mode_ has its own lock, since several paths read it.
 */
#include "dshow/devices/AudioCapture.h"

#include "dshow/core/Errors.h"
#include "dshow/core/PropertyPageList.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dshow {
namespace {

// Each entry describes exactly one mode, so minimum and maximum are equal and the granularities
// leave nothing to choose.
AUDIO_STREAM_CONFIG_CAPS CapsOf(const PcmMode& mode)
{
    AUDIO_STREAM_CONFIG_CAPS caps{};
    caps.guid = MEDIATYPE_Audio;
    caps.MinimumChannels = caps.MaximumChannels = mode.channels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = mode.bitsPerSample;
    caps.BitsPerSampleGranularity = 8;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = mode.samplesPerSec;
    caps.SampleFrequencyGranularity = 1;
    return caps;
}

} // namespace

AudioCapturePin::AudioCapturePin(BaseFilter& filter, std::unique_ptr<AudioSampleSource> source)
    : StreamControlledPin<LiveSourcePin>(filter, u"Capture", PIN_CATEGORY_CAPTURE), source_(std::move(source))
{
}

HRESULT AudioCapturePin::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv && riid == IID_IAMStreamConfig) {
        *ppv = static_cast<IAMStreamConfig*>(this);
    } else if (ppv && riid == IID_ISpecifyPropertyPages) {
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    } else {
        // The base class answers for the remaining interfaces and does its own reference counting;
        // only the two handled above reach the AddRef below.
        return StreamControlledPin<LiveSourcePin>::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

HRESULT AudioCapturePin::GetPages(CAUUID* pages) { return CopyPropertyPages({CLSID_StreamConfigPropertyPage}, pages); }

PcmMode AudioCapturePin::CurrentMode() const
{
    std::lock_guard lock(modeLock_);
    return mode_;
}

std::vector<MediaType> AudioCapturePin::OfferedTypes() { return {PcmMediaType(CurrentMode())}; }

HRESULT AudioCapturePin::CheckMediaType(const AM_MEDIA_TYPE& type) { return StandardPcmModeOf(type) ? S_OK : S_FALSE; }

HRESULT AudioCapturePin::CompleteConnect(IPin* peer)
{
    // The connection's type wins over an earlier SetFormat, so the device is later opened in the
    // mode the peer agreed to.
    if (const auto mode = StandardPcmModeOf(ConnectionType().Get())) {
        std::lock_guard lock(modeLock_);
        mode_ = *mode;
    }
    return StreamControlledPin<LiveSourcePin>::CompleteConnect(peer);
}

HRESULT AudioCapturePin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    const auto mode = StandardPcmModeOf(*mt);
    if (!mode)
        return VFW_E_INVALIDMEDIATYPE;
    // Held to the end, so the stopped state just checked cannot be changed by others that take the
    // control lock while the format changes.
    std::lock_guard control(Filter().ControlLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (IsConnected() && *mode != CurrentMode()) {
        // The peer is asked first, so a refusal leaves both the mode and the existing connection
        // as they were.
        if (Peer()->QueryAccept(mt) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        {
            // The new mode must be stored before reconnecting, because OfferedTypes offers only
            // the current one. This lock ends before Reconnect, which can lead back into methods
            // of this pin that take it themselves.
            std::lock_guard lock(modeLock_);
            mode_ = *mode;
        }
        IFilterGraph* graph = Filter().Graph();
        return graph ? graph->Reconnect(this) : VFW_E_NOT_IN_GRAPH;
    }
    std::lock_guard lock(modeLock_);
    // Reached when the pin is unconnected or the mode is unchanged; no reconnection is needed, and
    // a later connection will offer this mode.
    mode_ = *mode;
    return S_OK;
}

HRESULT AudioCapturePin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = CreateMediaTypeRecord(PcmMediaType(CurrentMode()).Get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT AudioCapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(StandardPcmModes().size());
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT AudioCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    const std::vector<PcmMode> modes = StandardPcmModes();
    // An index past the end gives S_FALSE, which lets callers step through the modes until it
    // appears.
    if (index < 0 || index >= static_cast<int>(modes.size()))
        return S_FALSE;
    const PcmMode& mode = modes[static_cast<std::size_t>(index)];
    *mt = CreateMediaTypeRecord(PcmMediaType(mode).Get());
    if (!*mt)
        return E_OUTOFMEMORY;
    const AUDIO_STREAM_CONFIG_CAPS record = CapsOf(mode);
    // The caller's buffer is raw bytes and must hold at least the size that
    // GetNumberOfCapabilities reports.
    std::memcpy(caps, &record, sizeof record);
    return S_OK;
}

HRESULT AudioCapturePin::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // Room for a tenth of a second, whatever period the device settles on.
    props.cbBuffer = std::max<LONG>(props.cbBuffer, static_cast<LONG>(CurrentMode().AvgBytesPerSec() / 10));
    // A larger request already in props is kept. At 176400 bytes per second the buffer gets at
    // least 17640 bytes before the base class has its say.
    return StreamControlledPin<LiveSourcePin>::DecideBufferSize(props);
}

HRESULT AudioCapturePin::Active()
{
    const PcmMode mode = CurrentMode();
    // Opened before the base class becomes active, so a device that cannot be opened fails the
    // transition early.
    if (HRESULT hr = source_->Open(mode); FAILED(hr))
        return hr;
    captured_.reserve(mode.AvgBytesPerSec() / 10);
    restart_ = true;
    return StreamControlledPin<LiveSourcePin>::Active();
}

void AudioCapturePin::Inactive()
{
    // The reverse of Active: the source stays open until the base class has finished.
    StreamControlledPin<LiveSourcePin>::Inactive();
    source_->Close();
}

void AudioCapturePin::RunningChanged(bool running)
{
    // Set before the base class learns of the change, so a frame filled after that starts the
    // source afresh.
    if (running)
        restart_ = true;
    StreamControlledPin<LiveSourcePin>::RunningChanged(running);
}

HRESULT AudioCapturePin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    // The exchange takes the request in one step, so one made by RunningChanged while Start is
    // under way stays set for the next frame.
    if (restart_.exchange(false))
        if (HRESULT hr = source_->Start(); FAILED(hr))
            return hr;
    std::chrono::steady_clock::time_point capturedAt;
    const HRESULT hr = source_->Read(captured_, capturedAt);
    // An interrupted read passes its S_FALSE on, with neither buffer nor length touched.
    if (hr != S_OK)
        return hr;
    CapturedAt(capturedAt);
    // Copies no more than the buffer holds, and a negative capacity counts as zero: 20000 bytes
    // read into 17640 gives a length of 17640.
    const auto bytes = std::min<std::size_t>(captured_.size(), static_cast<std::size_t>(std::max<LONG>(capacity, 0)));
    if (buffer)
        std::memcpy(buffer, captured_.data(), bytes);
    *length = static_cast<LONG>(bytes);
    return S_OK;
}

// Ends a wait inside Read on the streaming side, which would otherwise last until the device
// delivers.
void AudioCapturePin::StopWaiting() { source_->Interrupt(); }

AudioCaptureFilter::AudioCaptureFilter(std::unique_ptr<AudioSampleSource> source)
    : LiveSource(CLSID_AudioCaptureFilter), pin_(AddPin<AudioCapturePin>(*this, std::move(source)))
{
}

} // namespace dshow
