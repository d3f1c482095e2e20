/*
 * Presents the test pattern as a live camera with two pins, adjustable picture settings and a
 * simulated plug. Set stores a setting under adjustmentsLock_ and then raises generation_, which
 * the streaming side compares before it copies the settings. Unplug and Replug switch both pins
 * under plugLock_ and then report the change as an event.
 */
#include "dshow/devices/virtual/VirtualCamera.h"

#include "dshow/core/Errors.h"
#include "dshow/devices/CaptureDeviceIds.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/VideoCapturePin.h"

#include <array>

namespace dshow {

namespace {

// Ties a property id to its range and, by member pointers, to the field that stores it, so
// GetRange, Set and Get need no case per property.
struct AmplifierRange {
    LONG property;
    LONG min;
    LONG max;
    LONG defaultValue;
    int PictureAdjustments::*field;
    bool PictureAdjustments::*automatic; // nullptr: the setting has no automatic mode
};

// The defaults here repeat the initial values in PictureAdjustments; change both together, or
// GetRange reports a default the camera doesn't start with.
constexpr std::array<AmplifierRange, 6> kAmplifier{{
    {VideoProcAmp_Brightness, -100, 100, 0, &PictureAdjustments::brightness, nullptr},
    {VideoProcAmp_Contrast, 0, 200, 100, &PictureAdjustments::contrast, nullptr},
    {VideoProcAmp_Saturation, 0, 200, 100, &PictureAdjustments::saturation, nullptr},
    {VideoProcAmp_Hue, -180, 180, 0, &PictureAdjustments::hue, nullptr},
    {VideoProcAmp_Gamma, 1, 500, 100, &PictureAdjustments::gamma, nullptr},
    {VideoProcAmp_Gain, 0, 100, 0, &PictureAdjustments::gain, &PictureAdjustments::automaticGain},
}};

const AmplifierRange* FindAmplifier(LONG property)
{
    for (const AmplifierRange& range : kAmplifier)
        if (range.property == property)
            return &range;
    return nullptr;
}

} // namespace

VirtualCamera::VirtualCamera() : VirtualCamera(CLSID_VirtualTestCamera) {}

VirtualCamera::VirtualCamera(const CLSID& clsid) : LiveSource(clsid)
{
    capture_ = AddPin<VirtualCameraPin>(*this, u"Capture", PIN_CATEGORY_CAPTURE);
    preview_ = AddPin<VirtualCameraPin>(*this, u"Preview", PIN_CATEGORY_PREVIEW);
}

// The base class destructor runs only after this class's members, adjustmentsLock_ among them, are
// destroyed, which is too late to end streaming.
VirtualCamera::~VirtualCamera() { Stop(); }

HRESULT VirtualCamera::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMVideoProcAmp)
        *ppv = static_cast<IAMVideoProcAmp*>(this);
    else if (riid == IID_ISpecifyPropertyPages)
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else if (riid == IID_IVirtualDevicePlug)
        *ppv = static_cast<IVirtualDevicePlug*>(this);
    else
        return LiveSource::QueryExtraInterface(riid, ppv);
    // COM hands out each interface with its own reference. The fallback to LiveSource returns
    // earlier, so this call counts only the three interfaces above.
    AddRef();
    return S_OK;
}

HRESULT VirtualCamera::GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags)
{
    if (!min || !max || !step || !defaultValue || !flags)
        return E_POINTER;
    const AmplifierRange* range = FindAmplifier(property);
    if (!range)
        return E_PROP_ID_UNSUPPORTED;
    *min = range->min;
    *max = range->max;
    *step = 1;
    *defaultValue = range->defaultValue;
    *flags = VideoProcAmp_Flags_Manual | (range->automatic ? VideoProcAmp_Flags_Auto : 0);
    return S_OK;
}

HRESULT VirtualCamera::Set(LONG property, LONG value, LONG flags)
{
    const AmplifierRange* range = FindAmplifier(property);
    if (!range)
        return E_PROP_ID_UNSUPPORTED;
    const bool automatic = (flags & VideoProcAmp_Flags_Auto) != 0;
    // In automatic mode the value isn't stored, so its range isn't tested: gain with the automatic
    // flag and 500 succeeds, while a manual brightness of -101 is refused.
    if ((automatic && !range->automatic) || (!automatic && (value < range->min || value > range->max)))
        return E_INVALIDARG;
    {
        std::lock_guard guard(adjustmentsLock_);
        if (range->automatic)
            adjustments_.*(range->automatic) = automatic;
        // In the automatic mode the camera keeps its own level; the value waits for manual.
        if (!automatic)
            adjustments_.*(range->field) = value;
    }
    // Raised only after the new setting is stored. The other way round, a streaming thread could
    // note the new number with the old settings and miss the change.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return S_OK;
}

HRESULT VirtualCamera::Get(LONG property, LONG* value, LONG* flags)
{
    if (!value || !flags)
        return E_POINTER;
    const AmplifierRange* range = FindAmplifier(property);
    if (!range)
        return E_PROP_ID_UNSUPPORTED;
    // One lock covers value and mode, so the pair is consistent. In automatic mode the value
    // returned is the last manual one.
    std::lock_guard guard(adjustmentsLock_);
    *value = adjustments_.*(range->field);
    *flags = range->automatic && adjustments_.*(range->automatic) ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
    return S_OK;
}

PictureAdjustments VirtualCamera::Adjustments() const
{
    std::lock_guard guard(adjustmentsLock_);
    return adjustments_;
}

HRESULT VirtualCamera::GetPages(CAUUID* pages) { return CopyPropertyPages({CLSID_VideoProcAmpPropertyPage}, pages); }

HRESULT VirtualCamera::Unplug()
{
    {
        // Held across the flag and both pins, so that a concurrent Replug can't leave one pin
        // plugged and the other not.
        std::lock_guard guard(plugLock_);
        if (unplugged_)
            return S_FALSE;
        unplugged_ = true;
        capture_->SetUnplugged(true);
        preview_->SetUnplugged(true);
    }
    // Sent after plugLock_ is released, because the mutex isn't recursive and a handler that
    // called Replug from here would block on it. The last argument is 0 for a removed device and 1
    // for one that is back.
    NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(Identity()), 0);
    return S_OK;
}

HRESULT VirtualCamera::Replug()
{
    {
        std::lock_guard guard(plugLock_);
        // Without a preceding Unplug there is nothing to restore, so neither the pins nor the
        // event listeners hear of it.
        if (!unplugged_)
            return S_FALSE;
        unplugged_ = false;
        capture_->SetUnplugged(false);
        preview_->SetUnplugged(false);
    }
    NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(Identity()), 1);
    return S_OK;
}

} // namespace dshow
