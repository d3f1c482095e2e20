// Frame grabbing: the sample grabber in the preview branch, the one-shot frame request,
// and the window-thread side of the hand-over, which turns the kept buffer into a
// TCapturedBitmap for OnBitmapGrabbed.
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"

#include <cstring>
#include <memory>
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

// A bitmap header with the colour masks of a bit-field format behind it, as drawing
// reads them.
struct FrameFormat {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
static_assert(offsetof(FrameFormat, masks) == sizeof(BITMAPINFOHEADER));

// The frame format of the grabber's connection. Formats with a colour table (1, 4 and 8
// bits per pixel) and compressed ones are refused: drawing takes packed RGB of 15, 16,
// 24 and 32 bits, so a frame in them could only come out wrong.
std::optional<FrameFormat> ReadFrameFormat(const AM_MEDIA_TYPE& mt)
{
    std::size_t headerAt = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        headerAt = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        headerAt = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return std::nullopt;
    FrameFormat format{};
    std::memcpy(&format.header, mt.pbFormat + headerAt, sizeof format.header);
    // Drawing finds the masks right behind a header of this size.
    format.header.biSize = sizeof(BITMAPINFOHEADER);
    const BITMAPINFOHEADER& h = format.header;
    if (h.biBitCount <= 8 || h.biWidth <= 0 || h.biHeight == 0)
        return std::nullopt;
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow the header in the format block; formats that leave them out
        // use the standard ones of their depth.
        const std::size_t masksAt = headerAt + sizeof(BITMAPINFOHEADER);
        if (mt.cbFormat >= masksAt + sizeof format.masks)
            std::memcpy(format.masks, mt.pbFormat + masksAt, sizeof format.masks);
        else if (h.biBitCount == 16)
            format.masks[0] = 0xF800, format.masks[1] = 0x07E0, format.masks[2] = 0x001F;
        else
            format.masks[0] = 0xFF0000, format.masks[1] = 0x00FF00, format.masks[2] = 0x0000FF;
    } else if (h.biCompression != BI_RGB) {
        return std::nullopt;
    }
    return format;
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
        AM_MEDIA_TYPE mt{};
        if (SampleGrabber->GetConnectedMediaType(&mt) != S_OK)
            return;
        const std::optional<FrameFormat> format = ReadFrameFormat(mt);
        FreeMediaType(mt);
        if (!format)
            return;
        const BITMAPINFOHEADER& h = format->header;
        const int width = h.biWidth;
        // A top-down frame (negative height) is drawn upright like any other.
        const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        const std::uint64_t imageBytes = static_cast<std::uint64_t>(DibRowBytes(width, h.biBitCount)) * height;

        auto bitmap = std::make_unique<TCapturedBitmap>();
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
                                      GrabberCB->Buffer.data(), reinterpret_cast<const BITMAPINFO*>(&*format), usage,
                                      SRCCOPY);
        } catch (...) {
            GrabberCB->Unlock();
            throw;
        }
        GrabberCB->Unlock();
        if (lines != 0 && OnBitmapGrabbed)
            OnBitmapGrabbed(bitmap.get());
    } catch (...) {
        // The grab path reports nothing: this frame is simply not shown.
    }
}

void TVideoCapture::FramePassed(TMessage&) { FireEvent(OnFrameRendered); }
