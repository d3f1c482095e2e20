/*
 * Shows the shared GraphConfig in the settings window's controls and, on Button1, writes the
 * controls back and has the main window's capture control rebuild its graph from them. FormCreate
 * reads GraphConfig, which the main window's FormCreate allocates, so the main window has to be
 * created first. Both windows work on that one object; this one deletes it when it is destroyed.
 */
#include "app/set_Link.h"

#include "app/webcam_1.h"
#include "vcap/DeviceCatalogue.h"

#include <memory>

// Null until main creates this window, after Form1; the main window's SetLink1Click dereferences
// it.
TForm2* Form2 = nullptr;

namespace {

// The names of a fresh list function's result; the list is freed whatever happens.
void FillFrom(TStrings* items, TStringList* list)
{
    std::unique_ptr<TStringList> names(list);
    items->Assign(names.get());
}

// Selects the first item equal to the name; where none is, the box keeps its text.
void SelectName(TComboBox* box, const std::string& name)
{
    const int index = box->Items->IndexOf(name);
    if (index >= 0)
        box->ItemIndex = index;
}

} // namespace

TForm2::TForm2(TComponent* Owner) : TForm(Owner)
{
    // The names are published before LoadLayout runs, so that the layout can find the members and
    // handlers it refers to.
    PublishField("Label1", Label1);
    PublishField("Label2", Label2);
    PublishField("cbWantPreview", cbWantPreview);
    PublishField("cbWantCapture", cbWantCapture);
    PublishField("cbWantBitmaps", cbWantBitmaps);
    PublishField("cbWantDVAudio", cbWantDVAudio);
    PublishField("cbDoPreallocCaptureFile", cbDoPreallocCaptureFile);
    PublishField("cbUseTempFile", cbUseTempFile);
    PublishField("cbWantAudio", cbWantAudio);
    PublishField("cbVComp", cbVComp);
    PublishField("cbAComp", cbAComp);
    PublishField("cbVSources", cbVSources);
    PublishField("cbASources", cbASources);
    PublishField("cbVComps", cbVComps);
    PublishField("cbAComps", cbAComps);
    PublishField("Button1", Button1);
    PublishField("feCaptureFile", feCaptureFile);
    PublishField("feTempFile", feTempFile);
    PublishField("cbDVResolution", cbDVResolution);
    PublishField("cbPixelFormat", cbPixelFormat);
    PublishField("sePreallocSize", sePreallocSize);
    PublishField("Memo1", Memo1);
    PublishMethod("FormCreate", &TForm2::FormCreate);
    PublishMethod("Button1Click", &TForm2::Button1Click);
    PublishMethod("FormDestroy", &TForm2::FormDestroy);
    LoadLayout(":/forms/set_Link.dfm");
}

void TForm2::FormCreate(TObject*)
{
    // The lists are filled before SelectName looks for the configured names in them; in an empty
    // box there would be nothing to select.
    FillFrom(cbVSources->Items, GetVideoDevicesList(true));
    // With no video device there is no item 0 to read.
    if (cbVSources->Items->Count > 0)
        Memo1->Lines->Add(cbVSources->Items->Strings[0]);
    FillFrom(cbASources->Items, GetAudioDevicesList(true));
    FillFrom(cbVComps->Items, GetVideoCompressorsList(true));
    FillFrom(cbAComps->Items, GetAudioCompressorsList(true));

    cbWantPreview->Checked = GraphConfig->WantPreview;
    cbWantCapture->Checked = GraphConfig->WantCapture;
    cbWantBitmaps->Checked = GraphConfig->WantBitmaps;
    cbWantDVAudio->Checked = GraphConfig->WantDVAudio;
    cbDoPreallocCaptureFile->Checked = GraphConfig->DoPreallocFile;
    cbUseTempFile->Checked = GraphConfig->UseTempFile;
    cbWantAudio->Checked = GraphConfig->WantAudio;
    // Both compressor boxes start ticked whatever the configuration holds, so the button stores
    // the compressor names unless the user unticks them.
    cbVComp->Checked = true;
    cbAComp->Checked = true;
    feCaptureFile->Text = GraphConfig->CaptureFileName;
    feTempFile->Text = GraphConfig->TempCaptureFileName;
    // The enum value serves as the list index here and is cast back in Button1Click, so the items
    // of both boxes must stand in the order of their enums.
    cbDVResolution->ItemIndex = GraphConfig->DVResolution;
    cbPixelFormat->ItemIndex = GraphConfig->PixelFormat;
    sePreallocSize->Value = static_cast<int>(GraphConfig->PreallocFileSize);
    Memo1->Lines->Add(GraphConfig->VCapSource);
    SelectName(cbVSources, GraphConfig->VCapSource);
    SelectName(cbASources, GraphConfig->ACapSource);
    SelectName(cbVComps, GraphConfig->VComp);
    SelectName(cbAComps, GraphConfig->AComp);
}

void TForm2::Button1Click(TObject*)
{
    // Comes first because some fields below are written only under a condition: those skipped keep
    // what Clear leaves, not the earlier setting.
    GraphConfig->Clear();
    GraphConfig->WantPreview = cbWantPreview->Checked;
    GraphConfig->WantCapture = cbWantCapture->Checked;
    GraphConfig->WantBitmaps = cbWantBitmaps->Checked;
    GraphConfig->WantDVAudio = cbWantDVAudio->Checked;
    GraphConfig->DoPreallocFile = cbDoPreallocCaptureFile->Checked;
    GraphConfig->UseTempFile = cbUseTempFile->Checked;
    GraphConfig->WantAudio = cbWantAudio->Checked;
    GraphConfig->PreallocFileSize = static_cast<std::uint32_t>(sePreallocSize->Value());
    GraphConfig->CaptureFileName = feCaptureFile->Text;
    GraphConfig->TempCaptureFileName = feTempFile->Text;
    // An index of -1 means that nothing is selected and has no matching enum value, so the field
    // is left alone.
    if (cbDVResolution->ItemIndex >= 0)
        GraphConfig->DVResolution = static_cast<TDVResolution>(cbDVResolution->ItemIndex());
    if (cbPixelFormat->ItemIndex >= 0)
        GraphConfig->PixelFormat = static_cast<TPixelFormat>(cbPixelFormat->ItemIndex());
    GraphConfig->VCapSource = cbVSources->Text;
    GraphConfig->ACapSource = cbASources->Text;
    // Unticked, the name in the box is ignored and VComp stays as Clear left it; AComp follows the
    // same rule.
    if (cbVComp->Checked)
        GraphConfig->VComp = cbVComps->Text;
    if (cbAComp->Checked)
        GraphConfig->AComp = cbAComps->Text;
    GraphConfig->VCompState.clear();
    if (!Form1->cap->Init()) {
        ShowMessage("Can't init capture!");
        Application->Terminate();
    }
    // Runs after Init and after every field is written, since the graph is built from the object
    // as it stands now.
    Form1->cap->RestoreGraph(GraphConfig);
}

void TForm2::FormDestroy(TObject*)
{
    // The program's one configuration ends with this window, at the end of the run.
    delete GraphConfig;
}
