/*
 * Sends each request to whichever service the process-wide atomic pointer holds at that moment. A
 * scoped installer swaps the pointer and puts the old value back, so nested installers must end in
 * reverse order, and a service must outlive its scope. MessageBox packs its arguments into a
 * request and returns the answer's result.
 */
#include "winapi/Dialogs.h"

#include <atomic>
#include <cstdio>

namespace winapi {
namespace {
std::atomic<DialogService*> installed{nullptr};
}

bool FieldEdited(const DialogField& before, const DialogField& after)
{
    return before.value != after.value || before.automatic != after.automatic;
}

DialogService* CurrentDialogService() { return installed.load(); }

ScopedDialogService::ScopedDialogService(DialogService& service) : previous_(installed.exchange(&service)) {}

ScopedDialogService::~ScopedDialogService() { installed.store(previous_); }

DialogAnswer ShowDialog(const DialogRequest& request)
{
    if (DialogService* service = CurrentDialogService())
        return service->Show(request);
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    // A default answer carries IDCANCEL, so a Yes/No question comes back as 2, neither IDYES nor
    // IDNO.
    return {};
}

} // namespace winapi

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::MessageBox;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.style = style;
    return winapi::ShowDialog(request).result;
}
