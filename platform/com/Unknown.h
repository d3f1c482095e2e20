// IUnknown and the way interfaces name their IIDs.
//
// Every interface declares `static constexpr const IID& iid()` returning its IID, and,
// when it derives from another interface than IUnknown, `using base_interface = Base;`
// so that objects answer QueryInterface for the whole chain (ComObject.h).
#pragma once

#include "winapi/Guid.h"
#include "winapi/WinTypes.h"

#include <concepts>

inline constexpr IID IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");

#define COM_INTERFACE(Name)                                                                        \
    static constexpr const IID& iid() { return IID_##Name; }

struct IUnknown {
    COM_INTERFACE(IUnknown)
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // objects go away through Release
};

template <class I>
concept ComInterface = requires { { I::iid() } -> std::same_as<const IID&>; };

// True when riid names I or one of the interfaces it derives from.
template <ComInterface I>
constexpr bool InterfaceAnswers(REFIID riid)
{
    if (riid == I::iid())
        return true;
    if constexpr (requires { typename I::base_interface; })
        return InterfaceAnswers<typename I::base_interface>(riid);
    else
        return riid == IID_IUnknown;
}
