/*
 * Adds driver-style dialogs to the virtual camera. ShowDialog picks one of three private methods,
 * each of which fills a DialogRequest, waits for the answer and applies it. The format dialog
 * works on the capture pin's capabilities, the source dialog on the picture controls inherited
 * from VirtualCamera, and the display dialog only shows text. An answer other than OK gives
 * S_FALSE and changes nothing.
 */
#include "dshow/devices/virtual/VirtualLegacyCamera.h"

#include "dshow/core/Errors.h"
#include "dshow/devices/CaptureDeviceIds.h"
#include "winapi/Dialogs.h"

#include <array>

namespace dshow {

namespace {

// These names are both the labels in the request and the keys by which the answer's fields are
// found again, so both uses must share one constant.
constexpr const char* kFormatField = "Format";
constexpr const char* kFrameRateField = "Frames per second";

struct SourceControl {
    const char* name;
    LONG property;
};
// One table drives both the filling and the reading back of the source dialog, so a control added
// here appears in both.
constexpr std::array<SourceControl, 4> kSourceControls{{
    {"Brightness", VideoProcAmp_Brightness},
    {"Contrast", VideoProcAmp_Contrast},
    {"Saturation", VideoProcAmp_Saturation},
    {"Hue", VideoProcAmp_Hue},
}};

// Gives a label such as "640x480" followed by the subtype's name. The capability must have a video
// format block, as the header pointer is used unchecked.
std::string DescribeCapability(const VideoCapability& capability)
{
    const BITMAPINFOHEADER* bitmap = capability.type.VideoBitmapHeader();
    return std::to_string(bitmap->biWidth) + "x" + std::to_string(bitmap->biHeight) + " " +
           SubtypeName(capability.type->subtype);
}

// The result points into the given vector, so it is valid only as long as that vector is; null
// means the field is absent.
const winapi::DialogField* FindField(const std::vector<winapi::DialogField>& fields, const char* name)
{
    for (const winapi::DialogField& field : fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

} // namespace

VirtualLegacyCamera::VirtualLegacyCamera() : VirtualCamera(CLSID_VirtualLegacyCamera) {}

HRESULT VirtualLegacyCamera::QueryExtraInterface(REFIID riid, void** ppv)
{
    // Only the dialog interface is added here; other requests go on to the base camera.
    if (riid != IID_IAMVfwCaptureDialogs)
        return VirtualCamera::QueryExtraInterface(riid, ppv);
    *ppv = static_cast<IAMVfwCaptureDialogs*>(this);
    AddRef();
    return S_OK;
}

HRESULT VirtualLegacyCamera::HasDialog(int dialog)
{
    // The cases must match those of ShowDialog, so that a dialog reported here can also be shown.
    switch (dialog) {
    case VfwCaptureDialog_Format:
    case VfwCaptureDialog_Source:
    case VfwCaptureDialog_Display:
        return S_OK;
    default:
        return S_FALSE;
    }
}

HRESULT VirtualLegacyCamera::ShowDialog(int dialog, HWND owner)
{
    switch (dialog) {
    case VfwCaptureDialog_Format:
        return ShowFormatDialog(owner);
    case VfwCaptureDialog_Source:
        return ShowSourceDialog(owner);
    case VfwCaptureDialog_Display:
        return ShowDisplayDialog(owner);
    default:
        return E_INVALIDARG;
    }
}

HRESULT VirtualLegacyCamera::SendDriverMessage(int, int, LONG, LONG) { return E_NOTIMPL; }

HRESULT VirtualLegacyCamera::ShowFormatDialog(HWND owner)
{
    VideoCapturePin& pin = CapturePin();
    const std::vector<VideoCapability>& capabilities = pin.Capabilities();
    const MediaType current = pin.CurrentFormat();
    const REFERENCE_TIME interval = FrameIntervalOf(current.Get());

    // The field's value is an index into the capabilities, so the choices are added in the same
    // order.
    winapi::DialogField format{kFormatField, 0, 0, static_cast<int>(capabilities.size()) - 1, {}};
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        format.choices.push_back(DescribeCapability(capabilities[i]));
        if (FitsCapability(current.Get(), capabilities[i]) && format.value == 0)
            format.value = static_cast<int>(i);
    }
    // The pin must have at least one capability, since front() is read without a check.
    const VIDEO_STREAM_CONFIG_CAPS& caps = capabilities.front().caps;
    // Adding half the interval rounds to the nearest whole rate: 333,667 gives 30, where plain
    // division would give 29. The longest interval sets the lowest rate and the shortest the
    // highest. Without a usable interval the field starts at 30.
    winapi::DialogField rate{kFrameRateField, interval > 0 ? static_cast<int>((UNITS + interval / 2) / interval) : 30,
                             static_cast<int>(UNITS / caps.MaxFrameInterval),
                             static_cast<int>(UNITS / caps.MinFrameInterval), {}};

    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::DeviceDialog;
    request.owner = owner;
    request.caption = "Video Format";
    request.fields = {format, rate};
    const winapi::DialogAnswer answer = winapi::ShowDialog(request);
    if (answer.result != IDOK)
        return S_FALSE;

    const winapi::DialogField* chosenFormat = FindField(answer.fields, kFormatField);
    const winapi::DialogField* chosenRate = FindField(answer.fields, kFrameRateField);
    // The answer is checked against the limits sent out, because the format value becomes a vector
    // index and the rate a divisor.
    if (!chosenFormat || chosenFormat->value < 0 || chosenFormat->value >= static_cast<int>(capabilities.size()) ||
        !chosenRate || chosenRate->value < rate.minimum || chosenRate->value > rate.maximum)
        return E_INVALIDARG;
    const VideoCapability& capability = capabilities[static_cast<std::size_t>(chosenFormat->value)];
    MediaType asked = capability.type;
    // Turns the rate back into an interval in 100 ns units: 30 gives 333,333. The change is made
    // to a copy, so the pin's capability stays as it was.
    asked.FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame = UNITS / chosenRate->value;
    const MediaType chosen = ResolveRequestedType(asked.Get(), capability);
    // Pressing OK without changing anything succeeds here even while the pin is connected, when
    // choosing a format for the next connection would be refused.
    if (chosen == current)
        return S_OK;
    return pin.ChooseFormatForNextConnection(chosen.Get());
}

HRESULT VirtualLegacyCamera::ShowSourceDialog(HWND owner)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::DeviceDialog;
    request.owner = owner;
    request.caption = "Video Source";
    for (const SourceControl& control : kSourceControls) {
        // The values start at zero so that the field is well defined even if a query leaves them
        // unset; the results of the two calls are not looked at.
        LONG min = 0, max = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
        GetRange(control.property, &min, &max, &step, &defaultValue, &flags);
        Get(control.property, &value, &flags);
        request.fields.push_back({control.name, static_cast<int>(value), static_cast<int>(min), static_cast<int>(max), {}});
    }
    const winapi::DialogAnswer answer = winapi::ShowDialog(request);
    if (answer.result != IDOK)
        return S_FALSE;
    // Controls are set one by one in table order. A field missing from the answer leaves its
    // control alone, and a failure stops the loop with the earlier controls already changed.
    for (const SourceControl& control : kSourceControls)
        if (const winapi::DialogField* field = FindField(answer.fields, control.name))
            if (HRESULT hr = Set(control.property, field->value, VideoProcAmp_Flags_Manual); FAILED(hr))
                return hr;
    return S_OK;
}

HRESULT VirtualLegacyCamera::ShowDisplayDialog(HWND owner)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::DeviceDialog;
    request.owner = owner;
    request.caption = "Video Display";
    request.text = "Virtual Legacy Camera";
    // There is nothing to apply, so the result only tells whether the user confirmed.
    return winapi::ShowDialog(request).result == IDOK ? S_OK : S_FALSE;
}

} // namespace dshow
