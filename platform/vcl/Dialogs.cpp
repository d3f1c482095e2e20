/*
 * Builds the message boxes and the save dialog as requests to the window layer and turns the
 * answers into modal results or a file name. MessageDlg and TSaveDialog::Execute each fill a
 * DialogRequest and pass it to ShowDialog, while ShowMessage uses MessageBox. The foreground
 * window is the owner in each case.
 */
#include "vcl/Dialogs.h"

#include "vcl/ExtDlgs.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"

namespace {

// Falls back to a fixed title while no Application object exists.
std::string ApplicationTitle() { return Application ? std::string(Application->Title) : std::string("webcam"); }

} // namespace

void ShowMessage(const std::string& Msg) { MessageBox(GetForegroundWindow(), Msg, ApplicationTitle(), MB_OK); }

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::MessageBox;
    request.owner = GetForegroundWindow();
    request.text = Msg;
    switch (DlgType) {
    case mtWarning: request.caption = "Warning", request.style = MB_ICONWARNING; break;
    case mtError: request.caption = "Error", request.style = MB_ICONERROR; break;
    case mtInformation: request.caption = "Information", request.style = MB_ICONINFORMATION; break;
    case mtConfirmation: request.caption = "Confirm", request.style = MB_ICONQUESTION; break;
    case mtCustom: request.caption = ApplicationTitle(); break;
    }
    // This table, not the caller, sets the order of the buttons. mbYesNoCancel is 1 + 2 + 8 = 11
    // and gives Yes, No, Cancel.
    static const std::pair<TMsgDlgBtn, int> order[] = {{mbYes, IDYES}, {mbNo, IDNO}, {mbOK, IDOK}, {mbCancel, IDCANCEL},
                                                       {mbAbort, IDABORT}, {mbRetry, IDRETRY}, {mbIgnore, IDIGNORE}};
    for (const auto& [button, id] : order)
        if (Buttons & button)
            request.buttons.push_back(id);
    // An empty set still gets an OK button, so the box can be answered.
    if (request.buttons.empty())
        request.buttons.push_back(IDOK);
    // The style's button set too, where one matches, for services that read only it.
    if (Buttons == (mbYes | mbNo))
        request.style |= MB_YESNO;
    else if (Buttons == mbYesNoCancel)
        request.style |= MB_YESNOCANCEL;
    else if (Buttons == mbOKCancel)
        request.style |= MB_OKCANCEL;
    // The button id can be returned unchanged because the mr constants are defined as the same
    // ids.
    return winapi::ShowDialog(request).result;
}

TSaveDialog::TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}

// FileName is the suggestion on entry and is replaced only on OK, so a cancelled dialog leaves it
// as it was.
bool TSaveDialog::Execute()
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::SaveFile;
    request.owner = GetForegroundWindow();
    request.caption = Title.empty() ? "Save As" : Title;
    request.filter = Filter;
    request.fileName = FileName;
    winapi::DialogAnswer answer = winapi::ShowDialog(request);
    if (answer.result != IDOK)
        return false;
    FileName = answer.fileName;
    // With DefaultExt "bmp", "shot" becomes "shot.bmp", while "shot.png" keeps its own extension.
    // DefaultExt is given without the dot.
    if (!DefaultExt.empty() && ExtractFileExt(FileName).empty())
        FileName += "." + DefaultExt;
    return true;
}

bool TSaveDialog::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "FileName") FileName = value.AsString();
    else if (name == "Filter") Filter = value.AsString();
    else if (name == "DefaultExt") DefaultExt = value.AsString();
    else if (name == "Title") Title = value.AsString();
    else if (name == "InitialDir") InitialDir = value.AsString();
    else if (name == "FilterIndex") FilterIndex = value.AsInteger();
    else if (name == "Options") (void)value;
    else return TComponent::SetProperty(name, value);
    return true;
}

// The filter is only a starting value; setting the Filter property later replaces it.
TSavePictureDialog::TSavePictureDialog(TComponent* AOwner) : TSaveDialog(AOwner)
{
    // A picture is always written as a Windows bitmap.
    Filter = "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp";
}
