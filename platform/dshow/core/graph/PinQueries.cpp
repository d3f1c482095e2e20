/*
 * Wraps COM queries on graphs, filters and pins so that callers get plain values and owned
 * pointers. A null argument or a failed call gives an empty list, null, nullopt or GUID_NULL
 * instead of an error code. The helpers build on each other: PinsOf with a direction filters the
 * full pin list through DirectionOf, and TypesOf uses PeerOf to tell a connected pin from a free
 * one.
 */
#include "dshow/core/graph/PinQueries.h"

#include "dshow/core/Guids.h"

#include <algorithm>

namespace dshow {

std::vector<ComPtr<IBaseFilter>> FiltersOf(IFilterGraph* graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> enumerator;
    if (!graph || FAILED(graph->EnumFilters(enumerator.Put())) || !enumerator)
        return filters;
    ComPtr<IBaseFilter> filter;
    ULONG fetched = 0;
    // Moving the pointer into the list leaves `filter` empty for the next round. The walk ends at
    // the first result other than S_OK, and what was gathered so far is returned.
    while (enumerator->Next(1, filter.Put(), &fetched) == S_OK && fetched == 1)
        filters.push_back(std::move(filter));
    return filters;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(enumerator.Put())) || !enumerator)
        return pins;
    enumerator->Reset();
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    while (enumerator->Next(1, pin.Put(), &fetched) == S_OK && fetched == 1)
        pins.push_back(std::move(pin));
    return pins;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> pins = PinsOf(filter);
    // A pin that does not report its direction yields nullopt, which differs from both directions,
    // so it is left out of either list.
    std::erase_if(pins, [direction](const ComPtr<IPin>& pin) { return DirectionOf(pin.Get()) != direction; });
    return pins;
}

std::optional<PIN_DIRECTION> DirectionOf(IPin* pin)
{
    PIN_DIRECTION direction{};
    if (!pin || FAILED(pin->QueryDirection(&direction)))
        return std::nullopt;
    return direction;
}

ComPtr<IPin> PeerOf(IPin* pin)
{
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.Put())))
        return nullptr;
    return peer;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // QueryPinInfo hands out a reference on the owning filter; Attach takes it over without adding
    // a second one.
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

std::u16string NameOf(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info)))
        return {};
    // QueryFilterInfo adds a reference on the graph, which would leak if it were not released
    // here.
    if (info.pGraph)
        info.pGraph->Release();
    // Ends the name within the array even if the filter filled it completely.
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return info.achName;
}

CLSID ClassOf(IBaseFilter* filter)
{
    CLSID clsid = GUID_NULL;
    if (!filter || FAILED(filter->GetClassID(&clsid)))
        return GUID_NULL;
    return clsid;
}

std::vector<MediaType> TypesOf(IPin* pin)
{
    std::vector<MediaType> types;
    if (!pin)
        return types;
    MediaType connection;
    // A peer alone is not enough: if the pin cannot give its connection type, the types it
    // enumerates are used instead.
    if (PeerOf(pin) && SUCCEEDED(pin->ConnectionMediaType(&connection.Get()))) {
        types.push_back(std::move(connection));
        return types;
    }
    ComPtr<IEnumMediaTypes> enumerator;
    if (FAILED(pin->EnumMediaTypes(enumerator.Put())) || !enumerator)
        return types;
    enumerator->Reset();
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    while (enumerator->Next(1, &type, &fetched) == S_OK && fetched == 1 && type) {
        types.emplace_back(*type);
        // Each record from the enumerator belongs to the caller, so it is freed once the MediaType
        // has been built. Clearing the pointer lets the loop condition notice a call that succeeds
        // without supplying a record.
        DeleteMediaTypeRecord(type);
        type = nullptr;
    }
    return types;
}

bool HasMajorType(IPin* pin, const GUID& majorType)
{
    std::vector<MediaType> types = TypesOf(pin);
    return std::any_of(types.begin(), types.end(),
                       [&](const MediaType& type) { return type->majortype == majorType; });
}

std::optional<GUID> CategoryOf(IPin* pin)
{
    ComPtr<IKsPropertySet> properties;
    if (!pin || FAILED(pin->QueryInterface(IID_IKsPropertySet, properties.PutVoid())))
        return std::nullopt;
    GUID category{};
    DWORD returned = 0;
    // The category counts only if exactly one GUID was written; a success with another size is
    // treated as no category.
    if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                               &returned)) ||
        returned != sizeof category)
        return std::nullopt;
    return category;
}

} // namespace dshow
