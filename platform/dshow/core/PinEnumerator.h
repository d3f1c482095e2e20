// IEnumPins over the pins a filter had when the enumerator was made (or last reset).
// The enumerator holds the filter, so it can be reset as long as it lives.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

#include <vector>

namespace dshow {

class BaseFilter;

class PinEnumerator final : public ComObject<IEnumPins> {
public:
    explicit PinEnumerator(BaseFilter& filter);

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    // Takes a fresh snapshot, so pins added since show up.
    HRESULT Reset() override;

private:
    ComPtr<BaseFilter> filter_;
    std::vector<ComPtr<IPin>> pins_;
    std::size_t position_ = 0;
};

} // namespace dshow
