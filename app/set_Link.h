// The capture settings window: which video and audio source, which compressors and what
// the capture graph does. "ok" writes the controls into GraphConfig and rebuilds the main
// window's capture control from it. Created hidden at start, shown modeless from the
// main window's menu, hidden again when closed.
#pragma once

#include "vcl/CSpin.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent* Owner);

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TCheckBox* cbWantPreview = nullptr;
    TCheckBox* cbWantCapture = nullptr;
    TCheckBox* cbWantBitmaps = nullptr;
    TCheckBox* cbWantDVAudio = nullptr;
    TCheckBox* cbDoPreallocCaptureFile = nullptr;
    TCheckBox* cbUseTempFile = nullptr;
    TCheckBox* cbWantAudio = nullptr;
    TCheckBox* cbVComp = nullptr;
    TCheckBox* cbAComp = nullptr;
    TComboBox* cbVSources = nullptr;
    TComboBox* cbASources = nullptr;
    TComboBox* cbVComps = nullptr;
    TComboBox* cbAComps = nullptr;
    TButton* Button1 = nullptr;
    TEdit* feCaptureFile = nullptr;
    TEdit* feTempFile = nullptr;
    TComboBox* cbDVResolution = nullptr;
    TComboBox* cbPixelFormat = nullptr;
    TCSpinEdit* sePreallocSize = nullptr;
    TMemo* Memo1 = nullptr;

    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void FormDestroy(TObject* Sender);
};

extern TForm2* Form2;
