/*
 * Holds what both pin directions share: the record of the peer and the connection's type, the
 * queries about them, and the matching of media types. The defaults offer no types and accept only
 * offered ones, so a derived pin overrides OfferedTypes, CheckMediaType or both. SetConnection is
 * the one place that writes the connection, and it expects the filter's control lock to be held.
 * The peer has an extra lock so that ConnectedTo can do without the control lock.
 */
#include "dshow/core/BasePin.h"

#include "com/Runtime.h"
#include "dshow/core/Errors.h"
#include "dshow/core/MediaTypeEnumerator.h"

#include <algorithm>
#include <cstring>

namespace dshow {

BasePin::BasePin(BaseFilter& filter, std::u16string name, PIN_DIRECTION direction, std::optional<GUID> category)
    : filter_(filter), name_(std::move(name)), direction_(direction), category_(category)
{
}

BasePin::~BasePin() = default;

HRESULT BasePin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IPin and IKsPropertySet each bring their own IUnknown base, so IUnknown is always answered
    // through IPin: COM requires the same pointer each time.
    if (riid == IID_IUnknown || riid == IID_IPin)
        *ppv = static_cast<IPin*>(this);
    else if (riid == IID_IKsPropertySet && category_)
        *ppv = static_cast<IKsPropertySet*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG BasePin::AddRef() { return filter_.AddRef(); }

ULONG BasePin::Release() { return filter_.Release(); }

HRESULT BasePin::Disconnect()
{
    std::lock_guard lock(filter_.ControlLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!peer_)
        return S_FALSE;
    // BreakConnect comes first because overrides may still need the peer and the type, which
    // SetConnection then clears.
    BreakConnect();
    SetConnection(nullptr, nullptr);
    return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    // The peer's own lock, not the filter's: a pin is asked for its peer by filters that
    // hold their own control lock while they walk the graph.
    std::lock_guard lock(peerLock_);
    peer_.CopyTo(pin);
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard lock(filter_.ControlLock());
    // The caller's structure is emptied here, so freeing it after the failure finds no format
    // block.
    if (!peer_) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &type_.Get());
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = &filter_;
    // The reference goes to the caller, who has to release info->pFilter.
    filter_.AddRef();
    info->dir = direction_;
    const std::size_t length = std::min(name_.size(), MAX_PIN_NAME - 1);
    std::copy_n(name_.begin(), length, info->achName);
    info->achName[length] = u'\0';
    return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT BasePin::QueryId(LPOLESTR* id)
{
    if (!id)
        return E_POINTER;
    // Counts the terminator: a name of 5 characters takes (5 + 1) * 2 = 12 bytes. The caller frees
    // the block with CoTaskMemFree.
    const std::size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
    *id = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

HRESULT BasePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard lock(filter_.ControlLock());
    // Anything but S_OK, error codes included, becomes S_FALSE, so callers must compare with S_OK
    // and not use SUCCEEDED.
    return CheckMediaType(*mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    std::lock_guard lock(filter_.ControlLock());
    *types = MakeComObject<MediaTypeEnumerator>(OfferedTypes()).Detach();
    return S_OK;
}

HRESULT BasePin::Set(REFGUID set, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return set == AMPROPSETID_Pin ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

HRESULT BasePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize, DWORD* returned)
{
    // The set is checked before the id, so the error tells the caller which of the two is unknown.
    // A pin without a category reports the id as unsupported.
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY || !category_)
        return E_PROP_ID_UNSUPPORTED;
    if (!data)
        return E_POINTER;
    // A GUID is 16 bytes, so a buffer of 8 is refused and nothing is written, not even the
    // returned size.
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    std::memcpy(data, &*category_, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT BasePin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY || !category_)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT BasePin::Active() { return S_OK; }

void BasePin::Inactive() {}

void BasePin::RunningChanged(bool) {}

std::vector<MediaType> BasePin::OfferedTypes() { return {}; }

HRESULT BasePin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    for (const MediaType& offered : OfferedTypes()) {
        const AM_MEDIA_TYPE& o = offered.Get();
        if (o.majortype != type.majortype || o.subtype != type.subtype || o.formattype != type.formattype)
            continue;
        // Format blocks count only when both types have one: an offer with 40 bytes accepts a type
        // with none, but not one with 88. Comparing the sizes first also keeps memcmp within both
        // blocks.
        if (o.cbFormat && type.cbFormat &&
            (o.cbFormat != type.cbFormat || std::memcmp(o.pbFormat, type.pbFormat, o.cbFormat) != 0))
            continue;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT BasePin::CompleteConnect(IPin*) { return S_OK; }

void BasePin::BreakConnect() {}

void BasePin::SetConnection(IPin* peer, const AM_MEDIA_TYPE* type)
{
    {
        // Only the peer is written under peerLock_, as ConnectedTo reads nothing else; the type
        // relies on the control lock alone.
        std::lock_guard lock(peerLock_);
        peer_ = peer;
    }
    type_ = type ? MediaType(*type) : MediaType();
}

bool IsPartialType(const AM_MEDIA_TYPE& type)
{
    // One open GUID is enough: a type with major type and subtype set but no format type is still
    // partial.
    return type.majortype == GUID_NULL || type.subtype == GUID_NULL || type.formattype == GUID_NULL;
}

bool MatchesPartialType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE* partial)
{
    if (!partial)
        return true;
    // The wildcard works one way only: GUID_NULL in partial matches anything, while GUID_NULL in
    // type fails against a set GUID in partial. The format block is not compared.
    if (partial->majortype != GUID_NULL && partial->majortype != type.majortype)
        return false;
    if (partial->subtype != GUID_NULL && partial->subtype != type.subtype)
        return false;
    return partial->formattype == GUID_NULL || partial->formattype == type.formattype;
}

} // namespace dshow
