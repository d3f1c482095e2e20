// Capture modes on the control: counting, reading and choosing the video and audio
// modes the capture pins offer (a DV source offers its four decoding sizes), the DV
// decoding size and the multiplexer's master stream. Nothing here raises.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

#include <cstddef>
#include <cstring>

using namespace VCapStrings;

// Ignored during a capture. Otherwise the size is stored even without a graph, and BuildDVDecoding
// hands it to the decoder at the next build.
void TVideoCapture::SetDVResolution(TDVResolution value)
{
    if (Capturing)
        return;
    // A value outside the enumeration (from code, or a configuration filled by code) stands
    // for the full size, as the configuration's text form reads one.
    dvResolution_ = value <= dvrDC ? value : dvrFull;
    // Without a graph, without a DV source or with dvrDontWorry the value is only remembered, and
    // a running preview is left alone.
    if (!Graph || !GetIsDVSource() || dvResolution_ == dvrDontWorry)
        return;
    // Stops a preview and disconnects the filters before the decoder's size changes. DVDecoder
    // itself is not released by the teardown, so it can still take the size below; the graph is
    // built again by the next StartPreview or StartCapture.
    TearDownGraph();
    if (DVDecoder)
        if (ComPtr<IIPDVDec> decoder = DVDecoder.As<IIPDVDec>())
            decoder->put_IPDisplay(DVResolutionCode(dvResolution_));
}

// AviMuxConfig exists only between BuildCaptureBranch and TearDownGraph. MasterStream changes only
// once the multiplexer has accepted the stream, so after a refusal the earlier choice stays and is
// what the next build with an audio source applies.
void TVideoCapture::SetMasterStream(LONG stream)
{
    if (AviMuxConfig && SUCCEEDED(AviMuxConfig->SetMasterStream(stream)))
        MasterStream = stream;
    else
        ShowCaptureError(_rsSetMasterStreamFailed, 0);
}

namespace {

// A frame rate from an interval in 100 ns units; 0 for none.
double RateOf(LONGLONG interval) { return interval > 0 ? 10000000.0 / static_cast<double>(interval) : 0.0; }

// A count of 0, which the count methods return on failure, makes every index invalid.
bool ValidIndex(int index, int count) { return index >= 0 && index < count; }

// The first of `count` offered modes equal to the mode, -1 when there is none.
template <class Mode, class Offered>
int IndexOfMode(const Mode& mode, int count, Offered offered)
{
    // When the device offers equal modes more than once, the lowest index wins.
    for (int i = 0; i < count; ++i)
        if (IsEqualModes(mode, offered(i)))
            return i;
    return -1;
}

} // namespace

int TVideoCapture::GetVCapModeCount()
{
    if (GetIsDVSource())
        return static_cast<int>(DVModes.size());
    // The call insists on both outputs, though only the count is used here. Any result but S_OK
    // counts as no modes.
    int count = 0, size = 0;
    return VStreamConfig && VStreamConfig->GetNumberOfCapabilities(&count, &size) == S_OK ? count : 0;
}

int TVideoCapture::GetACapModeCount()
{
    int count = 0, size = 0;
    return AStreamConfig && AStreamConfig->GetNumberOfCapabilities(&count, &size) == S_OK ? count : 0;
}

// The mode in force now: for a DV source it comes from the decoder's display size, otherwise from
// the capture pin's current format. If neither can be read, the mode keeps its initial values.
TVCapMode TVideoCapture::GetVCapMode()
{
    TVCapMode mode{};
    if (GetIsDVSource()) {
        int code = 0;
        ComPtr<IIPDVDec> decoder;
        if (Graph && DVDecoder && DVDecoder->QueryInterface(IID_IIPDVDec, decoder.PutVoid()) == S_OK &&
            decoder->get_IPDisplay(&code) == S_OK && code >= DVRESOLUTION_FULL && code <= DVRESOLUTION_DC) {
            // The range check above keeps this index inside the table, which must list the sizes
            // in the order of the decoder's codes: DVRESOLUTION_FULL gives entry 0, and the code
            // one higher gives entry 1.
            const TVCapMode& size = DVModes[static_cast<std::size_t>(code - DVRESOLUTION_FULL)];
            mode.Width = size.Width;
            mode.Height = size.Height;
            mode.Bits = size.Bits;
        }
        return mode;
    }
    // GetFormat allocates the block and the caller has to free it. The pointer is still null when
    // the call was not made or failed, so DeleteMediaType must accept null.
    AM_MEDIA_TYPE* format = nullptr;
    if (VStreamConfig && VStreamConfig->GetFormat(&format) == S_OK && format)
        mode = ReadVideoMode(*format);
    DeleteMediaType(format);
    return mode;
}

TACapMode TVideoCapture::GetACapMode()
{
    TACapMode mode{};
    AM_MEDIA_TYPE* format = nullptr;
    if (AStreamConfig && AStreamConfig->GetFormat(&format) == S_OK && format)
        mode = ReadAudioMode(*format);
    DeleteMediaType(format);
    return mode;
}

