// Modal user interface goes through one dialog service: message boxes, the save-file
// dialog, property frames and device dialogs. The window library installs the service
// that shows real dialogs; tests install a scripted one that answers as told.
#pragma once

#include "winapi/Window.h"

#include <functional>
#include <string>
#include <vector>

// Message box styles and answers (published values).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace winapi {

enum class DialogKind {
    MessageBox,    // text, caption, style (buttons and icon)
    SaveFile,      // caption, filter, file name; answer: IDOK with a file name, or IDCANCEL
    PropertyFrame, // caption, pages and their fields, Apply; answer: IDOK with edited fields
    DeviceDialog,  // a device's or codec's own dialog: caption and fields
};

// One editable value in a dialog (a camera control, a codec setting, a format choice).
struct DialogField {
    std::string name;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    std::vector<std::string> choices; // when not empty, value indexes into it
    int page = 0;                     // PropertyFrame: index into the request's pages
    // A setting the device can also keep by itself: -1 when it cannot, else 1 while it
    // does (an "Auto" check box beside the value) and 0 while the value holds.
    int automatic = -1;
};

// True when the user changed what the field holds (its value or its automatic mode).
bool FieldEdited(const DialogField& before, const DialogField& after);

struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    UINT style = MB_OK;
    std::string filter;   // SaveFile: "Description|*.ext|..." pairs
    std::string fileName; // SaveFile: the proposed name
    std::vector<std::string> pages;
    std::vector<DialogField> fields;
    // MessageBox: when not empty, the buttons shown (IDOK, IDCANCEL, IDYES, IDNO, ...)
    // in place of the style's button set, for combinations the styles lack (Yes, Cancel).
    std::vector<int> buttons;
    // PropertyFrame: the Apply button. Applies the fields as they stand and gives back the
    // fields as the pages show them afterwards; the frame stays open.
    std::function<std::vector<DialogField>(const std::vector<DialogField>&)> apply;
};

struct DialogAnswer {
    int result = IDCANCEL;
    std::string fileName;
    std::vector<DialogField> fields; // the fields as the user left them
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual DialogAnswer Show(const DialogRequest& request) = 0;
};

// The installed service; nullptr until one is installed.
DialogService* CurrentDialogService();
// Installs a service for the life of the object, restoring the previous one after.
class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    DialogService* previous_;
};

// Shows a request through the installed service; with none installed the answer is
// IDCANCEL (and the request is written to standard error so it is not lost).
DialogAnswer ShowDialog(const DialogRequest& request);

} // namespace winapi

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
