/*
 * Implements the type checks and the per-sample work of the two test transforms. Both take the
 * sample's bytes through GetPointer; one changes them where they lie, the other copies them to a
 * second sample.
 */
#include "dshow/core/support/TestTransforms.h"

#include <cstring>

namespace dshow::test {

HRESULT TestInPlace::CheckInputType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Video && type.subtype == subtype_ ? S_OK : S_FALSE;
}

HRESULT TestInPlace::TransformInPlace(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Byte 4 exists only from a length of five; shorter samples pass unmarked but still count.
    if (sample->GetActualDataLength() > 4)
        ++data[4];
    ++passed_;
    return S_OK;
}

HRESULT TestCopy::CheckInputType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
}

HRESULT TestCopy::Transform(IMediaSample* in, IMediaSample* out)
{
    if (HRESULT hr = sampleFailure_.load(); FAILED(hr))
        return hr;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    in->GetPointer(&from);
    out->GetPointer(&to);
    // The copy is cut to the output buffer's size if the input is longer.
    const LONG length = std::min(in->GetActualDataLength(), out->GetSize());
    std::memcpy(to, from, static_cast<std::size_t>(length));
    return out->SetActualDataLength(length);
}

} // namespace dshow::test
