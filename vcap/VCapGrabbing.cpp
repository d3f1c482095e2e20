// Frame grabbing: the sample grabber in the preview branch, the one-shot frame request,
// and the window-thread side of the hand-over, which turns the kept buffer into a
// TCapturedBitmap for OnBitmapGrabbed.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

#include <optional>

using namespace VCapStrings;

namespace {

const GUID* GrabberSubtype(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return &MEDIASUBTYPE_RGB1;
    case pf4bit: return &MEDIASUBTYPE_RGB4;
    case pf8bit: return &MEDIASUBTYPE_RGB8;
    case pf15bit: return &MEDIASUBTYPE_RGB555;
    case pf16bit: return &MEDIASUBTYPE_RGB565;
    case pf32bit: return &MEDIASUBTYPE_RGB32;
    default: return &MEDIASUBTYPE_RGB24;
    }
}

std::optional<TPixelFormat> BitmapFormatOf(WORD bitCount)
{
    switch (bitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return std::nullopt;
    }
}

// Frames with a colour table are never drawn (see ReadFrameFormat), so a grabber asked
// for one could only take requests that no frame ever answers.
bool IsPaletteFormat(TPixelFormat format) { return format == pf1bit || format == pf4bit || format == pf8bit; }

} // namespace

bool TVideoCapture::RenderVideoPreview(IBaseFilter* Source)
{
    ComPtr<IBaseFilter> source(Source);
    if (WantBitmaps && IsPaletteFormat(BitmapPixelFormat)) {
        ShowCaptureError(_rsCantInstallSampleGrabber, 0);
    } else if (WantBitmaps) {
        ComPtr<IBaseFilter> grabber;
        bool usable = SUCCEEDED(Graph->FindFilterByName(u"MyBitmapGrabber", grabber.Put())) && grabber;
        if (!usable && CreateInstance(CLSID_SampleGrabber, grabber) == S_OK)
            usable = Graph->AddFilter(grabber.Get(), u"MyBitmapGrabber") == S_OK;
        if (usable) {
            SampleGrabber = nullptr;
            usable = grabber->QueryInterface(IID_ISampleGrabber, SampleGrabber.PutVoid()) == S_OK;
        }
        if (usable) {
            if (BitmapPixelFormat != pfDevice) {
                AM_MEDIA_TYPE mt{};
                mt.majortype = MEDIATYPE_Video;
                mt.subtype = *GrabberSubtype(BitmapPixelFormat);
                mt.formattype = FORMAT_VideoInfo;
                SampleGrabber->SetMediaType(&mt);
            }
            if (SUCCEEDED(Builder->RenderStream(nullptr, &MEDIATYPE_Video, source.Get(), nullptr, grabber.Get()))) {
                // A buffer kept on an earlier connection does not fit this one's format;
                // a request still queued for it finds nothing to draw.
                GrabberCB->FreeBuffer();
                GrabbedFrames.Reconnected();
                SampleGrabber->SetBufferSamples(FALSE);
                SampleGrabber->SetOneShot(FALSE);
                GrabberCB->NotifyWindow = Handle;
                SampleGrabber->SetCallback(GrabberCB, 1);
                source = grabber;
            } else {
                // Without a connection no frame reaches the callback: requests are refused.
                SampleGrabber = nullptr;
                ShowCaptureError(_rsCantInstallSampleGrabber, 0);
            }
        }
    }
    return SUCCEEDED(Builder->RenderStream(nullptr, &MEDIATYPE_Video, source.Get(), nullptr, nullptr));
}

bool TVideoCapture::CaptureFrame()
{
    const bool ok = SampleGrabber && WantBitmaps && (Previewing || Capturing);
    GrabberCB->GrabNext = ok;
    return ok;
}

void TVideoCapture::BitmapGrabbed(TWMSampleCaptured& Message)
{
    try {
        // Only compared, never followed: a message from a callback that is gone finds
        // an empty field or another object here.
        if (!GrabberCB || Message.SampleGrabberCB != GrabberCB || !SampleGrabber)
            return;
        const std::optional<TFrameFormat>& format = GrabbedFrames.Format(*SampleGrabber);
        if (!format)
            return;
        const BITMAPINFOHEADER& h = format->header;
        const int width = h.biWidth;
        // A top-down frame (negative height) is drawn upright like any other.
        const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        const std::uint64_t imageBytes = static_cast<std::uint64_t>(DibRowBytes(width, h.biBitCount)) * height;

        // Made for this frame and freed after the event, in storage kept from the last one.
        TGrabbedFrames::Bitmap bitmap(GrabbedFrames);
        if (std::optional<TPixelFormat> pixels = BitmapFormatOf(h.biBitCount))
            bitmap->PixelFormat = *pixels;
        bitmap->Width = width;
        bitmap->Height = height;
        const UINT usage = h.biClrUsed != 0 ? DIB_PAL_COLORS : DIB_RGB_COLORS;

        int lines = 0;
        GrabberCB->Lock();
        try {
            // The streaming thread writes BufferSize with the buffer, so it is read under
            // the same lock. A buffer shorter than the picture its header describes (or
            // none at all) is not drawn.
            if (GrabberCB->BufferSize >= imageBytes)
                lines = StretchDIBits(bitmap->Canvas->Handle, 0, 0, width, height, 0, 0, width, height,
                                      GrabberCB->Buffer.data(), format->Info(), usage, SRCCOPY);
        } catch (...) {
            GrabberCB->Unlock();
            throw;
        }
        GrabberCB->Unlock();
        if (lines != 0 && OnBitmapGrabbed)
            OnBitmapGrabbed(bitmap.Get());
    } catch (...) {
        // The grab path reports nothing: this frame is simply not shown.
    }
}

void TVideoCapture::FramePassed(TMessage&) { FireEvent(OnFrameRendered); }
