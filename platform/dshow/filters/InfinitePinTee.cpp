/*
 * Passes each incoming sample to the connected outputs one after another, on the thread that
 * brought it in. The nested input pin forwards to ReceiveSample, which walks outputs_. That list
 * grows when an output completes its connection and finds no unconnected one left, so pins are
 * added while connecting and merely read while samples flow.
 */
#include "dshow/filters/InfinitePinTee.h"

#include <algorithm>
#include <string>

namespace dshow {

class InfinitePinTee::In final : public TeeInputPin {
public:
    explicit In(InfinitePinTee& tee) : TeeInputPin(tee, std::nullopt), tee_(tee) {}

protected:
    std::vector<OutputPin*> Outputs() const override { return tee_.Outputs(); }
    HRESULT OnReceive(IMediaSample* sample) override { return tee_.ReceiveSample(sample); }

private:
    InfinitePinTee& tee_;
};

class InfinitePinTee::Out final : public PassThroughOutputPin {
public:
    Out(InfinitePinTee& tee, std::u16string name)
        : PassThroughOutputPin(tee, tee.Input(), std::move(name)), tee_(tee)
    {
    }

protected:
    HRESULT CompleteConnect(IPin* peer) override
    {
        const HRESULT hr = PassThroughOutputPin::CompleteConnect(peer);
        // With Output1 disconnected and Output2 just connected, Output1 still counts as free and
        // nothing is added.
        if (SUCCEEDED(hr) && !tee_.HasFreeOutput())
            tee_.AddFreeOutput();
        return hr;
    }
    bool SharesSamples() const override { return true; }

private:
    InfinitePinTee& tee_;
};

// The input pin has to exist first, because an Out takes tee.Input() in its constructor.
InfinitePinTee::InfinitePinTee() : BaseFilter(CLSID_InfTee), input_(AddPin<In>(*this)) { AddFreeOutput(); }

InputPin& InfinitePinTee::Input() const { return *input_; }

std::vector<OutputPin*> InfinitePinTee::Outputs() const { return {outputs_.begin(), outputs_.end()}; }

bool InfinitePinTee::HasFreeOutput() const
{
    return std::any_of(outputs_.begin(), outputs_.end(), [](const Out* output) { return !output->IsConnected(); });
}

void InfinitePinTee::AddFreeOutput()
{
    std::lock_guard lock(ControlLock());
    // Nothing leaves outputs_, so its size gives an unused number: after two pins comes "Output3".
    const std::string number = std::to_string(outputs_.size() + 1);
    outputs_.push_back(AddPin<Out>(*this, u"Output" + std::u16string(number.begin(), number.end())));
}

HRESULT InfinitePinTee::ReceiveSample(IMediaSample* sample)
{
    HRESULT result = S_OK;
    // A failing output does not keep the sample from the later ones; the first failure is what the
    // caller gets.
    for (Out* output : outputs_)
        if (output->IsConnected())
            if (HRESULT hr = output->Deliver(sample); FAILED(hr) && SUCCEEDED(result))
                result = hr;
    return result;
}

} // namespace dshow
