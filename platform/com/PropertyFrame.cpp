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
    std::vector<OpenPage> open;
    for (ULONG i = 0; i < pageCount; ++i) {
        OpenPage entry;
        if (CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, entry.page.PutVoid()) != S_OK ||
            FAILED(entry.page->QueryInterface(IID_IDialogFieldPage, entry.fields.PutVoid())) ||
            FAILED(entry.page->SetObjects(objectCount, objects)))
            continue;
        const int pageIndex = static_cast<int>(request.pages.size());
        request.pages.push_back(PageTitle(*entry.page));
        entry.firstField = request.fields.size();
        for (winapi::DialogField field : entry.fields->Fields()) {
            field.page = pageIndex;
            request.fields.push_back(std::move(field));
        }
        entry.fieldCount = request.fields.size() - entry.firstField;
        open.push_back(std::move(entry));
    }
    const winapi::DialogAnswer answer = winapi::ShowDialog(request);
    if (answer.result == IDOK && answer.fields.size() == request.fields.size()) {
        for (OpenPage& entry : open) {
            const auto first = answer.fields.begin() + static_cast<std::ptrdiff_t>(entry.firstField);
            entry.fields->SetFields({first, first + static_cast<std::ptrdiff_t>(entry.fieldCount)});
            if (entry.page->IsPageDirty() == S_OK)
                entry.page->Apply();
        }
    }
    for (OpenPage& entry : open)
        entry.page->SetObjects(0, nullptr);
    return S_OK;
}
