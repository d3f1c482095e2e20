// Base of every pin: the connection protocol with media type negotiation, the queries
// (ConnectedTo, ConnectionMediaType, QueryPinInfo, QueryDirection, QueryId, QueryAccept,
// EnumMediaTypes) and the pin category (IKsPropertySet, AMPROPSETID_Pin).
//
// A pin says which types it offers (OfferedTypes) and whether it accepts one
// (CheckMediaType; by default: any type it offers). InputPin and OutputPin add the
// two halves of the connection and of streaming.
//
// The pin's reference count is its filter's: a pin lives exactly as long as the filter.
// Disconnect breaks this pin's side only, as the graph disconnects both pins of a
// connection; connections change only while the filter is stopped.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/Interfaces.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dshow {

class BasePin : public IPin, public IKsPropertySet {
public:
    virtual ~BasePin();
    BasePin(const BasePin&) = delete;
    BasePin& operator=(const BasePin&) = delete;

    // IUnknown: the filter's count. IKsPropertySet is offered only by pins with a category.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IPin (Connect, ReceiveConnection and the stream calls are the halves' business)
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPOLESTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;

    // IKsPropertySet: AMPROPERTY_PIN_CATEGORY of AMPROPSETID_Pin, read only.
    HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize) override;
    HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    BaseFilter& Filter() const { return filter_; }
    PIN_DIRECTION Direction() const { return direction_; }
    const std::u16string& Name() const { return name_; }
    const std::optional<GUID>& Category() const { return category_; }
    bool IsConnected() const { return peer_ != nullptr; }
    // The connected pin (no reference added) and the connection's type; valid while connected.
    IPin* Peer() const { return peer_.Get(); }
    const MediaType& ConnectionType() const { return type_; }

    // State walk, driven by the filter under its control lock.
    // Stopped -> Paused.
    virtual HRESULT Active();
    // -> Stopped. Returns when no streaming thread is inside the pin any more.
    virtual void Inactive();
    // Paused <-> Running.
    virtual void RunningChanged(bool running);

protected:
    BasePin(BaseFilter& filter, std::u16string name, PIN_DIRECTION direction,
            std::optional<GUID> category = std::nullopt);

    // The types this pin offers, best first. None by default.
    virtual std::vector<MediaType> OfferedTypes();
    // S_OK when the pin takes this type. By default: a type it offers (major type,
    // subtype and format type equal; format blocks compared when both have one).
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type);
    // Both sides agreed on a type; a failure undoes the connection. Overrides call the base.
    virtual HRESULT CompleteConnect(IPin* peer);
    // The connection went away (called with the peer still set). Overrides call the base.
    virtual void BreakConnect();

    bool IsStopped() const { return filter_.State() == State_Stopped; }
    // Records or clears the connection.
    void SetConnection(IPin* peer, const AM_MEDIA_TYPE* type);

private:
    BaseFilter& filter_;
    const std::u16string name_;
    const PIN_DIRECTION direction_;
    const std::optional<GUID> category_;
    // Written under the filter's control lock and peerLock_, read under either.
    ComPtr<IPin> peer_;
    mutable std::mutex peerLock_;
    MediaType type_;
};

// Whether `type` fits `partial`: GUID_NULL in the major type, subtype or format type
// of `partial` matches anything; a null `partial` matches every type.
bool MatchesPartialType(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE* partial);
bool IsPartialType(const AM_MEDIA_TYPE& type);

} // namespace dshow
