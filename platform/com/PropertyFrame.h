// Property pages and the property frame that shows them. Pages here have no windows of
// their own: each describes its settings as dialog fields (IDialogFieldPage), the frame
// shows all pages at once through the dialog service, one tab per page, with OK, Cancel
// and Apply. Apply and OK hand the edited fields back and apply the pages that changed;
// Cancel closes without applying what was not applied yet.
#pragma once

#include "com/Unknown.h"
#include "winapi/Dialogs.h"
#include "winapi/Gdi.h"

#include <vector>

using LCID = DWORD;

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle; // task-allocated; the caller frees it
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

inline constexpr IID IID_IPropertyPage = MakeGuid("B196B28D-BAB4-101A-B69C-00AA00341D07");

struct IPropertyPage : IUnknown {
    COM_INTERFACE(IPropertyPage)
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    // The objects whose settings the page shows; count 0 lets them go.
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    // S_OK when fields were changed since the last Apply, else S_FALSE.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
};

inline constexpr IID IID_IDialogFieldPage = MakeGuid("5B2E8C14-7D03-4A9F-B6E1-38C90F2A7D45");

struct IDialogFieldPage : IUnknown {
    COM_INTERFACE(IDialogFieldPage)
    // The page's settings as they are now.
    virtual std::vector<winapi::DialogField> Fields() = 0;
    // The fields as the user left them, in the order Fields gave them.
    virtual void SetFields(const std::vector<winapi::DialogField>& fields) = 0;
};

// Shows the pages for the objects modally; what the user changed is applied on Apply (the
// frame stays open) and on OK. Pages that cannot be made are left out; S_OK once the
// frame closed.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD reserved, LPVOID reserved2);
