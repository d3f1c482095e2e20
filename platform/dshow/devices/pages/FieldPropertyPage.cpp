/*
 * Keeps two lists of fields, the ones last read and the ones last handed back by the dialog, and
 * works out from their difference whether the page is dirty and which fields to write.
 */
#include "dshow/devices/pages/FieldPropertyPage.h"

#include "com/Runtime.h"

#include <cstring>

namespace dshow {

HRESULT FieldPropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = PROPPAGEINFO{};
    info->cb = sizeof *info;
    // The terminator is included: the 13 characters of "Stream Format" take 14 * 2 = 28 bytes. The
    // caller frees the copy with CoTaskMemFree.
    const std::size_t bytes = (title_.size() + 1) * sizeof(char16_t);
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!info->pszTitle)
        return E_OUTOFMEMORY;
    std::memcpy(info->pszTitle, title_.c_str(), bytes);
    return S_OK;
}

std::vector<winapi::DialogField> FieldPropertyPage::Fields()
{
    shown_ = ReadFields();
    edited_ = shown_;
    dirty_ = false;
    return shown_;
}

void FieldPropertyPage::SetFields(const std::vector<winapi::DialogField>& fields)
{
    // Keeps edited_ and shown_ equally long, which Apply relies on when it indexes both.
    if (fields.size() != shown_.size())
        return;
    edited_ = fields;
    dirty_ = false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        dirty_ = dirty_ || winapi::FieldEdited(shown_[i], fields[i]);
}

HRESULT FieldPropertyPage::Apply()
{
    HRESULT result = S_OK;
    // A failed field does not stop the others; the last failure is what the caller gets.
    for (std::size_t i = 0; i < edited_.size(); ++i)
        if (winapi::FieldEdited(shown_[i], edited_[i]))
            if (HRESULT hr = WriteField(i, edited_[i], shown_[i]); FAILED(hr))
                result = hr;
    if (HRESULT hr = FinishApply(); FAILED(hr))
        result = hr;
    shown_ = edited_;
    dirty_ = false;
    return result;
}

} // namespace dshow
