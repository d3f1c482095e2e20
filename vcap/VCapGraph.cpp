// Building the graph downstream of the capture filters, and tearing it down again.
//
// Video: capture filter → [DV: [splitter →] decoder] → Smart Tee; the tee's capture
// output → [compressor →] AVI Mux → File Writer; its preview output → [grabber →]
// video renderer. Audio: capture filter or the DV splitter → Infinite Pin Tee → [audio
// compressor →] AVI Mux, and → the default audio renderer.
#include "com/OleAuto.h"
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"
#include "winapi/System.h"

#include <cmath>

using namespace VCapStrings;

namespace {

ComPtr<IBaseFilter> CreateFilter(const CLSID& clsid, HRESULT& result)
{
    ComPtr<IBaseFilter> filter;
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                              filter.PutVoid());
    return filter;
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

    if (WantCapture) {
        GraphFileName = Utf8ToUtf16(UseTempFile ? tempCaptureFileName_ : captureFileName_);
        if (GraphFileName.empty()) {
            ShowCaptureError(_rsEmptyFileName, 0);
            return false;
        }
        // The File Writer replaces the file when a capture first writes to it, so only a
        // preallocation needs the old file gone now; deleting it on every build would
        // destroy the last capture whenever the graph is rebuilt for preview.
        if (DoPreallocFile) {
            DeleteGraphFile(GraphFileNameText());
            if (!AllocCaptureFile(PreallocFileSize)) {
                ShowCaptureError(_rsFailedToAllocFileSize, 0);
                return false;
            }
        }
    }

    // The capture pin takes its frame rate before anything is connected to it, so every
    // filter downstream, the multiplexer's stream header included, is made with it.
    ApplyFrameRate();

    try {
        ComPtr<IBaseFilter> videoSource = VCapFilter;
        ComPtr<IBaseFilter> audioSource = ACapFilter;

        if (GetIsDVSource()) {
            if (DVDecoder)
                Graph->AddFilter(DVDecoder.Get(), u"MyDVDecoder");
            if (DVSplitter)
                Graph->AddFilter(DVSplitter.Get(), u"MyDVSplitter");
            if (!DVDecoder)
                RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
            if (Builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, VCapFilter.Get(), DVSplitter.Get(),
                                      DVDecoder.Get()) != S_OK)
                RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
            if (dvResolution_ != dvrDontWorry)
                if (ComPtr<IIPDVDec> decoder = DVDecoder.As<IIPDVDec>())
                    decoder->put_IPDisplay(DVResolutionCodes[dvResolution_]);
            videoSource = DVDecoder;
            if (WantAudio && WantDVAudio)
                audioSource = DVSplitter;
        }

        HRESULT hr = S_OK;
        ComPtr<IBaseFilter> smartTee = CreateFilter(CLSID_SmartTee, hr);
        if (FAILED(hr) || FAILED(hr = Graph->AddFilter(smartTee.Get(), u"MySmartTee")) ||
            FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Video, videoSource.Get(), nullptr, smartTee.Get())))
            RaiseCaptureError(_rsCantAddSmartTee, 0);
        videoSource = smartTee;

        if (audioSource) {
            ComPtr<IBaseFilter> infTee = CreateFilter(CLSID_InfTee, hr);
            if (FAILED(hr) || FAILED(hr = Graph->AddFilter(infTee.Get(), u"MyInfTee")) ||
                FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource.Get(), nullptr, infTee.Get())))
                RaiseCaptureError(_rsCantAddInfTee, 0);
            audioSource = infTee;
        }

        if (WantCapture) {
            NullRenderer = CreateFilter(CLSID_NullRenderer, hr);
            if (SUCCEEDED(hr))
                Graph->AddFilter(NullRenderer.Get(), u"MyNullRenderer");
            if (Builder->SetOutputFileName(&MEDIASUBTYPE_Avi, GraphFileName.c_str(), Mux.Put(), FileSink.Put()) != S_OK)
                RaiseCaptureError(_rsCantSetCaptureFile, 0);
            if (ComPtr<IFileSinkFilter2> sink = FileSink.As<IFileSinkFilter2>())
                sink->SetMode(AM_FILE_OVERWRITE);
            if (Mux->QueryInterface(IID_IConfigAviMux, AviMuxConfig.PutVoid()) == S_OK) {
                AviMuxConfig->SetOutputCompatibilityIndex(TRUE);
                if (audioSource)
                    SetMasterStream(MasterStream);
            }
            if (VCompFilter)
                Graph->AddFilter(VCompFilter.Get(), u"MyVideoCompressor");
            if (Builder->RenderStream(nullptr, &MEDIATYPE_Video, videoSource.Get(), VCompFilter.Get(), Mux.Get()) != S_OK)
                RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
            if (audioSource) {
                if (ACompFilter)
                    Graph->AddFilter(ACompFilter.Get(), u"MyAudioCompressor");
                if (FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource.Get(), ACompFilter.Get(),
                                                 Mux.Get())))
                    RaiseCaptureError(_rsCantRenderACaptureStream, 0);
            }
        }

        if (WantPreview) {
            if (!RenderVideoPreview(videoSource.Get()))
                RaiseCaptureError(_rsCantRenderPreviewStream, 0);
            if (audioSource && WantAudioPreview &&
                FAILED(Builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource.Get(), nullptr, nullptr)))
                RaiseCaptureError(_rsCantRenderAPreviewStream, 0);
        }
    } catch (...) {
        TearDownGraph();
        return false;
    }

    if (!FindVideoWindow() && WantPreview)
        ShowCaptureError(_rsThisGraphCantPreview, 0);

    if (Graph->QueryInterface(IID_IMediaEventEx, MediaEvent.PutVoid()) == S_OK)
        MediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(Handle()), WM_GRAPHNOTIFY, 0);
    GetAvailableDialogs();
    GraphBuilt = true;
    return true;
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
    if (WantCapture)
        DeleteGraphFile(tempCaptureFileName_);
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

void TVideoCapture::DeleteGraphFile(const std::string& fileName) const
{
    if (!fileName.empty() && fileName != unsavedCaptureFile_)
        DeleteFile(fileName);
}

std::string TVideoCapture::GraphFileNameText() const { return Utf16ToUtf8(GraphFileName); }
