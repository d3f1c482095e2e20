/*
 * Builds the two device setting pages from one template; they differ in the control interface, the
 * table of property ids with their labels, and the flag values for automatic and manual mode. The
 * table order is the order of the fields on the page. A local ComPtr holds the new page during
 * QueryInterface, so the page outlives the call only through the reference handed to the caller.
 */
#include "dshow/devices/pages/ControlPropertyPages.h"

namespace dshow {

HRESULT CreateVideoProcAmpPage(REFIID riid, void** ppv)
{
    ComPtr<ControlPropertyPage<IAMVideoProcAmp>> page(new ControlPropertyPage<IAMVideoProcAmp>(
        u"Video Proc Amp",
        {{VideoProcAmp_Brightness, "Brightness"},
         {VideoProcAmp_Contrast, "Contrast"},
         {VideoProcAmp_Hue, "Hue"},
         {VideoProcAmp_Saturation, "Saturation"},
         {VideoProcAmp_Sharpness, "Sharpness"},
         {VideoProcAmp_Gamma, "Gamma"},
         {VideoProcAmp_ColorEnable, "Color Enable"},
         {VideoProcAmp_WhiteBalance, "White Balance"},
         {VideoProcAmp_BacklightCompensation, "Backlight Comp"},
         {VideoProcAmp_Gain, "Gain"}},
        VideoProcAmp_Flags_Auto, VideoProcAmp_Flags_Manual));
    return page->QueryInterface(riid, ppv);
}

HRESULT CreateCameraControlPage(REFIID riid, void** ppv)
{
    ComPtr<ControlPropertyPage<IAMCameraControl>> page(new ControlPropertyPage<IAMCameraControl>(
        u"Camera Control",
        {{CameraControl_Pan, "Pan"},
         {CameraControl_Tilt, "Tilt"},
         {CameraControl_Roll, "Roll"},
         {CameraControl_Zoom, "Zoom"},
         {CameraControl_Exposure, "Exposure"},
         {CameraControl_Iris, "Iris"},
         {CameraControl_Focus, "Focus"}},
        CameraControl_Flags_Auto, CameraControl_Flags_Manual));
    return page->QueryInterface(riid, ppv);
}

} // namespace dshow
