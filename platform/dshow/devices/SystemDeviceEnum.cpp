/*
 * Answers a category request by asking each of its providers for devices and wrapping every
 * description in a moniker, in provider order.
 */
#include "dshow/devices/SystemDeviceEnum.h"

#include "com/DeviceMoniker.h"

#include <utility>

namespace dshow {

namespace {

ComPtr<IMoniker> MakeDeviceMoniker(DeviceDescription device)
{
    com::ObjectMoniker::Description description{std::move(device.displayName), std::move(device.properties),
                                                std::move(device.createFilter)};
    // Written after the provider's properties, so the description's friendly name replaces a
    // property of the same key.
    description.properties[u"FriendlyName"] = std::move(device.friendlyName);
    return MakeComObject<com::ObjectMoniker>(std::move(description));
}

} // namespace

SystemDeviceEnum::SystemDeviceEnum(ProviderSource providers) : providers_(std::move(providers)) {}

HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    std::vector<ComPtr<IMoniker>> monikers;
    for (const auto& provider : providers_(category))
        for (DeviceDescription& device : provider->ListDevices())
            monikers.push_back(MakeDeviceMoniker(std::move(device)));
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or check the pointer, which is
    // null here.
    if (monikers.empty())
        return S_FALSE;
    *enumerator = MakeComObject<com::MonikerList>(std::move(monikers)).Detach();
    return S_OK;
}

} // namespace dshow
