#include "vcap/GrabbedFrames.h"

#include "vcap/DirectShowBindings.h"

#include <cstddef>
#include <cstring>

namespace {

static_assert(offsetof(TFrameFormat, masks) == sizeof(BITMAPINFOHEADER));

// The frame format of a connection. Formats with a colour table (1, 4 and 8 bits per pixel)
// and compressed ones are refused: drawing takes packed RGB of 15, 16, 24 and 32 bits, so a
// frame in them could only come out wrong.
std::optional<TFrameFormat> ReadFrameFormat(const AM_MEDIA_TYPE& mt)
{
    std::size_t headerAt = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        headerAt = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        headerAt = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return std::nullopt;
    TFrameFormat format{};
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

} // namespace

const std::optional<TFrameFormat>& TGrabbedFrames::Format(ISampleGrabber& grabber)
{
    if (formatRead_)
        return format_;
    format_.reset();
    AM_MEDIA_TYPE mt{};
    if (grabber.GetConnectedMediaType(&mt) != S_OK)
        return format_; // not connected (yet): asked again next time
    format_ = ReadFrameFormat(mt);
    FreeMediaType(mt);
    formatRead_ = true;
    return format_;
}

TGrabbedFrames::Bitmap::Bitmap(TGrabbedFrames& frames) : frames_(frames)
{
    if (frames.room_) {
        own_ = std::make_unique<TCapturedBitmap>();
        bitmap_ = own_.get();
    } else {
        bitmap_ = &frames.room_.emplace();
    }
    bitmap_->Exchange(frames.pixels_);
}

TGrabbedFrames::Bitmap::~Bitmap()
{
    bitmap_->Exchange(frames_.pixels_);
    if (!own_)
        frames_.room_.reset();
}
