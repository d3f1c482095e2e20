// Base for objects that implement one or more COM interfaces with an atomic count.
//
//   class SmartTee : public ComObject<IBaseFilter, IAMStreamControl> { ... };
//   ComPtr<IBaseFilter> f = MakeComObject<SmartTee>(...);
//
// QueryInterface answers every listed interface and the interfaces they derive from;
// a class offers further interfaces (for example from members) by overriding
// QueryExtraInterface.
#pragma once

#include "com/ComPtr.h"

#include <atomic>
#include <new>

template <ComInterface First, ComInterface... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (Find<First, Rest...>(riid, ppv))
            return S_OK;
        return QueryExtraInterface(riid, ppv);
    }

    ULONG AddRef() override { return static_cast<ULONG>(++count_); }

    ULONG Release() override
    {
        ULONG left = static_cast<ULONG>(--count_);
        if (left == 0)
            delete this;
        return left;
    }

    // The object's identity pointer.
    IUnknown* Identity() { return static_cast<First*>(this); }

    ULONG RefCount() const { return static_cast<ULONG>(count_.load()); }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Hook for interfaces that are not base classes. Sets *ppv with a reference on success.
    virtual HRESULT QueryExtraInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <class I, class... More>
    bool Find(REFIID riid, void** ppv)
    {
        if (InterfaceAnswers<I>(riid)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return true;
        }
        if constexpr (sizeof...(More) > 0)
            return Find<More...>(riid, ppv);
        else
            return false;
    }

    std::atomic<long> count_{0};
};

// Creates an object and returns the first reference to it.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}
