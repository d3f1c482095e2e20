/*
 * Builds and runs the capture graph that the tests share, and measures what a run should have
 * produced. The constructor makes the two sources and fixes the sound format; Build then connects
 * them through the Smart Tee and optional compressors to the mux, and has to succeed before a
 * capture is run. CaptureFor takes clock readings around Run and Stop, from which RunWindow works
 * out the lowest and highest number of frames due. VideoCounts gives the camera's own figures to
 * compare with those bounds.
 */
#include "dshow/capture/CaptureRig.h"

#include "dshow/capture/TestCamera.h"
#include "com/OleAuto.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"
#include "dshow/devices/AudioCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace capturetest {

using namespace dshow;

CaptureRig::CaptureRig()
{
    camera = ComPtr<IBaseFilter>(new TestCamera());
    EXPECT_EQ(CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
    // 44.1 kHz, 16 bit, stereo
    ComPtr<IAMStreamConfig> config;
    // The format is set while the microphone is still unconnected, so that Build connects it with
    // this one.
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), IID_IAMStreamConfig,
                                     config.PutVoid()),
              S_OK);
    MediaType mode = PcmMediaType(PcmMode{44100, 16, 2});
    EXPECT_EQ(config->SetFormat(&mode.Get()), S_OK);
}

// A failed ASSERT returns from this function only: the caller carries on with a partly built
// graph, and mux or sink may still be null.
void CaptureRig::Build(const std::string& path, IBaseFilter* videoCompressor, IBaseFilter* audioCompressor)
{
    ASSERT_EQ(graph->AddFilter(camera.Get(), u"Camera"), S_OK);
    ASSERT_EQ(graph->AddFilter(microphone.Get(), u"Microphone"), S_OK);
    const std::u16string name = Utf8ToUtf16(path);
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, name.c_str(), mux.Put(), sink.Put()), S_OK);
    // A compressor has to be in the graph before RenderStream can route a stream through it. A
    // null one is passed on as null and the stream goes to the mux as it is.
    if (videoCompressor) {
        ASSERT_EQ(graph->AddFilter(videoCompressor, u"Video Compressor"), S_OK);
    }
    if (audioCompressor) {
        ASSERT_EQ(graph->AddFilter(audioCompressor, u"Audio Compressor"), S_OK);
    }
    // The camera has a capture pin only; previewing from it puts a Smart Tee on that pin,
    // and the capture stream then starts at the tee's capture output.
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, preview.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(preview.Get(), u"Preview"), S_OK);
    // VFW_S_NOPREVIEWPIN is a success code saying that the preview comes from the capture pin
    // through a Smart Tee; a plain S_OK would mean that no tee was needed.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(), nullptr, preview.Get()),
              VFW_S_NOPREVIEWPIN);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), videoCompressor, mux.Get()),
              S_OK);
    ASSERT_EQ(graph->FindFilterByName(u"Smart Tee", smartTee.Put()), S_OK);
    ASSERT_EQ(
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), audioCompressor, mux.Get()),
        S_OK);
}

// Counts whole intervals in the shorter span, from Run's return to just before Stop. The interval
// is in units of 100 ns and must not be zero: 333333 is 33.3333 ms, so 5 s gives 150 and 4.99 s
// gives 149.
long RunWindow::FewestFrames(REFERENCE_TIME interval) const
{
    const auto ran = std::chrono::duration_cast<std::chrono::nanoseconds>(stopping - started);
    return static_cast<long>(ran.count() / (interval * 100));
}

// Uses the longer span, which includes the time spent inside Run and Stop: 5.02 s at 333333 gives
// 150 whole intervals, so 152 frames at most.
long RunWindow::MostFrames(REFERENCE_TIME interval) const
{
    const auto ran = std::chrono::duration_cast<std::chrono::nanoseconds>(stopped - starting);
    // The frame due at the start, and one taken as the source stopped.
    return static_cast<long>(ran.count() / (interval * 100)) + 2;
}

RunWindow CaptureRig::CaptureFor(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    RunWindow run;
    run.starting = Clock::now();
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    run.started = Clock::now();
    std::this_thread::sleep_for(duration);
    run.stopping = Clock::now();
    EXPECT_EQ(control->Stop(), S_OK);
    run.stopped = Clock::now();
    return run;
}

// Both counts stay at -1 when the camera's counters cannot be found, so a failed lookup differs
// from a run that delivered nothing.
FrameCounts CaptureRig::VideoCounts() const
{
    ComPtr<IAMDroppedFrames> counters;
    LONG delivered = -1, dropped = -1;
    if (builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), IID_IAMDroppedFrames,
                               counters.PutVoid()) == S_OK) {
        counters->GetNumNotDropped(&delivered);
        counters->GetNumDropped(&dropped);
    }
    return {delivered, dropped};
}

ComPtr<IAMStreamControl> MuxInputControl(IBaseFilter* mux, const GUID& majorType)
{
    ComPtr<IEnumPins> pins;
    mux->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        AM_MEDIA_TYPE type{};
        // An unconnected pin has no media type, so it is passed over with nothing to free.
        if (pin->ConnectionMediaType(&type) != S_OK)
            continue;
        const bool wanted = type.majortype == majorType;
        // ConnectionMediaType allocates the format block for the caller, so it is freed for each
        // connected pin, whether or not the type matches.
        FreeMediaTypeContents(type);
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        ComPtr<IAMStreamControl> control;
        if (wanted && direction == PINDIR_INPUT && pin->QueryInterface(IID_IAMStreamControl, control.PutVoid()) == S_OK)
            return control;
    }
    // An empty pointer says that no connected input carries this type; callers check for it before
    // use.
    return {};
}

} // namespace capturetest
