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

ComPtr<IBaseFilter> CreateFilter(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter, filter.PutVoid());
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

        if (Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, VCapFilter.Get(),
                                   IID_IAMStreamConfig, VStreamConfig.PutVoid()) != S_OK) {
            const HRESULT hr = Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, VCapFilter.Get(),
                                                      IID_IAMStreamConfig, VStreamConfig.PutVoid());
            if (hr != S_OK)
                ShowCaptureError(_rsCantFindVStreamConfig, static_cast<std::uint32_t>(hr));
        }

        if (GetIsDVSource()) {
            DVDecoder = CreateFilter(CLSID_DVVideoCodec);
            if (!DVDecoder)
                RaiseCaptureError(_rsCantAddDVDecoder, 0);
            if (WantAudio && WantDVAudio) {
                DVSplitter = CreateFilter(CLSID_DVSplitter);
                if (!DVSplitter)
                    RaiseCaptureError(_rsCantAddDVSplitter, 0);
            }
        }

        Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, VCapFilter.Get(), IID_IAMVfwCaptureDialogs,
                               VfwCaptureDialogs.PutVoid());

        if (WantCapture && VCompMoniker) {
            HRESULT bound = E_FAIL;
            VCompFilter = BindFilter(VCompMoniker.Get(), &bound);
            if (bound == S_OK)
                Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, VCompFilter.Get(),
                                       IID_IAMVfwCompressDialogs, VfwCompressDialogs.PutVoid());
            else
                VCompFilter = nullptr;
        }

        // A DV splitter delivers the audio of the DV stream; no audio device is bound then.
        if (WantAudio && !DVSplitter) {
            if (ACapMoniker) {
                ACapFilter = BindFilter(ACapMoniker.Get());
                if (!ACapFilter) {
                    ShowCaptureError(_rsCantMakeACapFilter, 0);
                } else if (const HRESULT hr = Graph->AddFilter(ACapFilter.Get(), nullptr); hr != S_OK) {
                    RaiseCaptureError(_rsCantAddAFilterToGraph, static_cast<std::uint32_t>(hr));
                }
            }
            if (ACapFilter) {
                IBaseFilter* configured = ACapFilter.Get();
                if (WantCapture && ACompMoniker) {
                    ACompFilter = BindFilter(ACompMoniker.Get());
                    if (ACompFilter)
                        configured = ACompFilter.Get();
                }
                if (Builder->FindInterface(nullptr, &MEDIATYPE_Audio, configured, IID_IAMStreamConfig,
                                           AStreamConfig.PutVoid()) != S_OK)
                    ShowCaptureError(_rsCantFindAStreamConfig, 0);
            }
        }
        return true;
    } catch (...) {
        FreeCapFilters();
        return false;
    }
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
