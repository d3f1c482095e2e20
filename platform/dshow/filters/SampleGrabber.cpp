/*
 * Samples arrive at the input pin and go to ReceiveSample, which copies the data and calls the
 * application if asked to, then delivers the same sample downstream. The application changes
 * settings from its own threads while samples flow, so the mode flags are atomic, and the kept
 * copy and the callback have a lock each. The wanted type plays no part in streaming: it is
 * consulted when the input pin checks a type. Once a one-shot sample has passed, shotTaken_ turns
 * further samples away until it is cleared.
 */
#include "dshow/filters/SampleGrabber.h"

#include "dshow/core/Errors.h"
#include "dshow/core/InputPin.h"
#include "dshow/filters/PassThroughPins.h"

#include <cstring>

namespace dshow {
namespace {

// GUID_NULL in a field of `wanted` takes anything from that field on.
bool FieldsMatch(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& wanted)
{
    const GUID AM_MEDIA_TYPE::*fields[] = {&AM_MEDIA_TYPE::majortype, &AM_MEDIA_TYPE::subtype,
                                           &AM_MEDIA_TYPE::formattype};
    for (auto field : fields) {
        // If Video with a null subtype is wanted, any video type matches here, even when a format
        // type is also set.
        if (wanted.*field == GUID_NULL)
            return true;
        if (wanted.*field != type.*field)
            return false;
    }
    return true;
}

// A PCM record of zeros asks for no particular wave format.
bool AsksForWaveFormat(const MediaType& wanted)
{
    const WAVEFORMATEX* wave = wanted.WaveFormat();
    if (!wave)
        return false;
    // The whole structure is compared, so one non-zero field, such as a rate of 44100, makes the
    // request specific.
    const WAVEFORMATEX anyPcm{WAVE_FORMAT_PCM, 0, 0, 0, 0, 0, 0};
    return std::memcmp(wave, &anyPcm, sizeof anyPcm) != 0;
}

// Needs a wanted type with a wave format, which AsksForWaveFormat has established.
bool SameWaveFormat(const AM_MEDIA_TYPE& type, const MediaType& wanted)
{
    const WAVEFORMATEX& want = *wanted.WaveFormat();
    // The extra bytes count too: with a cbSize of 22, 18 + 22 = 40 bytes are compared. Both blocks
    // must be that long before memcmp may read them.
    const std::size_t size = sizeof(WAVEFORMATEX) + want.cbSize;
    return type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= size && wanted->cbFormat >= size &&
           std::memcmp(type.pbFormat, &want, size) == 0;
}

} // namespace

class SampleGrabber::In final : public InputPin {
public:
    explicit In(SampleGrabber& grabber) : InputPin(grabber, u"Input"), grabber_(grabber) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        if (grabber_.CheckInputType(type) != S_OK)
            return S_FALSE;
        IPin* downstream = grabber_.Output().Peer();
        // A receiver already connected must take the type as well, since samples reach it
        // unconverted.
        return downstream ? downstream->QueryAccept(&type) : S_OK;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return grabber_.ReceiveSample(sample); }
    HRESULT OnEndOfStream() override
    {
        return grabber_.Output().IsConnected() ? grabber_.Output().DeliverEndOfStream() : S_OK;
    }

private:
    SampleGrabber& grabber_;
};

class SampleGrabber::Out final : public PassThroughOutputPin {
public:
    explicit Out(SampleGrabber& grabber) : PassThroughOutputPin(grabber, grabber.Input(), u"Output") {}
};

// input_ is set before output_, whose pin calls grabber.Input() while it is being made.
SampleGrabber::SampleGrabber()
    : BaseFilter(CLSID_SampleGrabber), input_(AddPin<In>(*this)), output_(AddPin<Out>(*this))
{
}

InputPin& SampleGrabber::Input() const { return *input_; }

OutputPin& SampleGrabber::Output() const { return *output_; }

HRESULT SampleGrabber::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid != IID_ISampleGrabber)
        return E_NOINTERFACE;
    *ppv = static_cast<ISampleGrabber*>(this);
    // The caller owns the reference that comes with the pointer, as COM requires.
    AddRef();
    return S_OK;
}

// Re-arms the one-shot for the next run; the mode itself stays set.
void SampleGrabber::OnStop() { shotTaken_ = false; }

HRESULT SampleGrabber::SetOneShot(BOOL oneShot)
{
    oneShot_ = oneShot != FALSE;
    shotTaken_ = false;
    return S_OK;
}

// Affects later type checks; a connection already made is not examined again.
HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type)
{
    std::lock_guard lock(ControlLock());
    if (type)
        wanted_.emplace(*type);
    else
        wanted_.reset();
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    std::lock_guard lock(ControlLock());
    if (!input_->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &input_->ConnectionType().Get());
}

