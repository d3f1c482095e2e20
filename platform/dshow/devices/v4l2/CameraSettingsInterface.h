// IAMVideoProcAmp or IAMCameraControl of a V4L2 capture filter, on the camera's settings.
// The two interfaces have the same methods, so each is an object of its own that shares
// the filter's reference count. Values are the driver's own; a setting the driver lacks
// answers E_PROP_ID_UNSUPPORTED. What is set is put back after a reopen by the camera.
#pragma once

#include "dshow/core/Errors.h"
#include "dshow/core/Interfaces.h"
#include "dshow/devices/v4l2/V4l2Camera.h"

#include <algorithm>
#include <span>

namespace dshow {

struct CameraSettingMapping {
    LONG property;
    CameraSetting setting;
};

// The Auto and Manual flags have the same values in both interfaces.
inline constexpr LONG kSettingFlagAuto = 0x1;
inline constexpr LONG kSettingFlagManual = 0x2;

template <class Interface>
class CameraSettingsInterface final : public Interface {
public:
    CameraSettingsInterface(IUnknown& owner, V4l2Camera& camera, std::span<const CameraSettingMapping> table)
        : owner_(owner), camera_(camera), table_(table)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_.QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }

    HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) override
    {
        if (!min || !max || !step || !defaultValue || !flags)
            return E_POINTER;
        const CameraSettingMapping* mapping = Find(property);
        if (!mapping)
            return E_PROP_ID_UNSUPPORTED;
        for (const CameraSettingRange& range : camera_.Settings())
            if (range.setting == mapping->setting) {
                *min = range.min;
                *max = range.max;
                *step = range.step;
                *defaultValue = range.defaultValue;
                *flags = kSettingFlagManual | (range.hasAuto ? kSettingFlagAuto : 0);
                return S_OK;
            }
        return E_PROP_ID_UNSUPPORTED;
    }

    HRESULT Set(LONG property, LONG value, LONG flags) override
    {
        const CameraSettingMapping* mapping = Find(property);
        if (!mapping)
            return E_PROP_ID_UNSUPPORTED;
        const int result = camera_.SetSetting(mapping->setting, {value, (flags & kSettingFlagAuto) != 0});
        return result == 0 ? S_OK : (result == -EINVAL || result == -ERANGE ? E_INVALIDARG : E_FAIL);
    }

    HRESULT Get(LONG property, LONG* value, LONG* flags) override
    {
        if (!value || !flags)
            return E_POINTER;
        const CameraSettingMapping* mapping = Find(property);
        if (!mapping)
            return E_PROP_ID_UNSUPPORTED;
        const std::optional<CameraSettingValue> current = camera_.GetSetting(mapping->setting);
        if (!current)
            return E_PROP_ID_UNSUPPORTED;
        *value = current->value;
        *flags = current->automatic ? kSettingFlagAuto : kSettingFlagManual;
        return S_OK;
    }

private:
    const CameraSettingMapping* Find(LONG property) const
    {
        auto it = std::find_if(table_.begin(), table_.end(),
                               [&](const CameraSettingMapping& m) { return m.property == property; });
        return it == table_.end() ? nullptr : &*it;
    }

    IUnknown& owner_;
    V4l2Camera& camera_;
    std::span<const CameraSettingMapping> table_;
};

} // namespace dshow
