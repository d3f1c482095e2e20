/*
 * Turns each V4L2 node the enumerator finds into a device description carrying a factory. Listing
 * makes no filter; one is created when the factory runs, and its failure comes back as that call's
 * HRESULT.
 */
#include "dshow/devices/v4l2/V4l2CameraProvider.h"

#include "com/OleAuto.h"
#include "dshow/devices/v4l2/V4l2CaptureFilter.h"
#include "dshow/devices/v4l2/V4l2Enumerator.h"

namespace dshow {

V4l2CameraProvider::V4l2CameraProvider(std::shared_ptr<V4l2Io> io) : io_(std::move(io)) {}

std::vector<DeviceDescription> V4l2CameraProvider::ListDevices()
{
    std::vector<DeviceDescription> devices;
    for (const V4l2DeviceInfo& info : EnumerateV4l2Devices(*io_)) {
        // The path is appended in either case, so nodes sharing a bus address still get different
        // names.
        const std::string& where = info.busInfo.empty() ? info.path : info.busInfo;
        // The factory captures its own io reference and path, so it outlives the provider and
        // info.
        devices.push_back({Utf8ToUtf16("@device:v4l2:" + where + ":" + info.path),
                           Utf8ToUtf16(info.card),
                           {{u"DevicePath", Utf8ToUtf16(info.path)}},
                           [io = io_, path = info.path](REFIID riid, void** ppv) -> HRESULT {
                               *ppv = nullptr;
                               ComPtr<V4l2CaptureFilter> filter;
                               if (HRESULT hr = V4l2CaptureFilter::Create(io, path, &filter); FAILED(hr))
                                   return hr;
                               return filter->QueryInterface(riid, ppv);
                           }});
    }
    return devices;
}

} // namespace dshow