HRESULT SampleGrabber::SetBufferSamples(BOOL bufferThem)
{
    bufferSamples_ = bufferThem != FALSE;
    return S_OK;
}

// Sizes are in bytes although buffer is a LONG pointer. A caller asks for the size first, then for
// the data. If the kept sample grew from 1000 to 1200 bytes in between, the second call gives
// E_OUTOFMEMORY and has to be repeated with a larger buffer.
HRESULT SampleGrabber::GetCurrentBuffer(LONG* size, LONG* buffer)
{
    if (!size)
        return E_POINTER;
    if (!bufferSamples_)
        return E_INVALIDARG;
    if (!input_->IsConnected())
        return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(bufferLock_);
    // Stopping does not reset the length, so the last copy can still be fetched afterwards.
    if (bufferLength_ < 0)
        return VFW_E_WRONG_STATE;
    if (!buffer) {
        *size = bufferLength_;
        return S_OK;
    }
    if (*size < bufferLength_)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, buffer_.data(), static_cast<std::size_t>(bufferLength_));
    *size = bufferLength_;
    return S_OK;
}

// Like the grabber this stands in for, it keeps no sample object for the application.
HRESULT SampleGrabber::GetCurrentSample(IMediaSample** sample) { return sample ? E_NOTIMPL : E_POINTER; }

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, LONG whichMethod)
{
    // 0 selects SampleCB and 1 BufferCB. With a null callback, which removes the current one, the
    // number is not checked.
    if (callback && whichMethod != 0 && whichMethod != 1)
        return E_INVALIDARG;
    std::lock_guard lock(callbackLock_);
    callback_ = callback;
    callbackMethod_ = whichMethod;
    return S_OK;
}

HRESULT SampleGrabber::CheckInputType(const AM_MEDIA_TYPE& type) const
{
    // These refusals come before wanted_ is looked at, so SetMediaType cannot let such a type in.
    if (type.majortype == MEDIATYPE_Video) {
        if (type.formattype == FORMAT_VideoInfo2)
            return S_FALSE;
        const MediaType video(type);
        if (const BITMAPINFOHEADER* header = video.VideoBitmapHeader(); header && header->biHeight < 0)
            return S_FALSE;
    }
    if (!wanted_)
        return S_OK;
    if (!FieldsMatch(type, wanted_->Get()))
        return S_FALSE;
    if (wanted_->Get().majortype == MEDIATYPE_Audio && AsksForWaveFormat(*wanted_) && !SameWaveFormat(type, *wanted_))
        return S_FALSE;
    return S_OK;
}

HRESULT SampleGrabber::ReceiveSample(IMediaSample* sample)
{
    if (shotTaken_)
        return S_FALSE;
    // Preroll samples are delivered downstream but are neither copied nor shown to the callback,
    // and do not use up the one shot.
    const bool preroll = sample->IsPreroll() == S_OK;
    if (!preroll) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        if (bufferSamples_)
            KeepCopy(data, length);
        CallBack(sample, data, length);
    }
    const HRESULT delivered = output_->IsConnected() ? output_->Deliver(sample) : S_OK;
    // The exchange tests and sets the flag in one step, so a single sample ends the stream. It is
    // reached only for a non-preroll sample in one-shot mode.
    if (preroll || !oneShot_ || shotTaken_.exchange(true))
        return delivered;
    if (output_->IsConnected())
        output_->DeliverEndOfStream();
    return S_FALSE;
}

void SampleGrabber::KeepCopy(const BYTE* data, LONG length)
{
    std::lock_guard lock(bufferLock_);
    // After samples of 1000 and 400 bytes the vector still holds 1000, so bufferLength_ tells how
    // much is valid.
    if (buffer_.size() < static_cast<std::size_t>(length))
        buffer_.resize(static_cast<std::size_t>(length));
    std::memcpy(buffer_.data(), data, static_cast<std::size_t>(length));
    bufferLength_ = length;
}

void SampleGrabber::CallBack(IMediaSample* sample, BYTE* data, LONG length)
{
    ComPtr<ISampleGrabberCB> callback;
    LONG method = 0;
    {
        // The callback is called outside the lock, so it may itself call SetCallback; the local
        // reference keeps it alive if it is replaced meanwhile.
        std::lock_guard lock(callbackLock_);
        callback = callback_;
        method = callbackMethod_;
    }
    if (!callback)
        return;
    REFERENCE_TIME start = 0, end = 0;
    // Times count 100 ns units: 5,000,000 / 10,000,000 gives 0.5 seconds. A sample without a time
    // is reported at 0.
    const double seconds = SUCCEEDED(sample->GetTime(&start, &end)) ? double(start) / UNITS : 0.0;
    if (method == 0)
        callback->SampleCB(seconds, sample);
    else
        callback->BufferCB(seconds, data, length);
}

} // namespace dshow
