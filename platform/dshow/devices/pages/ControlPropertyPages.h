// The "Video Proc Amp" and "Camera Control" pages: one field per property the device
// reports a range for, with an automatic mode where the device has one; a changed field is
// written back in the mode the user left it in.
#pragma once

#include "dshow/core/Control.h"
#include "dshow/devices/pages/FieldPropertyPage.h"

namespace dshow {

// Control is the COM interface the page talks to; it needs a static iid() and the GetRange, Get
// and Set methods. ReadFields decides which properties are shown, and the base class later calls
// WriteField with positions in that list.
template <class Control>
class ControlPropertyPage final : public FieldPropertyPage {
public:
    struct Property {
        LONG id;
        const char* name;
    };
    ControlPropertyPage(std::u16string title, std::vector<Property> properties, LONG autoFlag, LONG manualFlag)
        : FieldPropertyPage(std::move(title)), properties_(std::move(properties)), autoFlag_(autoFlag),
          manualFlag_(manualFlag)
    {
    }

    HRESULT SetObjects(ULONG count, IUnknown** objects) override
    {
        // Cleared first, because the loop runs only while no control is held; the first object
        // that offers the interface wins.
        control_ = nullptr;
        for (ULONG i = 0; i < count && objects && !control_; ++i)
            if (objects[i])
                objects[i]->QueryInterface(Control::iid(), control_.PutVoid());
        // Success even when no object has the interface: ReadFields then returns an empty list.
        return S_OK;
    }

protected:
    std::vector<winapi::DialogField> ReadFields() override
    {
        std::vector<winapi::DialogField> fields;
        shownIds_.clear();
        for (const Property& property : properties_) {
            LONG min = 0, max = 0, step = 0, defaultValue = 0, capabilities = 0, value = 0, flags = 0;
            if (!control_ ||
                FAILED(control_->GetRange(property.id, &min, &max, &step, &defaultValue, &capabilities)) ||
                FAILED(control_->Get(property.id, &value, &flags)))
                continue;
            winapi::DialogField field;
            field.name = property.name;
            field.value = value;
            field.minimum = min;
            field.maximum = max;
            if (capabilities & autoFlag_)
                field.automatic = (flags & autoFlag_) ? 1 : 0;
            fields.push_back(field);
            shownIds_.push_back(property.id);
        }
        return fields;
    }

    HRESULT WriteField(std::size_t index, const winapi::DialogField& field, const winapi::DialogField&) override
    {
        if (!control_)
            return E_UNEXPECTED;
        // Only the value 1 means automatic; anything else is set as manual.
        return control_->Set(shownIds_[index], field.value, field.automatic == 1 ? autoFlag_ : manualFlag_);
    }

private:
    const std::vector<Property> properties_;
    const LONG autoFlag_;
    const LONG manualFlag_;
    ComPtr<Control> control_;
    // Property id of the field at the same index. It differs from the table position once a
    // property is skipped: on a device without Hue, field 2 is Saturation, although Hue stands at
    // table index 2.
    std::vector<LONG> shownIds_;
};

HRESULT CreateVideoProcAmpPage(REFIID riid, void** ppv);
HRESULT CreateCameraControlPage(REFIID riid, void** ppv);

} // namespace dshow
