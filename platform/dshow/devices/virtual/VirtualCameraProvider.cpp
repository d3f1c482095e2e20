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
    bool standard; // listed for VIRTUAL_CAPTURE_DEVICES=1
    com::ClassFactory factory;
};

template <class Filter, class... Args>
com::ClassFactory MakeFilterFactory(Args... args)
{
    return [=](REFIID riid, void** ppv) -> HRESULT {
        ComPtr<Filter> filter(new Filter(args...));
        return filter->QueryInterface(riid, ppv);
    };
}

const std::array<CameraKind, 3>& Kinds()
{
    static const std::array<CameraKind, 3> kinds{{
        {"camera", u"Virtual Test Camera", true, MakeFilterFactory<VirtualCamera>(VirtualCamera::Pacing::RealTime)},
        {"legacycamera", u"Virtual Legacy Camera", true, MakeFilterFactory<VirtualLegacyCamera>()},
        {"benchcamera", u"Virtual Benchmark Camera", false,
         MakeFilterFactory<VirtualCamera>(VirtualCamera::Pacing::AsFastAsPossible)},
    }};
    return kinds;
}

} // namespace

std::vector<DeviceDescription> VirtualCameraProvider::ListDevices()
{
    const VirtualDeviceSelection selection = VirtualDeviceSelection::FromEnvironment();
    std::vector<DeviceDescription> devices;
    for (const CameraKind& kind : Kinds()) {
        const int count = selection.Count(kind.kind, kind.standard);
        for (int i = 0; i < count; ++i)
            devices.push_back({u"@device:virtual:" + Utf8ToUtf16(kind.kind) + u":" + Utf8ToUtf16(std::to_string(i)),
                               kind.friendlyName,
                               {},
                               kind.factory});
    }
    return devices;
}

} // namespace dshow
