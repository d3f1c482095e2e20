/*
 * Creates the property pages by class id, gives each the caller's objects and joins their fields
 * into one list for the dialog service. Every page remembers where its slice of that list begins
 * and how long it is, so an edited list can be cut up again. Read sets these slices and Apply
 * relies on them, so Read has to run before the dialog can hand anything back. After the dialog
 * closes, the pages let go of the objects before they are released themselves.
 */
#include "com/PropertyFrame.h"

#include "com/ClassTable.h"
#include "com/ComPtr.h"
#include "com/OleAuto.h"
#include "com/Runtime.h"

namespace {

struct OpenPage {
    ComPtr<IPropertyPage> page;
    ComPtr<IDialogFieldPage> fields;
    std::size_t firstField = 0;
    std::size_t fieldCount = 0;
};

std::string PageTitle(IPropertyPage& page)
{
    // Zeroed first, so strings the page leaves unset, or a failed call, pass null to the frees
    // below, which free ignores.
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    std::string title;
    if (SUCCEEDED(page.GetPageInfo(&info)) && info.pszTitle)
        title = Utf16ToUtf8(info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    return title;
}

// The open pages of one frame, their fields laid end to end in page order.
class FramePages {
public:
    void Add(OpenPage page) { pages_.push_back(std::move(page)); }

    // Every page's fields as the page shows them now, each marked with its page's index.
    std::vector<winapi::DialogField> Read()
    {
        std::vector<winapi::DialogField> all;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            // With pages of 3 and 2 fields, the first gets firstField 0 and fieldCount 3, the
            // second 3 and 2.
            pages_[i].firstField = all.size();
            for (winapi::DialogField field : pages_[i].fields->Fields()) {
                field.page = static_cast<int>(i);
                all.push_back(std::move(field));
            }
            pages_[i].fieldCount = all.size() - pages_[i].firstField;
        }
        return all;
    }

    // Hands each page its part of the edited fields and applies the pages that changed.
    void Apply(const std::vector<winapi::DialogField>& edited)
    {
        // The end of the last slice is the length of the whole list, 3 + 2 = 5 for those two
        // pages. A list of another length is ignored whole, since the slices would no longer match
        // it and could reach past its end.
        const std::size_t shown = pages_.empty() ? 0 : pages_.back().firstField + pages_.back().fieldCount;
        if (edited.size() != shown)
            return;
        for (OpenPage& entry : pages_) {
            const auto first = edited.begin() + static_cast<std::ptrdiff_t>(entry.firstField);
            entry.fields->SetFields({first, first + static_cast<std::ptrdiff_t>(entry.fieldCount)});
            // Asked only after SetFields, so the page can judge the new values; any answer but
            // S_OK skips Apply.
            if (entry.page->IsPageDirty() == S_OK)
                entry.page->Apply();
        }
    }

    void Release()
    {
        for (OpenPage& entry : pages_)
            entry.page->SetObjects(0, nullptr);
        pages_.clear();
    }

private:
    std::vector<OpenPage> pages_;
};

} // namespace

HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID, DWORD, LPVOID)
{
    if ((pageCount && !pages) || (objectCount && !objects))
        return E_POINTER;
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::PropertyFrame;
    request.owner = owner;
    if (caption)
        request.caption = Utf16ToUtf8(caption);
    FramePages open;
    for (ULONG i = 0; i < pageCount; ++i) {
        OpenPage entry;
        if (CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, entry.page.PutVoid()) != S_OK ||
            FAILED(entry.page->QueryInterface(IID_IDialogFieldPage, entry.fields.PutVoid())) ||
            FAILED(entry.page->SetObjects(objectCount, objects)))
            continue;
        // Title and page are added together and only on success, so tab i and field.page i mean
        // the same page even when an earlier one was left out.
        request.pages.push_back(PageTitle(*entry.page));
        open.Add(std::move(entry));
    }
    request.fields = open.Read();
    // Apply keeps the frame open on the settings as the objects took them.
    request.apply = [&open](const std::vector<winapi::DialogField>& edited) {
        open.Apply(edited);
        return open.Read();
    };
    const winapi::DialogAnswer answer = winapi::ShowDialog(request);
    // On OK the answer is cut by the slices of the latest Read, which is the one after the last
    // Apply if there was one.
    if (answer.result == IDOK)
        open.Apply(answer.fields);
    open.Release();
    return S_OK;
}
