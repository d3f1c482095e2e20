// Running and stopping the graph: preview, capture to the file with the file writing held
// back by stream control while only the preview runs, the progress timer and time limit,
// the capture file's preallocation and copy, the graph's events and the video window.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"
#include "vcl/Dialogs.h"
#include "winapi/System.h"

using namespace VCapStrings;

namespace {

bool ControlPinStream(IPin* pin, bool start, bool sendExtra)
{
    ComPtr<IAMStreamControl> control;
    if (FAILED(pin->QueryInterface(IID_IAMStreamControl, control.PutVoid())) || !control)
        return false;
    const HRESULT hr = start ? control->StartAt(nullptr, 0) : control->StopAt(nullptr, sendExtra ? TRUE : FALSE, 0);
    return SUCCEEDED(hr);
}

// Starts or stops every input pin of the filter; the result is that of the last one.
bool ControlFilterInputs(IBaseFilter* filter, bool start)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return false;
    pins->Reset();
    bool result = false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            result = ControlPinStream(pin.Get(), start, false);
    }
    return result;
}

} // namespace

bool TVideoCapture::StartPreview()
{
    if (Graph && Previewing)
        return true;
    if (!BuildGraph())
        return false;
    if (WantCapture)
        ControlCaptureStream(false);
    ComPtr<IMediaControl> control;
    HRESULT hr = Graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = control->Run();
        if (FAILED(hr))
            control->Stop();
    }
    if (FAILED(hr)) {
        ShowCaptureError(_rsCantRunPreviewGraph, static_cast<std::uint32_t>(hr));
        return false;
    }
    Previewing = true;
    FireEvent(OnStartPreview);
    return true;
}

bool TVideoCapture::StopPreview()
{
    if (!Previewing)
        return false;
    if (Graph) {
        ComPtr<IMediaControl> control;
        HRESULT hr = Graph->QueryInterface(IID_IMediaControl, control.PutVoid());
        if (SUCCEEDED(hr))
            hr = control->Stop();
        if (FAILED(hr)) {
            ShowCaptureError(_rsCantStopPreviewGraph, static_cast<std::uint32_t>(hr));
            return false;
        }
    }
    Repaint();
    FireEvent(OnStopPreview);
    Previewing = false;
    return true;
}

bool TVideoCapture::StartCapture(bool confirm)
{
    if (!WantCapture)
        return false;
    if (Capturing)
        return true;
    ProgressTimer->Enabled = false;
    if (!BuildGraph())
        return false;
    // Found out before a capture is reported as started: it would only abort at once.
    if (!CanWriteGraphFile()) {
        ShowCaptureError(_rsCantSetCaptureFile, 0);
        return false;
    }
    FramesDropped = 0;
    FramesCaptured = 0;
    const bool held = ControlCaptureStream(false);
    ComPtr<IMediaControl> control;
    if (const HRESULT hr = Graph->QueryInterface(IID_IMediaControl, control.PutVoid()); FAILED(hr)) {
        ShowCaptureError(_rsCantGetMediaControl, static_cast<std::uint32_t>(hr));
        return false;
    }
    // Not capturing after all: the graph stops, and with it any preview it ran.
    auto abandon = [&] {
        control->Stop();
        Previewing = false;
    };
    try {
        HRESULT hr = held ? control->Run() : control->Pause();
        if (FAILED(hr))
            RaiseCaptureError(_rsCantRunGraph, static_cast<std::uint32_t>(hr));
        Previewing = false;
        if ((confirm && MessageDlg(_rsStartCapture, mtConfirmation, mbYes | mbCancel, 0) != mrYes) ||
            !TakeGraphFileForCapture()) {
            abandon();
            if (WantPreview)
                StartPreview();
            return false;
        }
        if (held) {
            if (!DroppedFrames)
                FindVideoPinInterface(PIN_CATEGORY_CAPTURE, IID_IAMDroppedFrames, DroppedFrames.PutVoid());
            // The counts start where the file does: before the stream into it is released.
            if (DroppedFrames) {
                DroppedFrames->GetNumDropped(&FramesDroppedBase);
                DroppedFrames->GetNumNotDropped(&FramesCapturedBase);
            }
            ControlCaptureStream(true);
        } else if (hr = control->Run(); FAILED(hr)) {
            RaiseCaptureError(_rsCantRunGraph, static_cast<std::uint32_t>(hr));
        }
        CapStartTime = timeGetTime();
        ProgressTimer->Enabled = true;
        Capturing = true;
    } catch (...) {
        abandon();
        return false;
    }
    try {
        FireEvent(OnStartCapture);
    } catch (...) {
    }
    return true;
}

