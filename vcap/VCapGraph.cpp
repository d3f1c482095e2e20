// Building the graph downstream of the capture filters, and tearing it down again.
//
// Video: capture filter → [DV: [splitter →] decoder] → Smart Tee; the tee's capture
// output → [compressor →] AVI Mux → File Writer; its preview output → [grabber →]
// video renderer. Audio: capture filter or the DV splitter → Infinite Pin Tee → [audio
// compressor →] AVI Mux, and → the default audio renderer.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

#include <cmath>

using namespace VCapStrings;

namespace {

// Puts a tee of the class behind the source's output of that type; the tee is the new end
// of the path.
ComPtr<IBaseFilter> InsertTee(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, const CLSID& clsid,
                              const char16_t* name, const GUID& type, IBaseFilter* source, const char* failure)
{
    ComPtr<IBaseFilter> tee;
    if (FAILED(CreateInstance(clsid, tee)) || FAILED(graph->AddFilter(tee.Get(), name)) ||
        FAILED(builder->RenderStream(nullptr, &type, source, nullptr, tee.Get())))
        RaiseCaptureError(failure, 0);
    return tee;
}

} // namespace

bool TVideoCapture::BuildGraph()
{
    if (!Graph)
        return false;
    if (GraphBuilt)
        return true;
    if (!VCapFilter)
        return false;
    if (WantAudio && !ACapFilter && !(GetIsDVSource() && WantDVAudio))
        return false;
    if (WantCapture && !PrepareGraphFile())
        return false;

    try {
        // The capture pin takes its frame rate before anything is connected to it, so every
        // filter downstream, the multiplexer's stream header included, is made with it.
        ApplyFrameRate();
        ComPtr<IBaseFilter> videoSource = VCapFilter;
        ComPtr<IBaseFilter> audioSource = ACapFilter;
        if (GetIsDVSource())
            BuildDVDecoding(videoSource, audioSource);
        videoSource = InsertTee(Graph.Get(), Builder.Get(), CLSID_SmartTee, u"MySmartTee", MEDIATYPE_Video,
                                videoSource.Get(), _rsCantAddSmartTee);
        if (audioSource)
            audioSource = InsertTee(Graph.Get(), Builder.Get(), CLSID_InfTee, u"MyInfTee", MEDIATYPE_Audio,
                                    audioSource.Get(), _rsCantAddInfTee);
        if (WantCapture)
            BuildCaptureBranch(videoSource.Get(), audioSource.Get());
        if (WantPreview)
            BuildPreviewBranch(videoSource.Get(), audioSource.Get());

        if (!FindVideoWindow() && WantPreview)
            ShowCaptureError(_rsThisGraphCantPreview, 0);
        if (Graph->QueryInterface(IID_IMediaEventEx, MediaEvent.PutVoid()) == S_OK)
            MediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(Handle()), WM_GRAPHNOTIFY, 0);
        GetAvailableDialogs();
    } catch (...) {
        TearDownGraph();
        return false;
    }
    GraphBuilt = true;
    return true;
}

// Splitter (when prepared) and decoder behind an interleaved DV source: the decoder becomes
// the video source, the splitter the audio source when DV audio is wanted.
void TVideoCapture::BuildDVDecoding(ComPtr<IBaseFilter>& videoSource, ComPtr<IBaseFilter>& audioSource)
{
    if (DVDecoder)
        Graph->AddFilter(DVDecoder.Get(), u"MyDVDecoder");
    if (DVSplitter)
        Graph->AddFilter(DVSplitter.Get(), u"MyDVSplitter");
    if (!DVDecoder)
        RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
    if (Builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, VCapFilter.Get(), DVSplitter.Get(), DVDecoder.Get()) !=
        S_OK)
        RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
    if (const int code = DVResolutionCode(dvResolution_))
        if (ComPtr<IIPDVDec> decoder = DVDecoder.As<IIPDVDec>())
            decoder->put_IPDisplay(code);
    videoSource = DVDecoder;
    if (WantAudio && WantDVAudio)
        audioSource = DVSplitter;
}

