// A window with a TVideoCapture previewing a camera (the first one, or the one named);
// the first frame grabbed from it is saved as a BMP file, and the program ends.
//   grab_bitmap FILE.bmp [CAMERA NAME]
#include "com/Runtime.h"
#include "vcap/VCap.h"
#include "vcl/Forms.h"
#include "vcl/QtDialogs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: grab_bitmap FILE.bmp [CAMERA NAME]\n");
        return 2;
    }
    const std::string fileName = argv[1];

    CoInitialize(nullptr);
    vcl::QtDialogs dialogs; // the control's error boxes, on screen
    winapi::ScopedDialogService shownOnScreen(dialogs);
    TApplication application;
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->Caption = "grab_bitmap";
    form->SetBounds(100, 100, 400, 320);
    form->Show();

    auto* cap = new TVideoCapture(form);
    cap->Parent = form;
    cap->Align = alClient;
    cap->WantAudio = false;
    cap->WantCapture = false;
    bool saved = false;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        bitmap->SaveToFile(fileName);
        saved = true;
        Application->Terminate();
    };

    if (!cap->Init()) {
        std::fprintf(stderr, "grab_bitmap: no camera\n");
        return 1;
    }
    // Choosing a camera builds the graph and starts its preview.
    if (argc > 2)
        cap->ChooseDevices(argv[2], "", true);
    else
        cap->ChooseDevices(0, -1, true);
    if (!cap->CaptureFrame()) {
        std::fprintf(stderr, "grab_bitmap: the camera does not preview\n");
        return 1;
    }
    Application->Run();
    return saved ? 0 : 1;
}
