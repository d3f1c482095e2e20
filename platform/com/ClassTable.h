// The class table: which factory makes an object for a CLSID.
//
// Layers register their classes once (the DirectShow layer does so in its
// registration function); tests override single entries for the length of a scope,
// for example to make creating a filter fail or to hand out a fake device.
#pragma once

#include "com/ComPtr.h"

#include <functional>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

namespace com {

// Makes a new object and queries it for riid; sets *ppv to nullptr on failure.
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

// Registers (or replaces) the factory of a class.
void RegisterClass(REFCLSID clsid, ClassFactory factory);
bool IsClassRegistered(REFCLSID clsid);

// A factory for a ComObject type made with its default constructor.
template <class T>
ClassFactory FactoryOf()
{
    return [](REFIID riid, void** ppv) -> HRESULT {
        ComPtr<T> object(new T());
        return object->QueryInterface(riid, ppv);
    };
}

// Replaces a class's factory until the scope ends. A null factory makes the class
// unregistered for the scope. Overrides nest.
class ScopedClassOverride {
public:
    ScopedClassOverride(REFCLSID clsid, ClassFactory factory);
    ~ScopedClassOverride();
    ScopedClassOverride(const ScopedClassOverride&) = delete;
    ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;

private:
    CLSID clsid_;
};

} // namespace com

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
