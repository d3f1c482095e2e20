// The "Stream Format" page of a capture pin's format control (IAMStreamConfig): the offered
// formats as one choice and, for video, the frame rate within the chosen capability's range.
// Applying sets the chosen format through SetFormat; the pin takes it on its next connection
// (or reconnects when its peer accepts it).
#pragma once

#include "dshow/core/Interfaces.h"
#include "dshow/devices/pages/FieldPropertyPage.h"

namespace dshow {

class StreamConfigPropertyPage final : public FieldPropertyPage {
public:
    StreamConfigPropertyPage() : FieldPropertyPage(u"Stream Format") {}

    HRESULT SetObjects(ULONG count, IUnknown** objects) override;

protected:
    std::vector<winapi::DialogField> ReadFields() override;
    HRESULT WriteField(std::size_t index, const winapi::DialogField& field, const winapi::DialogField& before) override;
    HRESULT FinishApply() override;

private:
    ComPtr<IAMStreamConfig> config_;
    bool video_ = false;
    int format_ = -1;   // the capability to apply, -1 for none
    int frameRate_ = 0; // frames per second to apply, 0 for the capability's own
    bool changed_ = false;
};

HRESULT CreateStreamConfigPage(REFIID riid, void** ppv);

} // namespace dshow
