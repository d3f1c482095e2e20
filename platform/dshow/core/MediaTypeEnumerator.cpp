/*
 * Walks a private list of types with one cursor, position_, which Next and Skip advance and Reset
 * rewinds.
 */
#include "dshow/core/MediaTypeEnumerator.h"

namespace dshow {

MediaTypeEnumerator::MediaTypeEnumerator(std::vector<MediaType> types) : types_(std::move(types)) {}

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    // Without fetched the caller could not learn of a partial batch, so null is accepted only for
    // a count of one.
    if (!types || (!fetched && count != 1))
        return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < types_.size()) {
        AM_MEDIA_TYPE* record = CreateMediaTypeRecord(types_[position_].Get());
        // The cursor has not moved past a type whose copy failed, so the next call tries it again.
        if (!record)
            break;
        types[given++] = record;
        ++position_;
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count)
{
    const std::size_t left = types_.size() - position_;
    // Comparing with what is left keeps position_ within the list.
    if (count > left) {
        position_ = types_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT MediaTypeEnumerator::Reset()
{
    position_ = 0;
    return S_OK;
}

} // namespace dshow