TVCapMode TVideoCapture::GetVCapModes(int index)
{
    TVCapMode mode{};
    if (GetIsDVSource()) {
        if (ValidIndex(index, static_cast<int>(DVModes.size())))
            mode = DVModes[static_cast<std::size_t>(index)];
        return mode;
    }
    // Checked against a freshly read count, so an index kept from another device yields an empty
    // mode if it is now too high.
    if (!ValidIndex(index, GetVCapModeCount()) || !VStreamConfig)
        return mode;
    AM_MEDIA_TYPE* format = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    if (VStreamConfig->GetStreamCaps(index, &format, reinterpret_cast<BYTE*>(&caps)) == S_OK && format) {
        mode = ReadVideoMode(*format);
        // The frame interval stands at byte 40 of both video format blocks.
        if (format->cbFormat >= 48) {
            LONGLONG interval = 0;
            // The eight bytes from 40 to 47 are why the block must hold at least 48. Copying them
            // avoids reading through a pointer of the wrong header type.
            std::memcpy(&interval, format->pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof interval);
            mode.FrameRate = RateOf(interval);
        }
        // The limits swap over, since the longest interval is the slowest rate: a MaxFrameInterval
        // of 2000000 gives a minimum of 5 frames a second, a MinFrameInterval of 400000 a maximum
        // of 25.
        mode.MinFrameRate = RateOf(caps.MaxFrameInterval);
        mode.MaxFrameRate = RateOf(caps.MinFrameInterval);
    }
    DeleteMediaType(format);
    return mode;
}

TACapMode TVideoCapture::GetACapModes(int index)
{
    TACapMode mode{};
    if (!ValidIndex(index, GetACapModeCount()) || !AStreamConfig)
        return mode;
    AM_MEDIA_TYPE* format = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    if (AStreamConfig->GetStreamCaps(index, &format, reinterpret_cast<BYTE*>(&caps)) == S_OK && format)
        mode = ReadAudioMode(*format);
    DeleteMediaType(format);
    return mode;
}

bool TVideoCapture::SetVCapMode(int index)
{
    if (Capturing)
        return false;
    // The graph goes first, so that SetFormat finds a capture pin with nothing connected behind
    // it. A running preview ends here and is not started again by this method.
    TearDownGraph();
    if (GetIsDVSource()) {
        if (ValidIndex(index, static_cast<int>(DVModes.size())))
            dvResolution_ = DVModeResolutions[static_cast<std::size_t>(index)];
        return false;
    }
    bool result = false;
    if (ValidIndex(index, GetVCapModeCount()) && VStreamConfig) {
        AM_MEDIA_TYPE* format = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (VStreamConfig->GetStreamCaps(index, &format, reinterpret_cast<BYTE*>(&caps)) == S_OK && format)
            result = VStreamConfig->SetFormat(format) == S_OK;
        DeleteMediaType(format);
    }
    // Fired only after the pin has accepted the format and the block is freed, so a handler
    // already reads the new mode.
    if (result)
        FireEvent(OnChangeVCapMode);
    return result;
}

bool TVideoCapture::SetACapMode(int index)
{
    if (Capturing)
        return false;
    // Kept because StopPreview clears Previewing, and the preview has to come back afterwards.
    const bool wasPreviewing = Previewing;
    bool result = false;
    if (ValidIndex(index, GetACapModeCount()) && AStreamConfig) {
        AM_MEDIA_TYPE* format = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps{};
        if (AStreamConfig->GetStreamCaps(index, &format, reinterpret_cast<BYTE*>(&caps)) == S_OK && format) {
            // Unlike the video case the graph stays built and is only stopped, and not before a
            // format is in hand. Without a preview running this does nothing.
            StopPreview();
            result = AStreamConfig->SetFormat(format) == S_OK;
        }
        DeleteMediaType(format);
    }
    // Runs whether or not the format was accepted. If the index was invalid the preview never
    // stopped, and StartPreview returns at once.
    if (wasPreviewing)
        StartPreview();
    if (result)
        FireEvent(OnChangeACapMode);
    return result;
}

// A mode equal to the current one succeeds without touching the graph or firing the event.
// Otherwise the mode is looked up among those offered and set by its index; one that is not
// offered gives false.
bool TVideoCapture::SetVCapMode(const TVCapMode& mode)
{
    if (IsEqualModes(mode, GetVCapMode()))
        return true;
    const int index = IndexOfMode(mode, GetVCapModeCount(), [this](int i) { return GetVCapModes(i); });
    return index >= 0 && SetVCapMode(index);
}

bool TVideoCapture::SetACapMode(const TACapMode& mode)
{
    if (IsEqualModes(mode, GetACapMode()))
        return true;
    const int index = IndexOfMode(mode, GetACapModeCount(), [this](int i) { return GetACapModes(i); });
    return index >= 0 && SetACapMode(index);
}

// Gives -1 when the current mode equals none of the offered ones. Every mode is read afresh until
// one matches, so callers that need the index repeatedly do better to keep it.
int TVideoCapture::GetVCapModeIdx()
{
    return IndexOfMode(GetVCapMode(), GetVCapModeCount(), [this](int i) { return GetVCapModes(i); });
}

int TVideoCapture::GetACapModeIdx()
{
    return IndexOfMode(GetACapMode(), GetACapModeCount(), [this](int i) { return GetACapModes(i); });
}
