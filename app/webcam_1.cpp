/*
 * Runs the viewer's main window, which previews the first camera and shows grabbed frames after an
 * effect. Button1 starts the timer, each tick asks the capture control for a frame, and the bitmap
 * arrives in capBitmapGrabbed, where the radio group's current index picks the effect. The
 * configuration built in FormCreate is shared with the settings window, which later rewrites it
 * and restores the graph again.
 */
#include "app/webcam_1.h"

#include "app/FrameEffects.h"
#include "app/set_Link.h"
#include "vcap/DeviceCatalogue.h"

#include <memory>

TForm1* Form1 = nullptr;
TGraphConfig* GraphConfig = nullptr;
std::int32_t FrameCount = 0;

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    PublishField("MainMenu1", MainMenu1);
    PublishField("File1", File1);
    PublishField("SetLink1", SetLink1);
    PublishField("Exit1", Exit1);
    PublishField("Setimage1", Setimage1);
    PublishField("image2", image2);
    PublishField("image21", image21);
    PublishField("Timer1", Timer1);
    PublishField("Panel1", Panel1);
    PublishField("cap", cap);
    PublishField("Image1", Image1);
    PublishField("Panel2", Panel2);
    PublishField("RadioGroup1", RadioGroup1);
    PublishField("Edit1", Edit1);
    PublishField("Button1", Button1);
    PublishField("SavePictureDialog1", SavePictureDialog1);
    PublishField("Button2", Button2);
    PublishMethod("FormCreate", &TForm1::FormCreate);
    PublishMethod("FormClose", &TForm1::FormClose);
    PublishMethod("Button1Click", &TForm1::Button1Click);
    PublishMethod("Button2Click", &TForm1::Button2Click);
    PublishMethod("Timer1Timer", &TForm1::Timer1Timer);
    PublishMethod("SetLink1Click", &TForm1::SetLink1Click);
    PublishMethod("image2Click", &TForm1::image2Click);
    PublishMethod("image21Click", &TForm1::image21Click);
    PublishMethod("Exit1Click", &TForm1::Exit1Click);
    PublishMethod("capFrameRendered", &TForm1::capFrameRendered);
    PublishMethod("capBitmapGrabbed", &TForm1::capBitmapGrabbed);
    // The layout names the capture control's class.
    Register();
    LoadLayout(":/forms/webcam_1.dfm");
}

void TForm1::FormCreate(TObject*)
{
    // Allocated before the camera check, so that the settings window finds it in its own
    // FormCreate even when this method returns early.
    GraphConfig = new TGraphConfig();
    std::unique_ptr<TStringList> cameras(GetVideoDevicesList(true));
    if (cameras->Count == 0) {
        ShowMessage("no camera");
        return;
    }
    Edit1->Text = cameras->Strings[0];
    // The first name is already in Edit1, so the list can go before the graph is built.
    cameras.reset();

    // Preview of the first camera with frame grabbing in 24-bit colour; no audio, no file.
    GraphConfig->WantPreview = true;
    GraphConfig->WantCapture = false;
    GraphConfig->WantBitmaps = true;
    GraphConfig->WantDVAudio = false;
    GraphConfig->DoPreallocFile = false;
    GraphConfig->UseTempFile = false;
    GraphConfig->WantAudio = false;
    GraphConfig->PreallocFileSize = 1;
    GraphConfig->PixelFormat = pf24bit;
    GraphConfig->VCapSource = Edit1->Text;
    if (!cap->Init()) {
        ShowMessage("Can't init capture!");
        Application->Terminate();
    }
    cap->RestoreGraph(GraphConfig);
}

void TForm1::FormClose(TObject*, TCloseAction&)
{
    cap->StopPreview();
    cap->StopCapture();
}

// The timer then runs until Exit1Click; choosing stop in the radio group does not disable it.
void TForm1::Button1Click(TObject*) { Timer1->Enabled = true; }

void TForm1::Button2Click(TObject*)
{
    // A cancelled dialog returns false and nothing is written.
    if (SavePictureDialog1->Execute())
        Image1->Picture->SaveToFile(SavePictureDialog1->FileName);
}

void TForm1::Timer1Timer(TObject*) { cap->CaptureFrame(); }

void TForm1::SetLink1Click(TObject*) { Form2->Show(); }

void TForm1::image2Click(TObject*) { cap->ShowDialog(cdVCAPTURE); }

void TForm1::image21Click(TObject*) { cap->ShowDialog(cdVCAPTURE_PIN); }

void TForm1::Exit1Click(TObject*)
{
    // Disabled before closing, so that no further tick asks for a frame.
    Timer1->Enabled = false;
    Close();
}

void TForm1::capFrameRendered(TObject*)
{
    // Counts rendered frames, not grabbed ones, so it advances without the timer.
    ++FrameCount;
    Caption = "Frames passed: " + IntToStr(FrameCount);
}

void TForm1::capBitmapGrabbed(TCapturedBitmap* CapturedImage)
{
    // The effect changes the captured bitmap itself, which is then shown. On false, as for stop or
    // no selection, Image1 keeps its last picture.
    if (ApplyFrameEffect(*CapturedImage, RadioGroup1->ItemIndex))
        Image1->Picture->Assign(CapturedImage);
}

// The leading :: picks the free function; without it the method would call itself endlessly. The
// values belong to the last frame that went through edge detection, as the other effects do not
// load the plane.
int TForm1::GradientY(int x, int y) { return ::GradientY(x, y); }

int TForm1::GradientX(int x, int y) { return ::GradientX(x, y); }
