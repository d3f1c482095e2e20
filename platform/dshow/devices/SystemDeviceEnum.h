// The system device enumerator (CLSID_SystemDeviceEnum): lists the devices of a category
// as monikers, asking the category's providers each time (DeviceProvider.h).
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"
#include "dshow/devices/DeviceProvider.h"

#include <functional>

namespace dshow {

class SystemDeviceEnum : public ComObject<ICreateDevEnum> {
public:
    // Where the providers of a category come from: the registered ones, unless a program
    // that lists devices of its own (or none of the machine's) gives another source.
    using ProviderSource = std::function<std::vector<std::shared_ptr<DeviceProvider>>(const GUID& category)>;
    explicit SystemDeviceEnum(ProviderSource providers = DeviceProvidersOf);

    // S_FALSE and no enumerator when the category has no device now.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) override;

private:
    ProviderSource providers_;
};

} // namespace dshow
