/*
 * Repacks raw video frames into RGB through a PixelConverter. Both type negotiation and start read
 * the input type through ConvertiblePicture, so a type is judged the same way at connection and
 * when the run begins. OnStart builds converter_ from the two connection types, and Transform uses
 * it for each sample without a null check, so a start with both pins connected must have succeeded
 * before samples flow.
 */
#include "dshow/filters/ColourSpaceConverter.h"

#include "dshow/core/Errors.h"
#include "dshow/filters/VideoFormats.h"
#include "dshow/media/PixelConverter.h"

namespace dshow {
namespace {

// Feeds Registration alone; CheckInputType goes by ConvertiblePicture, so a change to the formats
// taken has to keep the two in step.
constexpr VideoSubtype kInputs[] = {VideoSubtype::YUY2,   VideoSubtype::UYVY,   VideoSubtype::YVYU,
                                    VideoSubtype::I420,   VideoSubtype::NV12,   VideoSubtype::RGB555,
                                    VideoSubtype::RGB565, VideoSubtype::RGB24, VideoSubtype::RGB32};

// Empty for a type VideoPictureOf cannot read, and for MJPG, which is compressed and has no raw
// pixels to repack.
std::optional<VideoPicture> ConvertiblePicture(const AM_MEDIA_TYPE& type)
{
    std::optional<VideoPicture> picture = VideoPictureOf(type);
    if (picture && picture->subtype == VideoSubtype::MJPG)
        return std::nullopt;
    return picture;
}

} // namespace

// Defined here because the header only forward-declares PixelConverter, and unique_ptr needs the
// complete type to delete it.
ColourSpaceConverter::~ColourSpaceConverter() = default;

ColourSpaceConverter::ColourSpaceConverter() : TransformFilter(CLSID_Colour) {}

TransformEntry ColourSpaceConverter::Registration()
{
    TransformEntry entry{CLSID_Colour, u"Color Space Converter", MERIT_NORMAL, {}, {}};
    for (VideoSubtype input : kInputs)
        entry.inputs.push_back({MEDIATYPE_Video, GuidOfVideoSubtype(input)});
    entry.outputs = {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24}, {MEDIATYPE_Video, MEDIASUBTYPE_RGB32}};
    return entry;
}

HRESULT ColourSpaceConverter::CheckInputType(const AM_MEDIA_TYPE& type)
{
    return ConvertiblePicture(type) ? S_OK : S_FALSE;
}

std::vector<MediaType> ColourSpaceConverter::OutputTypesFor(const MediaType& input)
{
    const std::optional<VideoPicture> picture = ConvertiblePicture(input.Get());
    return picture ? RgbTypesFor(*picture) : std::vector<MediaType>{};
}

HRESULT ColourSpaceConverter::OnStart()
{
    // Cleared first, so that a null pointer below means this set-up failed and no converter for an
    // earlier connection's size survives.
    converter_.reset();
    if (Input().IsConnected() && Output().IsConnected()) {
        const std::optional<VideoPicture> in = ConvertiblePicture(Input().ConnectionType().Get());
        const std::optional<VideoPicture> out = VideoPictureOf(Output().ConnectionType().Get());
        if (in && out)
            if (auto made = PixelConverter::Create(in->subtype, in->width, in->height, out->subtype, in->topDown,
                                                   out->topDown))
                converter_ = std::make_unique<PixelConverter>(std::move(*made));
        if (!converter_)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT ColourSpaceConverter::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    in->GetPointer(&source);
    out->GetPointer(&target);
    // A negative length cast to size_t would become a huge count, so it is raised to 0 first.
    const auto available = static_cast<std::size_t>(std::max<LONG>(in->GetActualDataLength(), 0));
    // A short frame from the source cannot be converted; it is dropped.
    if (!converter_->Convert(source, available, target, static_cast<std::size_t>(out->GetSize())))
        return S_FALSE;
    out->SetActualDataLength(static_cast<LONG>(converter_->OutputSize()));
    return S_OK;
}

} // namespace dshow
