// Finding pins by direction, category, major type and connection state.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

struct PinCriteria {
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    const GUID* category = nullptr; // null: any category
    const GUID* majorType = nullptr; // null: any type
    bool unconnectedOnly = false;

    bool Matches(IPin* pin) const;
};

// The index-th pin of the filter that matches (0-based), or null.
ComPtr<IPin> FindMatchingPin(IBaseFilter* filter, const PinCriteria& criteria, int index = 0);

} // namespace dshow
