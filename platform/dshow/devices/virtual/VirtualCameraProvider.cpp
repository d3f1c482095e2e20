/*
 * Lists the virtual cameras the environment asks for, by crossing a fixed table of kinds with the
 * counts from VirtualDeviceSelection. Each description carries a factory, so listing builds no
 * filter; a filter comes into being when the factory is called.
 */
#include "dshow/devices/virtual/VirtualCameraProvider.h"

#include "dshow/devices/virtual/VirtualCamera.h"
#include "dshow/devices/virtual/VirtualDeviceSelection.h"
#include "dshow/devices/virtual/VirtualLegacyCamera.h"

#include <array>

namespace dshow {

namespace {

struct CameraKind {
    const char* kind;
    const char16_t* friendlyName;
    com::ClassFactory factory;
};

template <class Filter>
com::ClassFactory MakeFilterFactory()
{
    return [](REFIID riid, void** ppv) -> HRESULT {
        // The ComPtr gives up its reference on return, so a filter that lacks riid goes away here
        // and otherwise lives on the caller's reference.
        ComPtr<Filter> filter(new Filter());
        return filter->QueryInterface(riid, ppv);
    };
}

const std::array<CameraKind, 2>& Kinds()
{
    static const std::array<CameraKind, 2> kinds{{
        {"camera", u"Virtual Test Camera", MakeFilterFactory<VirtualCamera>()},
        {"legacycamera", u"Virtual Legacy Camera", MakeFilterFactory<VirtualLegacyCamera>()},
    }};
    return kinds;
}

} // namespace

std::vector<DeviceDescription> VirtualCameraProvider::ListDevices()
{
    const VirtualDeviceSelection selection = VirtualDeviceSelection::FromEnvironment();
    std::vector<DeviceDescription> devices;
    for (const CameraKind& kind : Kinds()) {
        const int count = selection.Count(kind.kind);
        // The index restarts for each kind: "camera,camera" gives the names ending in camera:0 and
        // camera:1.
        for (int i = 0; i < count; ++i)
            devices.push_back({u"@device:virtual:" + Utf8ToUtf16(kind.kind) + u":" + Utf8ToUtf16(std::to_string(i)),
                               kind.friendlyName,
                               {},
                               kind.factory});
    }
    return devices;
}

} // namespace dshow
