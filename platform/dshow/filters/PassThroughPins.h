// Pins of filters that pass their input's samples on as they are (the tees, the sample
// grabber). Such an output offers exactly the input's type and has no buffers of its own.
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