// [compressor →] AVI Mux → File Writer for the video, and [compressor →] the same mux for the
// audio when there is an audio source.
void TVideoCapture::BuildCaptureBranch(IBaseFilter* videoSource, IBaseFilter* audioSource)
{
    if (CreateInstance(CLSID_NullRenderer, NullRenderer) == S_OK)
        Graph->AddFilter(NullRenderer.Get(), u"MyNullRenderer");
    if (Builder->SetOutputFileName(&MEDIASUBTYPE_Avi, GraphFileName.c_str(), Mux.Put(), FileSink.Put()) != S_OK)
        RaiseCaptureError(_rsCantSetCaptureFile, 0);
    // A preallocated file is written in place: replacing it would give back the space
    // reserved for the capture.
    if (ComPtr<IFileSinkFilter2> sink = FileSink.As<IFileSinkFilter2>())
        sink->SetMode(graphFileInPlace_ ? 0 : AM_FILE_OVERWRITE);
    if (Mux->QueryInterface(IID_IConfigAviMux, AviMuxConfig.PutVoid()) == S_OK) {
        AviMuxConfig->SetOutputCompatibilityIndex(TRUE);
        if (audioSource)
            SetMasterStream(MasterStream);
    }
    if (VCompFilter)
        Graph->AddFilter(VCompFilter.Get(), u"MyVideoCompressor");
    if (Builder->RenderStream(nullptr, &MEDIATYPE_Video, videoSource, VCompFilter.Get(), Mux.Get()) != S_OK)
        RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
    if (!audioSource)
        return;
    if (ACompFilter)
        Graph->AddFilter(ACompFilter.Get(), u"MyAudioCompressor");
    if (FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource, ACompFilter.Get(), Mux.Get())))
        RaiseCaptureError(_rsCantRenderACaptureStream, 0);
}

// The video through the grabber to the video renderer, and the audio to the default audio
// renderer when it is wanted.
void TVideoCapture::BuildPreviewBranch(IBaseFilter* videoSource, IBaseFilter* audioSource)
{
    if (!RenderVideoPreview(videoSource))
        RaiseCaptureError(_rsCantRenderPreviewStream, 0);
    if (audioSource && WantAudioPreview &&
        FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource, nullptr, nullptr)))
        RaiseCaptureError(_rsCantRenderAPreviewStream, 0);
}

void TVideoCapture::ApplyFrameRate()
{
    HRESULT status = UseFrameRate ? E_FAIL : 0;
    AM_MEDIA_TYPE* format = nullptr;
    // A rate of 0 (never set) gives no frame interval: reported like a format without one.
    if (UseFrameRate && frameRate_ > 0.0 && VStreamConfig && VStreamConfig->GetFormat(&format) == S_OK && format) {
        if (format->formattype == FORMAT_VideoInfo && format->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
            // Halves round to the even neighbour, the default rounding mode.
            info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(std::nearbyint(10000000.0 / frameRate_));
            status = VStreamConfig->SetFormat(format);
            if (status != S_OK)
                ShowCaptureError(_rsCantSetPreviewFrameRate, static_cast<std::uint32_t>(status));
        }
    }
    DeleteMediaType(format);
    if (status != 0)
        ShowCaptureError(_rsCantSetCaptureFrameRate, 0);
}

void TVideoCapture::TearDownGraph()
{
    if (Capturing)
        StopCapture();
    if (Previewing)
        StopPreview();
    if (VideoWindow) {
        VideoWindow->put_Visible(OAFALSE);
        VideoWindow->put_Owner(0);
    }
    VideoWindow = nullptr;
    FileSink = nullptr;
    NullRenderer = nullptr;
    AviMuxConfig = nullptr;
    Mux = nullptr;
    SampleGrabber = nullptr;
    MediaEvent = nullptr;
    DroppedFrames = nullptr;
    if (VCapFilter)
        NukeDownstream(VCapFilter.Get());
    if (ACapFilter)
        NukeDownstream(ACapFilter.Get());
    GraphBuilt = false;
    DeleteGraphFile();
}

void TVideoCapture::NukeDownstream(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (!Graph || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return;
    pins->Reset();
    HRESULT hr = S_OK;
    while (hr == S_OK) {
        ComPtr<IPin> pin;
        hr = pins->Next(1, pin.Put(), nullptr);
        if (hr != S_OK || !pin)
            break;
        ComPtr<IPin> other;
        pin->ConnectedTo(other.Put());
        if (!other)
            continue;
        PIN_INFO info{};
        hr = other->QueryPinInfo(&info);
        if (hr != S_OK)
            break;
        ComPtr<IBaseFilter> downstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
        if (info.dir == PINDIR_INPUT) {
            NukeDownstream(downstream.Get());
            Graph->Disconnect(other.Get());
            Graph->Disconnect(pin.Get());
            Graph->RemoveFilter(downstream.Get());
        }
    }
}
