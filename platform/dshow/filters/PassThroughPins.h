// Pins of filters that pass their input's samples on as they are (the tees, the sample
// grabber). Such an output offers exactly the input's type and has no buffers of its own;
// it tells its receiver of the pool the samples come from, and that they are read-only
// when they were so for its input or when it shares them with other outputs.
// A tee's input takes a new type only when every connected output's receiver takes it too.
#pragma once

#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"

#include <optional>
#include <vector>

namespace dshow {

class PassThroughOutputPin : public OutputPin {
public:
    PassThroughOutputPin(BaseFilter& filter, const InputPin& input, std::u16string name,
                         std::optional<GUID> category = std::nullopt);

protected:
    std::vector<MediaType> OfferedTypes() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    bool OwnsBufferPool() const override { return false; }
    HRESULT CompleteConnect(IPin* peer) override;
    // True for an output whose samples other outputs of the filter get too.
    virtual bool SharesSamples() const { return false; }

private:
    const InputPin& input_;
};

class TeeInputPin : public InputPin {
protected:
    // majorType: the only major type the tee takes; nullopt takes any.
    TeeInputPin(BaseFilter& filter, std::optional<GUID> majorType);

    virtual std::vector<OutputPin*> Outputs() const = 0;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT OnEndOfStream() override;

private:
    const std::optional<GUID> majorType_;
};

} // namespace dshow
