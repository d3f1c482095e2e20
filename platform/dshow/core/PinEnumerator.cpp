/*
 * Walks a filter's pins through a list of references that Reset builds by asking for index 0, 1
 * and so on until it gets null. Next and Skip advance the same position.
 */
#include "dshow/core/PinEnumerator.h"

#include "dshow/core/BaseFilter.h"
#include "dshow/core/BasePin.h"

namespace dshow {

PinEnumerator::PinEnumerator(BaseFilter& filter) : filter_(&filter) { Reset(); }

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins || (!fetched && count != 1))
        return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < pins_.size())
        pins_[position_++].CopyTo(&pins[given++]);
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count)
{
    const std::size_t left = pins_.size() - position_;
    // Compared with what is left, so a huge count cannot overflow the position. With three pins
    // and position 2, Skip(2) stops at 3 and returns S_FALSE.
    if (count > left) {
        position_ = pins_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT PinEnumerator::Reset()
{
    pins_.clear();
    for (std::size_t i = 0; BasePin* pin = filter_->Pin(i); ++i)
        pins_.emplace_back(static_cast<IPin*>(pin));
    position_ = 0;
    return S_OK;
}

} // namespace dshow
