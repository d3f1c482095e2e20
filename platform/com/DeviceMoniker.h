// Generic moniker, moniker enumerator and property bag objects, on which device
// enumerators build their catalogues.
#pragma once

#include "com/ClassTable.h"
#include "com/ComObject.h"
#include "com/Moniker.h"

#include <map>
#include <string>
#include <vector>

namespace com {

// A property bag of text and integer values.
class PropertyBag : public ComObject<IPropertyBag> {
public:
    void SetText(const std::u16string& name, const std::u16string& value);
    void SetInteger(const std::u16string& name, LONG value);

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;

protected:
    ~PropertyBag() override;

private:
    std::map<std::u16string, VARIANT> values_;
};

// A moniker that names one object: binding it runs the factory; its storage is a
// property bag with the given values.
class ObjectMoniker : public ComObject<IMoniker> {
public:
    struct Description {
        std::u16string displayName;
        std::map<std::u16string, std::u16string> properties;
        ClassFactory factory;
    };
    explicit ObjectMoniker(Description description);

    HRESULT BindToObject(IBindCtx* context, IMoniker* toLeft, REFIID riid, void** ppv) override;
    HRESULT BindToStorage(IBindCtx* context, IMoniker* toLeft, REFIID riid, void** ppv) override;
    HRESULT GetDisplayName(IBindCtx* context, IMoniker* toLeft, LPOLESTR* name) override;

private:
    Description description_;
};

// Enumerates a fixed list of monikers.
class MonikerList : public ComObject<IEnumMoniker> {
public:
    explicit MonikerList(std::vector<ComPtr<IMoniker>> monikers);

    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;

private:
    std::vector<ComPtr<IMoniker>> monikers_;
    std::size_t position_ = 0;
};

} // namespace com
