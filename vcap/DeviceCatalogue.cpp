/*
 * Fills the four device catalogues from the system device enumerator and answers lookups in them.
 * Each refresh function binds one category to one global catalogue and leaves the work to
 * EnumerateCategory, which reads each device's name, makes it unique and stores it with the
 * moniker. The list functions refresh on demand and copy out the display names, and the lookups
 * search whatever the last refresh left behind.
 */
#include "vcap/DeviceCatalogue.h"

#include "com/OleAuto.h"
#include "com/Runtime.h"
#include "vcap/DirectShowBindings.h"
#include "vcl/SysUtils.h"

TCapDeviceCatalogue VideoDevices;
TCapDeviceCatalogue AudioDevices;
TCapDeviceCatalogue VideoCompressors;
TCapDeviceCatalogue AudioCompressors;

namespace {

// The device's "FriendlyName" as narrow text; empty when the bag has none.
std::string ReadFriendlyName(IPropertyBag& bag)
{
    VARIANT value;
    // Initialised before the read, so that VariantClear below has a valid value to work on even
    // when the read fails.
    VariantInit(&value);
    std::string name;
    if (SUCCEEDED(bag.Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        name = Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return name;
}

// The refresh function must fill the same catalogue that is passed in. A catalogue that stays
// empty is enumerated again on each call.
TStringList* NamesOf(TCapDeviceCatalogue& catalogue, void (*refresh)(), bool refreshFirst)
{
    if (refreshFirst || catalogue.empty())
        refresh();
    // The list is held by a smart pointer while it is filled, so an exception does not leak it;
    // release then hands it to the caller.
    auto list = std::make_unique<TStringList>();
    for (const auto& entry : catalogue)
        list->Add(entry->DisplayName);
    return list.release();
}

} // namespace

void EnumerateCategory(const GUID& category, TCapDeviceCatalogue& catalogue)
{
    // Cleared first, so the early returns below leave an empty catalogue. This destroys the old
    // entries, so pointers and indexes into the catalogue do not survive a refresh.
    catalogue.clear();
    ComPtr<ICreateDevEnum> enumerator;
    if (CreateInstance(CLSID_SystemDeviceEnum, enumerator) != S_OK)
        return;
    ComPtr<IEnumMoniker> monikers;
    // An empty category is reported as S_FALSE, which is a success code, so the test is against
    // S_OK and not for failure.
    if (enumerator->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers)
        return;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) || !bag)
            continue;
        std::string friendlyName = ReadFriendlyName(*bag);
        // Must run before the new entry is added: the first "USB Camera" gets 1 and keeps its
        // plain name, the second gets 2 and is shown as "USB Camera (2)".
        const int n = CountFriendlyName(catalogue, friendlyName);
        std::string displayName = n == 1 ? friendlyName : friendlyName + Format(" (%d)", {n});
        catalogue.push_back(std::make_unique<TCapDeviceInfo>(std::move(friendlyName), std::move(displayName), moniker));
    }
}

void RefreshVideoDevices() { EnumerateCategory(CLSID_VideoInputDeviceCategory, VideoDevices); }
void RefreshAudioDevices() { EnumerateCategory(CLSID_AudioInputDeviceCategory, AudioDevices); }
void RefreshVideoCompressors() { EnumerateCategory(CLSID_VideoCompressorCategory, VideoCompressors); }
void RefreshAudioCompressors() { EnumerateCategory(CLSID_AudioCompressorCategory, AudioCompressors); }

void RefreshAllCatalogues()
{
    RefreshVideoDevices();
    RefreshAudioDevices();
    RefreshVideoCompressors();
    RefreshAudioCompressors();
}

void ClearAllCatalogues()
{
    // Dropping the entries also makes the next list request enumerate again, since it finds its
    // catalogue empty.
    VideoDevices.clear();
    AudioDevices.clear();
    VideoCompressors.clear();
    AudioCompressors.clear();
}

int FindMonikerIndex(const TCapDeviceCatalogue& catalogue, IMoniker* moniker)
{
    if (!moniker)
        return -1;
    // Compares interface pointers, so only the very object stored in an entry is found, not
    // another moniker for the same device.
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i]->Moniker.Get() == moniker)
            return static_cast<int>(i);
    return -1;
}

std::string GetMonikerName(const TCapDeviceCatalogue& catalogue, IMoniker* moniker)
{
    const int index = FindMonikerIndex(catalogue, moniker);
    return index < 0 ? std::string() : catalogue[static_cast<std::size_t>(index)]->DisplayName;
}

ComPtr<IMoniker> FindMonikerByName(const TCapDeviceCatalogue& catalogue, const std::string& name)
{
    for (const auto& entry : catalogue)
        if (entry->DisplayName == name)
            return entry->Moniker;
    return {};
}

int CountFriendlyName(const TCapDeviceCatalogue& catalogue, const std::string& name)
{
    // Starts at 1, so the result is the ordinal that a further device of this name would get, not
    // the number already present.
    int count = 1;
    for (const auto& entry : catalogue)
        count += entry->FriendlyName == name;
    return count;
}

TStringList* GetVideoDevicesList(bool refresh) { return NamesOf(VideoDevices, RefreshVideoDevices, refresh); }
TStringList* GetAudioDevicesList(bool refresh) { return NamesOf(AudioDevices, RefreshAudioDevices, refresh); }
TStringList* GetVideoCompressorsList(bool refresh)
{
    return NamesOf(VideoCompressors, RefreshVideoCompressors, refresh);
}
TStringList* GetAudioCompressorsList(bool refresh)
{
    return NamesOf(AudioCompressors, RefreshAudioCompressors, refresh);
}
