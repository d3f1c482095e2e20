/*
 * Turns MJPG samples into RGB pictures through MjpegDecoder, called from the TransformFilter base.
 * Input checks, the offered output types and OnStart read the input through the same helper, so
 * they agree on what counts as MJPG. OnStart builds the decoder from the two connection types and
 * keeps the picture's dimensions, which Transform then uses for each sample. Stopping lets go of
 * the drop report, while the decoder stays until the next start or destruction.
 */
#include "dshow/filters/MjpegDecoderFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/VideoFormats.h"
#include "dshow/media/MjpegDecoder.h"

namespace dshow {
namespace {

// Gives nullopt both for a type that VideoPictureOf cannot read and for a readable picture of
// another subtype.
std::optional<VideoPicture> MjpegPicture(const AM_MEDIA_TYPE& type)
{
    std::optional<VideoPicture> picture = VideoPictureOf(type);
    if (picture && picture->subtype != VideoSubtype::MJPG)
        return std::nullopt;
    return picture;
}

} // namespace

// Defined here because the header only declares MjpegDecoder, and unique_ptr needs the complete
// type to delete it.
MjpegDecoderFilter::~MjpegDecoderFilter() = default;

MjpegDecoderFilter::MjpegDecoderFilter() : TransformFilter(CLSID_MjpegDecoder) {}

TransformEntry MjpegDecoderFilter::Registration()
{
    // Below the colour space converter: of a camera's raw and MJPG modes, converting the
    // raw one costs less.
    return TransformEntry{CLSID_MjpegDecoder,
                          u"MJPEG Decompressor",
                          MERIT_NORMAL - 1,
                          {{MEDIATYPE_Video, MEDIASUBTYPE_MJPG}},
                          {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24}, {MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}};
}

HRESULT MjpegDecoderFilter::CheckInputType(const AM_MEDIA_TYPE& type) { return MjpegPicture(type) ? S_OK : S_FALSE; }

std::vector<MediaType> MjpegDecoderFilter::OutputTypesFor(const MediaType& input)
{
    const std::optional<VideoPicture> picture = MjpegPicture(input.Get());
    return picture ? RgbTypesFor(*picture) : std::vector<MediaType>{};
}

HRESULT MjpegDecoderFilter::OnStart()
{
    // Cleared first, so that a decoder made for earlier types cannot outlive a change of
    // connection. With either pin unconnected the start succeeds without one.
    decoder_.reset();
    if (Input().IsConnected() && Output().IsConnected()) {
        const std::optional<VideoPicture> in = MjpegPicture(Input().ConnectionType().Get());
        const std::optional<VideoPicture> out = VideoPictureOf(Output().ConnectionType().Get());
        // An unreadable type on either side or a refusal by Create leaves decoder_ empty, and the
        // start fails below.
        if (auto made = in && out ? MjpegDecoder::Create(out->subtype, out->topDown) : std::nullopt) {
            decoder_ = std::make_unique<MjpegDecoder>(std::move(*made));
            width_ = in->width;
            height_ = in->height;
            pictureSize_ = ImageSize(out->subtype, width_, height_);
        }
        if (!decoder_)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const ComPtr<IPin> upstream = PeerOf(&Input());
        if (upstream && CategoryOf(upstream.Get()) != PIN_CATEGORY_PREVIEW)
            dropReport_ = FindUpstreamDropReport(Input());
    }
    return S_OK;
}

void MjpegDecoderFilter::OnStop() { dropReport_ = nullptr; }

HRESULT MjpegDecoderFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    in->GetPointer(&source);
    out->GetPointer(&target);
    // A negative length becomes 0 before the cast; as a size_t, -1 would be an enormous length.
    const auto length = static_cast<std::size_t>(std::max<LONG>(in->GetActualDataLength(), 0));
    // A corrupt frame is dropped; the next key frame (every MJPG frame is one) follows.
    if (!decoder_->Decode(source, length, width_, height_, target, static_cast<std::size_t>(out->GetSize()))) {
        if (dropReport_)
            dropReport_->FramesDroppedDownstream(1);
        return S_FALSE;
    }
    // The buffer may be larger than the picture, so the length is the picture size worked out in
    // OnStart, not GetSize().
    out->SetActualDataLength(static_cast<LONG>(pictureSize_));
    return S_OK;
}

} // namespace dshow
