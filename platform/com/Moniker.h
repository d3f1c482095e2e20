// Monikers, their enumerator and property bags: how devices are named and bound.
#pragma once

#include "com/ComPtr.h"
#include "com/OleAuto.h"

inline constexpr IID IID_IMoniker = MakeGuid("0000000F-0000-0000-C000-000000000046");
inline constexpr IID IID_IEnumMoniker = MakeGuid("00000102-0000-0000-C000-000000000046");
inline constexpr IID IID_IPropertyBag = MakeGuid("55272A00-42CB-11CE-8135-00AA004BB851");

struct IBindCtx;  // bind contexts are accepted and ignored
struct IErrorLog; // error logs are accepted and ignored

struct IMoniker : IUnknown {
    COM_INTERFACE(IMoniker)
    // Creates (or finds) the named object and queries it for riid.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* toLeft, REFIID riid, void** ppv) = 0;
    // Gives the object's storage; here the property bag that describes it.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* toLeft, REFIID riid, void** ppv) = 0;
    // The display name, allocated with CoTaskMemAlloc.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* toLeft, LPOLESTR* name) = 0;
};

struct IEnumMoniker : IUnknown {
    COM_INTERFACE(IEnumMoniker)
    // S_OK when all `count` were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IPropertyBag : IUnknown {
    COM_INTERFACE(IPropertyBag)
    // Copies the named property into *value (which the caller initialised and clears).
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
};
