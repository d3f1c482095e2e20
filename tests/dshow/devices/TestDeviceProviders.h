// Which devices a test sees. The machine's own cameras and sound cards list before the
// virtual devices, so a test that took the first device would drive a real webcam on a
// laptop: tests choose devices by name, or list only devices of their own choosing here.
#pragma once

#include "com/ClassTable.h"
#include "dshow/devices/DeviceProvider.h"

#include <memory>
#include <vector>

namespace devicetest {

// Replaces the providers of one category until the scope ends: the system device
// enumerator made through the class table lists what these give. An empty list makes the
// category empty. Overrides nest.
class ScopedDeviceProviders {
public:
    ScopedDeviceProviders(const GUID& category, std::vector<std::shared_ptr<dshow::DeviceProvider>> providers);
    ~ScopedDeviceProviders();
    ScopedDeviceProviders(const ScopedDeviceProviders&) = delete;
    ScopedDeviceProviders& operator=(const ScopedDeviceProviders&) = delete;

private:
    com::ScopedClassOverride enumerator_;
};

// Video and audio input list the virtual devices VIRTUAL_CAPTURE_DEVICES names and
// nothing of the machine's, while it lives.
class OnlyVirtualDevices {
public:
    OnlyVirtualDevices();

private:
    ScopedDeviceProviders video_;
    ScopedDeviceProviders audio_;
};

} // namespace devicetest
