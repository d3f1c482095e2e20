/*
 * Offers each video sample to the preview pin and then delivers it to capture on the upstream
 * thread. The preview pin's hand-off calls back into that pin's Deliver from another thread, so
 * the result of ReceiveSample depends on capture alone. The hand-off starts when a connected
 * preview pin becomes active and stops when it becomes inactive.
 */
#include "dshow/filters/SmartTee.h"

#include "dshow/core/StreamControl.h"
#include "dshow/filters/PreviewHandOff.h"

namespace dshow {

class SmartTee::In final : public TeeInputPin {
public:
    explicit In(SmartTee& tee) : TeeInputPin(tee, MEDIATYPE_Video), tee_(tee) {}

protected:
    std::vector<OutputPin*> Outputs() const override { return {&tee_.Capture(), &tee_.Preview()}; }
    HRESULT OnReceive(IMediaSample* sample) override { return tee_.ReceiveSample(sample); }

private:
    SmartTee& tee_;
};

class SmartTee::CapturePin final : public StreamControlledPin<PassThroughOutputPin> {
public:
    explicit CapturePin(SmartTee& tee) : StreamControlledPin(tee, tee.Input(), u"Capture", PIN_CATEGORY_CAPTURE) {}

protected:
    bool SharesSamples() const override { return true; }
};

class SmartTee::PreviewPin final : public StreamControlledPin<PassThroughOutputPin> {
public:
    explicit PreviewPin(SmartTee& tee)
        : StreamControlledPin(tee, tee.Input(), u"Preview", PIN_CATEGORY_PREVIEW),
          handOff_(*static_cast<IPin*>(this), [this](IMediaSample* sample) { return Deliver(sample); })
    {
    }

    // The result is ignored on purpose: a dropped preview sample is no failure of the stream.
    void Offer(IMediaSample* sample) { handOff_.Offer(sample); }

    HRESULT Active() override
    {
        // The pin is made active first because the hand-off's thread delivers through it.
        const HRESULT hr = StreamControlledPin::Active();
        if (SUCCEEDED(hr) && IsConnected())
            handOff_.Start();
        return hr;
    }
    void Inactive() override
    {
        // Reverse order of Active: the thread is stopped before the pin under it goes inactive.
        handOff_.Stop();
        StreamControlledPin::Inactive();
    }

protected:
    bool SharesSamples() const override { return true; }

private:
    PreviewHandOff handOff_;
};

// The input comes first, as both outputs take tee.Input() when made.
SmartTee::SmartTee()
    : BaseFilter(CLSID_SmartTee), input_(AddPin<In>(*this)), capture_(AddPin<CapturePin>(*this)),
      preview_(AddPin<PreviewPin>(*this))
{
}

SmartTee::~SmartTee() { Stop(); }

InputPin& SmartTee::Input() const { return *input_; }

OutputPin& SmartTee::Capture() const { return *capture_; }

OutputPin& SmartTee::Preview() const { return *preview_; }

HRESULT SmartTee::ReceiveSample(IMediaSample* sample)
{
    // The preview is offered first so that it can work while capture goes on.
    if (preview_->IsConnected())
        preview_->Offer(sample);
    // An unconnected capture pin counts as success, so the preview can run alone.
    return capture_->IsConnected() ? capture_->Deliver(sample) : S_OK;
}

} // namespace dshow
