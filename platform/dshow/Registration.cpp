/*
 * Fills the process-wide tables through which the streaming layer's objects are made: class ids
 * with their factories, transform filters with their registration data, and device categories with
 * their providers. Everything happens in one guarded block, so code that creates filters by class
 * id or lists devices needs RegisterClasses to have returned first. Filters that go into the
 * transform registry are entered in the class table as well, just before.
 */
#include "dshow/Registration.h"

#include "com/ClassTable.h"
#include "dshow/core/Guids.h"
#include "dshow/core/builder/CaptureGraphBuilder.h"
#include "dshow/core/graph/FilterGraph.h"
#include "dshow/core/graph/TransformRegistry.h"
#include "dshow/filters/ColourSpaceConverter.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/InfinitePinTee.h"
#include "dshow/filters/MjpegDecoderFilter.h"
#include "dshow/filters/NullRenderer.h"
#include "dshow/filters/SampleGrabber.h"
#include "dshow/filters/SmartTee.h"
#include "dshow/filters/VideoRenderer.h"
#include "dshow/filters/AudioRenderer.h"
#include "dshow/filters/AviMux.h"
#include "dshow/filters/DvSplitterFilter.h"
#include "dshow/filters/DvVideoDecoderFilter.h"
#include "dshow/devices/virtual/VirtualDvCamera.h"
#include "dshow/filters/FileWriter.h"
#include "dshow/devices/AudioInputProvider.h"
#include "dshow/devices/CompressorProviders.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/SystemDeviceEnum.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/pages/ControlPropertyPages.h"
#include "dshow/devices/pages/StreamConfigPropertyPage.h"
#include "dshow/devices/v4l2/V4l2CameraProvider.h"
#include "dshow/devices/virtual/VirtualCameraProvider.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"

#include <mutex>

namespace dshow {

void RegisterClasses()
{
    // Threads that call at the same time wait until the first has finished, so none returns to
    // half-filled tables. If a registration throws, the flag stays unset and the next call runs
    // the whole block again from the top.
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_FilterGraph, com::FactoryOf<FilterGraph>());
        com::RegisterClass(CLSID_CaptureGraphBuilder2, com::FactoryOf<CaptureGraphBuilder>());
        com::RegisterClass(CLSID_SmartTee, com::FactoryOf<SmartTee>());
        com::RegisterClass(CLSID_InfTee, com::FactoryOf<InfinitePinTee>());
        com::RegisterClass(CLSID_NullRenderer, com::FactoryOf<NullRenderer>());
        com::RegisterClass(CLSID_SampleGrabber, com::FactoryOf<SampleGrabber>());
        com::RegisterClass(CLSID_VideoRenderer, com::FactoryOf<VideoRenderer>());
        com::RegisterClass(CLSID_Colour, com::FactoryOf<ColourSpaceConverter>());
        // A transform needs both entries: the class table makes it by id, while this registry
        // holds the description that its static Registration returns.
        TransformRegistry::Instance().Register(ColourSpaceConverter::Registration());
        com::RegisterClass(CLSID_MjpegDecoder, com::FactoryOf<MjpegDecoderFilter>());
        TransformRegistry::Instance().Register(MjpegDecoderFilter::Registration());
        com::RegisterClass(CLSID_AviDest, com::FactoryOf<AviMux>());
        com::RegisterClass(CLSID_FileWriter, com::FactoryOf<FileWriter>());
        // Two class ids share one creating function, which is told which of them was asked for.
        // The lambda captures renderer by value, because the list the loop reference points into
        // is gone once the loop ends, while the factory may be called much later.
        for (const CLSID& renderer : {CLSID_DSoundRender, CLSID_AudioRender})
            com::RegisterClass(renderer, [renderer](REFIID riid, void** ppv) {
                return CreateAudioRenderer(renderer, riid, ppv);
            });
        com::RegisterClass(CLSID_DVSplitter, com::FactoryOf<DvSplitterFilter>());
        TransformRegistry::Instance().Register(DvSplitterFilter::Registration());
        com::RegisterClass(CLSID_DVVideoCodec, com::FactoryOf<DvVideoDecoderFilter>());
        TransformRegistry::Instance().Register(DvVideoDecoderFilter::Registration());
        // Providers are added per category, not per class id, and one category can be given
        // several: audio input gets two here, and video input gets three at the end of the block.
        RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, std::make_shared<AudioInputProvider>());
        RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, std::make_shared<VirtualMicrophoneProvider>());
        RegisterDeviceProvider(CLSID_VideoCompressorCategory, std::make_shared<VideoCompressorProvider>());
        RegisterDeviceProvider(CLSID_AudioCompressorCategory, std::make_shared<AudioCompressorProvider>());
        com::RegisterClass(CLSID_SystemDeviceEnum, com::FactoryOf<SystemDeviceEnum>());
        // The pages are registered with plain creating functions instead of FactoryOf.
        // OleCreatePropertyFrame makes its pages by class id and silently leaves out one it cannot
        // create, so a missing entry here would show up as a missing tab, not as an error.
        com::RegisterClass(CLSID_VideoProcAmpPropertyPage, CreateVideoProcAmpPage);
        com::RegisterClass(CLSID_CameraControlPropertyPage, CreateCameraControlPage);
        com::RegisterClass(CLSID_StreamConfigPropertyPage, CreateStreamConfigPage);
        RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<V4l2CameraProvider>());
        RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<VirtualCameraProvider>());
        RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<VirtualDvCameraProvider>());
    });
}

} // namespace dshow
