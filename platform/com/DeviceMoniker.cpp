/*
 * Implements the objects behind a device catalogue. MonikerList hands out monikers from its cursor
 * onwards; binding an ObjectMoniker to an object runs its factory, while binding it to storage
 * builds a new PropertyBag from its description. Results leave as counted references or copies,
 * which the caller must release or free.
 */
#include "com/DeviceMoniker.h"

#include "com/Runtime.h"

#include <cstring>

namespace com {

PropertyBag::~PropertyBag()
{
    for (auto& [name, value] : values_)
        VariantClear(&value);
}

void PropertyBag::SetText(const std::u16string& name, const std::u16string& value)
{
    VARIANT& slot = values_[name];
    // Frees the text left by an earlier call with the same name, which overwriting the slot would
    // leak.
    VariantClear(&slot);
    slot.vt = VT_BSTR;
    slot.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
}

void PropertyBag::SetInteger(const std::u16string& name, LONG value)
{
    VARIANT& slot = values_[name];
    VariantClear(&slot);
    slot.vt = VT_I4;
    slot.lVal = value;
}

HRESULT PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    if (!name || !value)
        return E_POINTER;
    auto it = values_.find(name);
    if (it == values_.end())
        return E_INVALIDARG;
    // The caller gets its own copy of a text value, so it stays valid after the bag is gone.
    return VariantCopy(value, &it->second);
}

ObjectMoniker::ObjectMoniker(Description description) : description_(std::move(description)) {}

HRESULT ObjectMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!description_.factory)
        return E_FAIL;
    HRESULT hr = description_.factory(riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT ObjectMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Holds the bag during the fill. Afterwards it lives on only through the reference
    // QueryInterface gives out, so an unsupported riid destroys it on return.
    ComPtr<PropertyBag> bag(new PropertyBag());
    for (const auto& [name, value] : description_.properties)
        bag->SetText(name, value);
    return bag->QueryInterface(riid, ppv);
}

HRESULT ObjectMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name)
{
    if (!name)
        return E_POINTER;
    const std::u16string& text = description_.displayName;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *name = copy;
    return S_OK;
}

MonikerList::MonikerList(std::vector<ComPtr<IMoniker>> monikers) : monikers_(std::move(monikers)) {}

HRESULT MonikerList::Next(ULONG count, IMoniker** monikers, ULONG* fetched)
{
    if (!monikers || (count > 1 && !fetched))
        return E_POINTER;
    ULONG got = 0;
    // CopyTo adds a reference to each moniker handed out, and the list keeps its own for a later
    // Reset.
    while (got < count && position_ < monikers_.size())
        monikers_[position_++].CopyTo(&monikers[got++]);
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT MonikerList::Skip(ULONG count)
{
    // With 5 monikers and the cursor at 3, Skip(4) moves it by 2 to the end and returns S_FALSE.
    std::size_t left = monikers_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
}

HRESULT MonikerList::Reset()
{
    position_ = 0;
    return S_OK;
}

} // namespace com
