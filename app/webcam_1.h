// The main window: the live preview of the first camera in the capture control `cap`, the
// last grabbed frame after the chosen effect in `Image1`, a 1 ms timer that asks for a
// frame on every tick once "開始" is pressed, and the frame count in the caption.
#pragma once

#include "vcap/GraphConfig.h"
#include "vcap/VCap.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <cstdint>

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* SetLink1 = nullptr;
    TMenuItem* Exit1 = nullptr;
    TMenuItem* Setimage1 = nullptr;
    TMenuItem* image2 = nullptr;
    TMenuItem* image21 = nullptr;
    TTimer* Timer1 = nullptr;
    TPanel* Panel1 = nullptr;
    TVideoCapture* cap = nullptr;
    TImage* Image1 = nullptr;
    TPanel* Panel2 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TEdit* Edit1 = nullptr;
    TButton* Button1 = nullptr;
    TSavePictureDialog* SavePictureDialog1 = nullptr;
    TButton* Button2 = nullptr;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void SetLink1Click(TObject* Sender);
    void image2Click(TObject* Sender);
    void image21Click(TObject* Sender);
    void Exit1Click(TObject* Sender);
    void capFrameRendered(TObject* Sender);
    void capBitmapGrabbed(TCapturedBitmap* CapturedImage);

    // The clipped Sobel gradients of the edge effect's blue plane at (x, y).
    int GradientY(int x, int y);
    int GradientX(int x, int y);
};

extern TForm1* Form1;
// The one capture configuration of the program; the settings window frees it.
extern TGraphConfig* GraphConfig;
// OnFrameRendered events since start.
extern std::int32_t FrameCount;
