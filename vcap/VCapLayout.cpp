// The control's settings as a form layout stores them.
#include "vcap/VCap.h"
#include "vcl/FormValue.h"

#include <array>

namespace {

// The index of the matching name becomes the enumerator's value, so each table has to list its
// names in the order the enumeration declares them, starting at 0 and without gaps. "pf24bit", for
// instance, is entry 6 of kPixelFormats and yields TPixelFormat 6.
template <class Enum, std::size_t N>
Enum EnumValue(const vcl::FormValue& value, const std::array<const char*, N>& names, const char* what)
{
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(value.AsIdentifier(), names[i]))
            return static_cast<Enum>(i);
    // Reached when no name matched. There is no value to return after this call, so the function
    // relies on ThrowBadValue not returning.
    vcl::ThrowBadValue(value, what);
}

// The spellings are what a stored layout is matched against, "dvrQuater" included: changing one
// here makes layouts that hold it fail to load. "dvrHalf" at index 2 gives enumerator 2.
constexpr std::array<const char*, 5> kDVResolutions{"dvrDontWorry", "dvrFull", "dvrHalf", "dvrQuater", "dvrDC"};
constexpr std::array<const char*, 9> kPixelFormats{"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                                   "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};

} // namespace

// Property names are compared exactly, case included, and the first match takes the value. A name
// unknown here goes to the base class, whose answer is passed on.
bool TVideoCapture::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    // Each branch picks the conversion that suits its property's type. A property added to the
    // control needs a branch of its own, or its stored value ends up with the base class.
    if (name == "DVResolution") DVResolution = EnumValue<TDVResolution>(value, kDVResolutions, "DV resolution");
    else if (name == "BitmapPixelFormat") BitmapPixelFormat = EnumValue<TPixelFormat>(value, kPixelFormats, "pixel format");
    else if (name == "WantBitmaps") WantBitmaps = value.AsBoolean();
    else if (name == "WantAudio") WantAudio = value.AsBoolean();
    else if (name == "WantDVAudio") WantDVAudio = value.AsBoolean();
    else if (name == "WantAudioPreview") WantAudioPreview = value.AsBoolean();
    else if (name == "WantPreview") WantPreview = value.AsBoolean();
    else if (name == "WantCapture") WantCapture = value.AsBoolean();
    else if (name == "UseFrameRate") UseFrameRate = value.AsBoolean();
    else if (name == "FrameRate") FrameRate = value.AsFloat();
    else if (name == "CaptureFileName") CaptureFileName = value.AsString();
    else if (name == "UseTempFile") UseTempFile = value.AsBoolean();
    else if (name == "TempCaptureFileName") TempCaptureFileName = value.AsString();
    else if (name == "UseTimeLimit") UseTimeLimit = value.AsBoolean();
    else if (name == "TimeLimit") TimeLimit = value.AsInteger();
    else if (name == "DoPreallocFile") DoPreallocFile = value.AsBoolean();
    else if (name == "PreallocFileSize") PreallocFileSize = static_cast<std::uint32_t>(value.AsInteger());
    else if (name == "OnBitmapGrabbed") OnBitmapGrabbed = value.AsEvent<TBitmapCapturedEvent>();
    else if (name == "OnStartPreview") OnStartPreview = value.AsEvent<TNotifyEvent>();
    else if (name == "OnStopPreview") OnStopPreview = value.AsEvent<TNotifyEvent>();
    else if (name == "OnStartCapture") OnStartCapture = value.AsEvent<TNotifyEvent>();
    else if (name == "OnStopCapture") OnStopCapture = value.AsEvent<TNotifyEvent>();
    else if (name == "OnCaptureProgress") OnCaptureProgress = value.AsEvent<TNotifyEvent>();
    else if (name == "OnChangeDevice") OnChangeDevice = value.AsEvent<TNotifyEvent>();
    else if (name == "OnChangeCompressor") OnChangeCompressor = value.AsEvent<TNotifyEvent>();
    else if (name == "OnChangeVCapMode") OnChangeVCapMode = value.AsEvent<TNotifyEvent>();
    else if (name == "OnChangeACapMode") OnChangeACapMode = value.AsEvent<TNotifyEvent>();
    else if (name == "OnFrameRendered") OnFrameRendered = value.AsEvent<TNotifyEvent>();
    else if (name == "OnDeviceLost") OnDeviceLost = value.AsEvent<TNotifyEvent>();
    else if (name == "OnAborted") OnAborted = value.AsEvent<TNotifyEvent>();
    else return TCustomControl::SetProperty(name, value);
    // Only a branch that assigned something gets here, since the last else has already returned.
    return true;
}
