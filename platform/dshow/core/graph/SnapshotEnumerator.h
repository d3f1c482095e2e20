// An enumerator over a list of interface pointers taken when it was made. Later changes to
// the source (a filter added to the graph, say) do not disturb an enumeration in progress.
#pragma once

#include "com/ComObject.h"

#include <vector>

namespace dshow {

template <class Enum, class Item>
class SnapshotEnumerator : public ComObject<Enum> {
public:
    explicit SnapshotEnumerator(std::vector<ComPtr<Item>> items) : items_(std::move(items)) {}

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override
    {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < items_.size())
            items_[position_++].CopyTo(&out[n++]);
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        std::size_t left = items_.size() - position_;
        position_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }

private:
    std::vector<ComPtr<Item>> items_;
    std::size_t position_ = 0;
};

} // namespace dshow