bool TVideoCapture::StopCapture()
{
    if (!Capturing)
        return false;
    ProgressTimer->Enabled = false;
    if (!Graph)
        return false;
    ComPtr<IMediaControl> control;
    HRESULT hr = Graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    if (SUCCEEDED(hr))
        hr = control->Stop();
    if (FAILED(hr)) {
        ShowCaptureError(_rsCantStopGraph, static_cast<std::uint32_t>(hr));
        return false;
    }
    // The figures of the whole capture: ending the file has counted what it could not write.
    UpdateStatus();
    CapStopTime = timeGetTime();
    Capturing = false;
    Previewing = false;
    const bool saved = KeepCaptureFile();
    try {
        FireEvent(OnCaptureProgress);
    } catch (...) {
    }
    Repaint();
    // The event says the capture is saved; a failed copy has said otherwise in its box.
    if (saved)
        FireEvent(OnStopCapture);
    if (WantPreview)
        StartPreview();
    return saved;
}

bool TVideoCapture::ControlCaptureStream(bool start)
{
    if (!Graph)
        return false;
    const bool result = ControlFilterInputs(Mux.Get(), start);
    ComPtr<IBaseFilter> tee;
    if (SUCCEEDED(Graph->FindFilterByName(u"MySmartTee", tee.Put())) && tee) {
        ComPtr<IPin> capture;
        if (SUCCEEDED(Builder->FindPin(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, capture.Put())) && capture)
            ControlPinStream(capture.Get(), start, true);
    }
    return result;
}

void TVideoCapture::CaptureProgress(TObject*)
{
    CapTime = timeGetTime() - CapStartTime;
    UpdateStatus();
    if (!Capturing)
        return;
    if (UseTimeLimit && CapTime / 1000 >= static_cast<DWORD>(TimeLimit)) {
        StopCapture();
        if (WantPreview)
            StartPreview();
    } else {
        FireEvent(OnCaptureProgress);
    }
}

void TVideoCapture::UpdateStatus()
{
    if (!DroppedFrames || !Capturing)
        return;
    const HRESULT dropped = DroppedFrames->GetNumDropped(&FramesDropped);
    if (dropped != S_OK)
        return;
    if (DroppedFrames->GetNumNotDropped(&FramesCaptured) != S_OK)
        return;
    FramesDropped -= FramesDroppedBase;
    FramesCaptured -= FramesCapturedBase;
}

bool TVideoCapture::FindVideoWindow()
{
    if (Graph->QueryInterface(IID_IVideoWindow, VideoWindow.PutVoid()) != S_OK)
        return false;
    VideoWindow->put_Owner(reinterpret_cast<OAHWND>(Handle()));
    VideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    ResizeWindow();
    VideoWindow->put_Visible(OATRUE);
    return true;
}

void TVideoCapture::ResizeWindow()
{
    if (VideoWindow)
        VideoWindow->SetWindowPosition(0, 0, ClientWidth, ClientHeight);
}

void TVideoCapture::SetSize(TMessage& Message)
{
    WMSize(Message);
    ResizeWindow();
}

void TVideoCapture::GraphEvent(TMessage&)
{
    const bool wasCapturing = Capturing;
    const bool wasPreviewing = Previewing;
    // A handler may tear the graph down meanwhile; the events drain from this reference.
    const ComPtr<IMediaEventEx> events = MediaEvent;
    if (!events)
        return;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_ERRORABORT)
            DoAborted(static_cast<HRESULT>(param1));
        else if (code == EC_DEVICE_LOST)
            DoDeviceLost();
    }
    if ((Capturing != wasCapturing || Previewing != wasPreviewing) && WantPreview)
        StartPreview();
}

// An abort ends a preview as it ends a capture; GraphEvent then starts the preview again.
void TVideoCapture::DoAborted(HRESULT)
{
    if (Capturing)
        StopCapture();
    else
        StopPreview();
    FireEvent(OnAborted);
}

void TVideoCapture::DoDeviceLost()
{
    FireEvent(OnDeviceLost);
    StopCapture();
    StopPreview();
}
