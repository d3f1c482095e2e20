/*
 * Decodes DV frames into raw pictures in a format and size settled when the output connects. The
 * selected resolution_ shapes the types OutputTypesFor offers; once one is connected, OnStart
 * works back from that type to a pixel format and a resolution code and creates decoder_ with
 * them. Transform then relies on decoder_ for each sample until OnStop releases it.
 */
#include "dshow/filters/DvVideoDecoderFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/filters/DvSplitterMediaTypes.h"
#include "dshow/media/codecs/DvFormat.h"

#include <cstring>
#include <optional>

namespace dshow {
namespace {

// Ties what negotiation offers (subtype, bit count, compression) to the pixel format the decoder
// is created with, so both come from the same row.
struct RawChoice {
    GUID subtype;
    RawPixelFormat format;
    WORD bitCount;
    DWORD compression;
};

// 32-bit first: what the video window paints without converting again.
const RawChoice kOutputs[] = {
    {MEDIASUBTYPE_RGB32, RawPixelFormat::Rgb32, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, RawPixelFormat::Rgb24, 24, BI_RGB},
    {MEDIASUBTYPE_YUY2, RawPixelFormat::Yuy2, 16, MEDIASUBTYPE_YUY2.Data1},
};

std::optional<RawPixelFormat> OutputFormatOf(const AM_MEDIA_TYPE& type)
{
    for (const RawChoice& choice : kOutputs)
        if (type.subtype == choice.subtype)
            return choice.format;
    return std::nullopt;
}

} // namespace

DvVideoDecoderFilter::DvVideoDecoderFilter() : TransformFilter(CLSID_DVVideoCodec) {}

TransformEntry DvVideoDecoderFilter::Registration()
{
    return TransformEntry{CLSID_DVVideoCodec,
                          u"DV Video Decoder",
                          MERIT_NORMAL,
                          {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd}},
                          {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24},
                           {MEDIATYPE_Video, MEDIASUBTYPE_RGB32},
                           {MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}};
}

HRESULT DvVideoDecoderFilter::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IIPDVDec) {
        *ppv = static_cast<IIPDVDec*>(this);
        // The caller receives a reference of its own, as COM requires of an interface handed out.
        AddRef();
        return S_OK;
    }
    return TransformFilter::QueryExtraInterface(riid, ppv);
}

HRESULT DvVideoDecoderFilter::get_IPDisplay(int* displayPix)
{
    if (!displayPix)
        return E_POINTER;
    *displayPix = resolution_;
    return S_OK;
}

HRESULT DvVideoDecoderFilter::put_IPDisplay(int displayPix)
{
    // Refusing unknown codes here is what lets OutputTypesFor dereference
    // DvDisplaySize(resolution_) without a test.
    if (!DvDisplaySize(displayPix))
        return E_INVALIDARG;
    resolution_ = displayPix;
    return S_OK;
}

HRESULT DvVideoDecoderFilter::CheckInputType(const AM_MEDIA_TYPE& type) { return IsDvVideo(type) ? S_OK : S_FALSE; }

std::vector<MediaType> DvVideoDecoderFilter::OutputTypesFor(const MediaType&)
{
    // Read once, so all offered types have the same size even if put_IPDisplay changes resolution_
    // meanwhile.
    const FrameSize size = *DvDisplaySize(resolution_);
    std::vector<MediaType> types;
    for (const RawChoice& choice : kOutputs)
        types.push_back(MakeVideoType(choice.subtype, size.width, size.height, choice.bitCount, choice.compression,
                                      dv::kFrameInterval));
    return types;
}

HRESULT DvVideoDecoderFilter::OnStart()
{
    // With no output connected there is no type to decode to; the start succeeds and decoder_ is
    // not created.
    if (!Output().IsConnected())
        return S_OK;
    // The type holds no resolution code, so the loop finds it by width: codes 1000 to 1003 are
    // tried in turn and the first whose width equals biWidth wins. An output connected at 1001
    // thus still decodes at 1001 after put_IPDisplay(1000).
    const auto* info = Output().ConnectionType().FormatAs<VIDEOINFOHEADER>();
    const auto format = OutputFormatOf(Output().ConnectionType().Get());
    // The size the output was connected with decides, whatever was selected since.
    for (int code = DVRESOLUTION_FULL; info && format && code <= DVRESOLUTION_DC; ++code)
        if (DvDisplaySize(code)->width == info->bmiHeader.biWidth)
            return DvVideoDecoder::Create(code, *format, decoder_);
    // Reached when the format block is unusable, the subtype is not in kOutputs, or no display
    // size has the connected width.
    return VFW_E_TYPE_NOT_ACCEPTED;
}

void DvVideoDecoderFilter::OnStop() { decoder_.reset(); }

HRESULT DvVideoDecoderFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    in->GetPointer(&source);
    out->GetPointer(&target);
    const std::size_t length = static_cast<std::size_t>(std::max<LONG>(in->GetActualDataLength(), 0));
    if (HRESULT hr = decoder_->Decode({source, length}, {target, static_cast<std::size_t>(out->GetSize())});
        FAILED(hr))
        return hr;
    out->SetActualDataLength(static_cast<LONG>(RawFrameSize(decoder_->OutputLayout())));
    return S_OK;
}

} // namespace dshow
