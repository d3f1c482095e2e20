// Small questions the graph and the builder ask about filters and pins, answered through
// the interfaces alone so that they work with any filter.
#pragma once

#include "dshow/core/Interfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace dshow {

std::vector<ComPtr<IBaseFilter>> FiltersOf(IFilterGraph* graph);
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction);
std::optional<PIN_DIRECTION> DirectionOf(IPin* pin);
// The pin at the other end of a connection, or null.
ComPtr<IPin> PeerOf(IPin* pin);
ComPtr<IBaseFilter> OwnerOf(IPin* pin);
std::u16string NameOf(IBaseFilter* filter);
// GUID_NULL when the filter does not say.
CLSID ClassOf(IBaseFilter* filter);

// The types a pin offers; for a connected pin, the connection's type alone.
std::vector<MediaType> TypesOf(IPin* pin);
bool HasMajorType(IPin* pin, const GUID& majorType);
// The category a pin reports through IKsPropertySet, or nullopt when it reports none.
std::optional<GUID> CategoryOf(IPin* pin);

} // namespace dshow
