// What the capture devices' property pages share: a title, the fields last shown, and
// whether the user changed any of them since.
#pragma once

#include "com/ComObject.h"
#include "com/PropertyFrame.h"

#include <string>
#include <vector>

namespace dshow {

class FieldPropertyPage : public ComObject<IPropertyPage, IDialogFieldPage> {
public:
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
    std::vector<winapi::DialogField> Fields() override;
    void SetFields(const std::vector<winapi::DialogField>& fields) override;
    HRESULT Apply() override;

protected:
    explicit FieldPropertyPage(std::u16string title) : title_(std::move(title)) {}

    // The settings of the objects as they are now.
    virtual std::vector<winapi::DialogField> ReadFields() = 0;
    // Writes field i, whose value or automatic mode the user changed from `before`.
    virtual HRESULT WriteField(std::size_t index, const winapi::DialogField& field,
                               const winapi::DialogField& before) = 0;
    // Called once after the changed fields were written.
    virtual HRESULT FinishApply() { return S_OK; }

private:
    const std::u16string title_;
    std::vector<winapi::DialogField> shown_;
    std::vector<winapi::DialogField> edited_;
    bool dirty_ = false;
};

} // namespace dshow
