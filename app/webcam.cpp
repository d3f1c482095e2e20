// The viewer's entry point: the main window, then the settings window (hidden), then
// the message loop until the main window closes.
#include "app/set_Link.h"
#include "app/webcam_1.h"
#include "com/Runtime.h"
#include "vcl/QtDialogs.h"

int main()
{
    CoInitialize(nullptr);
    vcl::QtDialogs dialogs;
    winapi::ScopedDialogService shownOnScreen(dialogs);
    TApplication application;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    }
    return 0;
}
