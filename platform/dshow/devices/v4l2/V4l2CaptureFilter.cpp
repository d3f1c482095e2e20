/*
 * Builds a live source around one opened camera and exposes that camera's settings over COM.
 * Create opens the node and reads its modes before adding the pin, so a filter it hands out has
 * both. The pin and the two settings objects work on the same camera_.
 */
#include "dshow/devices/v4l2/V4l2CaptureFilter.h"

#include "dshow/devices/CaptureDeviceIds.h"
#include "dshow/core/PropertyPageList.h"

#include <array>

namespace dshow {

namespace {

// Pairs each COM property with a camera setting. VideoProcAmp_ColorEnable has no entry.
constexpr std::array<CameraSettingMapping, 9> kProcAmp{{
    {VideoProcAmp_Brightness, CameraSetting::Brightness},
    {VideoProcAmp_Contrast, CameraSetting::Contrast},
    {VideoProcAmp_Hue, CameraSetting::Hue},
    {VideoProcAmp_Saturation, CameraSetting::Saturation},
    {VideoProcAmp_Sharpness, CameraSetting::Sharpness},
    {VideoProcAmp_Gamma, CameraSetting::Gamma},
    {VideoProcAmp_WhiteBalance, CameraSetting::WhiteBalance},
    {VideoProcAmp_BacklightCompensation, CameraSetting::BacklightCompensation},
    {VideoProcAmp_Gain, CameraSetting::Gain},
}};

// CameraControl_Roll has no entry here.
constexpr std::array<CameraSettingMapping, 6> kCameraControl{{
    {CameraControl_Pan, CameraSetting::Pan},
    {CameraControl_Tilt, CameraSetting::Tilt},
    {CameraControl_Zoom, CameraSetting::Zoom},
    {CameraControl_Exposure, CameraSetting::Exposure},
    {CameraControl_Iris, CameraSetting::Iris},
    {CameraControl_Focus, CameraSetting::Focus},
}};

} // namespace

// camera_ is given the member io_, since the parameter is null once moved from. io_ is declared
// before camera_, so it is built first and destroyed after it.
V4l2CaptureFilter::V4l2CaptureFilter(std::shared_ptr<V4l2Io> io, V4l2Camera::Clock clock)
    : LiveSource(CLSID_V4l2CaptureFilter), io_(std::move(io)), camera_(*io_, std::move(clock)),
      procAmp_(*Identity(), camera_, kProcAmp), cameraControl_(*Identity(), camera_, kCameraControl)
{
}

// The pin stops the camera when streaming ends, so streaming must end while the camera lives.
V4l2CaptureFilter::~V4l2CaptureFilter() { Stop(); }

HRESULT V4l2CaptureFilter::Create(std::shared_ptr<V4l2Io> io, const std::string& path,
                                  ComPtr<V4l2CaptureFilter>* filter, V4l2Camera::Clock clock)
{
    // The constructor dereferences io, so null has to be refused before it runs.
    if (!filter || !io)
        return E_POINTER;
    ComPtr<V4l2CaptureFilter> made(new V4l2CaptureFilter(std::move(io), std::move(clock)));
    // Every open error becomes VFW_E_NOT_FOUND. On this and the next early return, made releases
    // the filter and *filter stays untouched.
    if (made->camera_.Open(path) != 0)
        return VFW_E_NOT_FOUND;
    std::vector<V4l2Mode> modes = made->camera_.Modes();
    if (modes.empty())
        return VFW_E_NO_ACCEPTABLE_TYPES;
    // The pin's constructor picks a default from the modes, so the empty list was refused above.
    made->pin_ = made->AddPin<V4l2CapturePin>(*made.Get(), made->camera_, std::move(modes));
    *filter = std::move(made);
    return S_OK;
}

HRESULT V4l2CaptureFilter::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMVideoProcAmp)
        *ppv = static_cast<IAMVideoProcAmp*>(&procAmp_);
    else if (riid == IID_IAMCameraControl)
        *ppv = static_cast<IAMCameraControl*>(&cameraControl_);
    else if (riid == IID_ISpecifyPropertyPages)
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
        return LiveSource::QueryExtraInterface(riid, ppv);
    // Counts the reference for the three interfaces answered here; the base class's branch has
    // already returned.
    AddRef();
    return S_OK;
}

HRESULT V4l2CaptureFilter::GetPages(CAUUID* pages)
{
    return CopyPropertyPages({CLSID_VideoProcAmpPropertyPage, CLSID_CameraControlPropertyPage}, pages);
}

} // namespace dshow
