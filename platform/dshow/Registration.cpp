#include "dshow/Registration.h"

#include "com/ClassTable.h"
#include "dshow/core/Guids.h"
#include "dshow/core/builder/CaptureGraphBuilder.h"
#include "dshow/core/graph/FilterGraph.h"
#include "dshow/filters/AviMux.h"
#include "dshow/filters/FileWriter.h"
#include "dshow/devices/AudioInputProvider.h"
#include "dshow/devices/CompressorProviders.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/SystemDeviceEnum.h"
#include "dshow/devices/v4l2/V4l2CameraProvider.h"
#include "dshow/devices/virtual/VirtualCameraProvider.h"

#include <mutex>

namespace dshow {

void RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_FilterGraph, com::FactoryOf<FilterGraph>());
        com::RegisterClass(CLSID_CaptureGraphBuilder2, com::FactoryOf<CaptureGraphBuilder>());
        com::RegisterClass(CLSID_AviDest, com::FactoryOf<AviMux>());
        com::RegisterClass(CLSID_FileWriter, com::FactoryOf<FileWriter>());
        RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, std::make_shared<AudioInputProvider>());
        RegisterDeviceProvider(CLSID_VideoCompressorCategory, std::make_shared<VideoCompressorProvider>());
        RegisterDeviceProvider(CLSID_AudioCompressorCategory, std::make_shared<AudioCompressorProvider>());
        com::RegisterClass(CLSID_SystemDeviceEnum, com::FactoryOf<SystemDeviceEnum>());
        RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<V4l2CameraProvider>());
        RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<VirtualCameraProvider>());
    });
}

} // namespace dshow
