// The system device enumerator (CLSID_SystemDeviceEnum): lists the devices of a category
// as monikers, asking the category's providers each time (DeviceProvider.h).
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

namespace dshow {

class SystemDeviceEnum : public ComObject<ICreateDevEnum> {
public:
    // S_FALSE and no enumerator when the category has no device now.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) override;
};

} // namespace dshow
