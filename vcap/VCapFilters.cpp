// Turning the chosen devices and compressors into filters in a fresh graph, and finding
// the interfaces the other operations work through. Nothing is connected here.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

using namespace VCapStrings;

namespace {

ComPtr<IBaseFilter> BindFilter(IMoniker* moniker, HRESULT* result = nullptr)
{
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
    if (result)
        *result = hr;
    return filter;
}
} // namespace

bool TVideoCapture::InitCapFilters()
{
    FreeCapFilters();
    if (!MakeBuilder()) {
        ShowCaptureError(_rsCantMakeGraphBuilder, 0);
        return false;
    }
    try {
        AddVideoCaptureFilter();
        if (GetIsDVSource())
            PrepareDVFilters();
        Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, VCapFilter.Get(), IID_IAMVfwCaptureDialogs,
                               VfwCaptureDialogs.PutVoid());
        if (WantCapture && VCompMoniker)
            BindVideoCompressor();
        // A DV splitter delivers the audio of the DV stream; no audio device is bound then.
        if (WantAudio && !DVSplitter)
            AddAudioCaptureFilter();
        return true;
    } catch (...) {
        FreeCapFilters();
        return false;
    }
}

// The chosen video device's filter in a new graph, with the format control of its capture pin.
void TVideoCapture::AddVideoCaptureFilter()
{
    HRESULT bound = 0;
    if (VCapMoniker)
        VCapFilter = BindFilter(VCapMoniker.Get(), &bound);
    if (!VCapFilter)
        RaiseCaptureError(_rsCantCreateVCaptureFilter, static_cast<std::uint32_t>(bound));
    if (!MakeGraph())
        RaiseCaptureError(_rsCantMakeGraph, 0);
    if (Builder->SetFiltergraph(Graph.Get()) != S_OK)
        RaiseCaptureError(_rsCantSetFilterGraph, 0);
    if (const HRESULT hr = Graph->AddFilter(VCapFilter.Get(), nullptr); hr != S_OK)
        RaiseCaptureError(_rsCantAddVFilterToGraph, static_cast<std::uint32_t>(hr));
    if (const HRESULT hr = FindVideoPinInterface(PIN_CATEGORY_CAPTURE, IID_IAMStreamConfig, VStreamConfig.PutVoid());
        hr != S_OK)
        ShowCaptureError(_rsCantFindVStreamConfig, static_cast<std::uint32_t>(hr));
}

// The decoder of an interleaved DV source, and its splitter when the audio comes from the
// DV stream; both are added to the graph when it is built.
void TVideoCapture::PrepareDVFilters()
{
    if (CreateInstance(CLSID_DVVideoCodec, DVDecoder) != S_OK || !DVDecoder)
        RaiseCaptureError(_rsCantAddDVDecoder, 0);
    if (WantAudio && WantDVAudio && (CreateInstance(CLSID_DVSplitter, DVSplitter) != S_OK || !DVSplitter))
        RaiseCaptureError(_rsCantAddDVSplitter, 0);
}

// The chosen video compressor, with its legacy dialogs; a compressor that cannot be bound
// is left out without a word.
void TVideoCapture::BindVideoCompressor()
{
    HRESULT bound = E_FAIL;
    VCompFilter = BindFilter(VCompMoniker.Get(), &bound);
    if (bound == S_OK)
        Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, VCompFilter.Get(), IID_IAMVfwCompressDialogs,
                               VfwCompressDialogs.PutVoid());
    else
        VCompFilter = nullptr;
}

// The chosen audio device's filter in the graph, and the format control of what the capture
// records: the audio compressor's when one is bound for capture, else the device's.
void TVideoCapture::AddAudioCaptureFilter()
{
    if (ACapMoniker) {
        ACapFilter = BindFilter(ACapMoniker.Get());
        if (!ACapFilter)
            ShowCaptureError(_rsCantMakeACapFilter, 0);
        else if (const HRESULT hr = Graph->AddFilter(ACapFilter.Get(), nullptr); hr != S_OK)
            RaiseCaptureError(_rsCantAddAFilterToGraph, static_cast<std::uint32_t>(hr));
    }
    if (!ACapFilter)
        return;
    IBaseFilter* configured = ACapFilter.Get();
    if (WantCapture && ACompMoniker) {
        ACompFilter = BindFilter(ACompMoniker.Get());
        if (ACompFilter)
            configured = ACompFilter.Get();
    }
    if (Builder->FindInterface(nullptr, &MEDIATYPE_Audio, configured, IID_IAMStreamConfig, AStreamConfig.PutVoid()) !=
        S_OK)
        ShowCaptureError(_rsCantFindAStreamConfig, 0);
}

// A DV pin answers only for the interleaved type.
HRESULT TVideoCapture::FindVideoPinInterface(const GUID& category, REFIID riid, void** found)
{
    const HRESULT hr = Builder->FindInterface(&category, &MEDIATYPE_Interleaved, VCapFilter.Get(), riid, found);
    return hr == S_OK ? hr : Builder->FindInterface(&category, &MEDIATYPE_Video, VCapFilter.Get(), riid, found);
}

bool TVideoCapture::GetIsDVSource()
{
    if (!VStreamConfig)
        return false;
    AM_MEDIA_TYPE* format = nullptr;
    if (VStreamConfig->GetFormat(&format) != S_OK)
        return false;
    const bool interleaved = format && format->majortype == MEDIATYPE_Interleaved;
    DeleteMediaType(format);
    return interleaved;
}
