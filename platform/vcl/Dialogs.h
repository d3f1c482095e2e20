// The window library's message boxes and the save dialog, shown through the dialog
// service of the window layer.
#pragma once

#include "vcl/Component.h"
#include "winapi/Dialogs.h"

#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
};
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = IDOK;
inline constexpr TModalResult mrCancel = IDCANCEL;
inline constexpr TModalResult mrAbort = IDABORT;
inline constexpr TModalResult mrRetry = IDRETRY;
inline constexpr TModalResult mrIgnore = IDIGNORE;
inline constexpr TModalResult mrYes = IDYES;
inline constexpr TModalResult mrNo = IDNO;

// A box with the message, the application's title and an OK button.
void ShowMessage(const std::string& Msg);
// A box with the message, the caption and icon of its type, and the given buttons;
// returns the modal result of the button pressed.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* AOwner);

    std::string FileName;
    std::string Filter; // "Description|*.ext|Description|*.ext"
    std::string DefaultExt;
    std::string Title;
    std::string InitialDir;
    int FilterIndex = 1;

    // Shows the dialog; true with FileName set when the user confirmed.
    virtual bool Execute();
    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
};
