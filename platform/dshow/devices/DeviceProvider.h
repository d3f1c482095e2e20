// What the system device enumerator lists: each category is served by providers, and a
// provider names the devices present now and makes their filters.
//
// Providers are registered per category (RegisterDeviceProvider, usually from
// dshow::RegisterClasses). Every enumeration asks the providers of its category afresh,
// in registration order, and wraps each description in a new moniker whose
// BindToStorage gives a property bag with "FriendlyName" and whose BindToObject runs
// the description's factory. A SystemDeviceEnum made with a provider source of its own
// lists what that source gives instead.
#pragma once

#include "com/ClassTable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dshow {

struct DeviceDescription {
    // Unique within the category and stable for the device, e.g. "@device:v4l2:usb-0000:00:14.0-2".
    std::u16string displayName;
    // The name people know the device by; several devices may share it.
    std::u16string friendlyName;
    // Further property bag values ("DevicePath", "CLSID", ...), if a provider has any.
    std::map<std::u16string, std::u16string> properties;
    // Makes the device's filter (a new one for each bind) and queries it for riid.
    com::ClassFactory createFilter;
};

class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // The devices present now, in the order they should be listed.
    virtual std::vector<DeviceDescription> ListDevices() = 0;
};

// Adds a provider to a category; providers of a category list in registration order.
void RegisterDeviceProvider(const GUID& category, std::shared_ptr<DeviceProvider> provider);

// The providers of a category (a snapshot; safe to use while others register).
std::vector<std::shared_ptr<DeviceProvider>> DeviceProvidersOf(const GUID& category);

} // namespace dshow
