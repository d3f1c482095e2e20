// Saving the control's whole set-up into a configuration and rebuilding the control
// from one.
#include "vcap/DeviceCatalogue.h"
#include "vcap/GraphConfig.h"
#include "vcap/VCap.h"

void TVideoCapture::SaveGraph(TGraphConfig* config)
{
    if (!config)
        return;
    config->Clear();
    config->UseTempFile = UseTempFile;
    config->WantBitmaps = WantBitmaps;
    config->DoPreallocFile = DoPreallocFile;
    config->WantCapture = WantCapture;
    config->WantPreview = WantPreview;
    config->WantDVAudio = WantDVAudio;
    config->WantAudio = WantAudio;
    config->WantAudioPreview = WantAudioPreview;
    config->PreallocFileSize = PreallocFileSize;
    config->TempCaptureFileName = tempCaptureFileName_;
    config->CaptureFileName = captureFileName_;
    config->DVResolution = dvResolution_;
    config->PixelFormat = BitmapPixelFormat;
    config->ACapMode = GetACapMode();
    config->VCapMode = GetVCapMode();
    config->VCompState.clear();
    int size = 0;
    // The first call, with no buffer, only asks for the size; the second fills a buffer of that
    // size. Without legacy dialogs, or when the size query fails or gives 0, VCompState stays
    // empty, which RestoreGraph takes as nothing to set.
    if (VfwCompressDialogs && SUCCEEDED(VfwCompressDialogs->GetState(nullptr, &size)) && size > 0) {
        config->VCompState.resize(static_cast<std::size_t>(size));
        VfwCompressDialogs->GetState(config->VCompState.data(), &size);
    }
    // Devices and compressors are stored by name, and RestoreGraph looks the names up again.
    // Reading a name may refresh its catalogue.
    config->VCapSource = GetVCapSource();
    config->ACapSource = GetACapSource();
    config->VComp = GetVCompDevice();
    config->AComp = GetACompDevice();
}

void TVideoCapture::RestoreGraph(TGraphConfig* config)
{
    if (!config)
        return;
    TearDownGraph();
    FreeCapFilters();
    UseTempFile = config->UseTempFile;
    WantBitmaps = config->WantBitmaps;
    DoPreallocFile = config->DoPreallocFile;
    WantCapture = config->WantCapture;
    WantPreview = config->WantPreview;
    WantDVAudio = config->WantDVAudio;
    WantAudio = config->WantAudio;
    WantAudioPreview = config->WantAudioPreview;
    PreallocFileSize = config->PreallocFileSize;
    SetDVResolution(config->DVResolution);
    BitmapPixelFormat = config->PixelFormat;
    // An empty name in the configuration leaves the control's present file name as it is.
    if (!config->TempCaptureFileName.empty())
        SetTempCaptureFileName(config->TempCaptureFileName);
    if (!config->CaptureFileName.empty())
        SetCaptureFileName(config->CaptureFileName);
    // The lookups below search these catalogues, so the refresh has to come first.
    RefreshAllCatalogues();
    // The monikers are set directly because ChooseDevices and ChooseCompressors would each rebuild
    // the graph; this way one rebuild serves all four.
    VCapMoniker = FindMonikerByName(VideoDevices, config->VCapSource);
    ACapMoniker = FindMonikerByName(AudioDevices, config->ACapSource);
    ACompMoniker = FindMonikerByName(AudioCompressors, config->AComp);
    VCompMoniker = FindMonikerByName(VideoCompressors, config->VComp);
    InitCapFilters();
    // InitCapFilters finds this interface only when it binds a video compressor for capture, so
    // the saved state cannot be applied any earlier.
    if (!config->VCompState.empty() && VfwCompressDialogs)
        VfwCompressDialogs->SetState(config->VCompState.data(), static_cast<int>(config->VCompState.size()));
    SetACapMode(config->ACapMode);
    SetVCapMode(config->VCapMode);
    if (BuildGraph() && WantPreview)
        StartPreview();
    // Both events fire whether or not the graph was built, so a handler cannot take them as a sign
    // of success.
    FireEvent(OnChangeDevice);
    FireEvent(OnChangeCompressor);
}
