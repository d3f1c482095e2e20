// TVideoCapture: a visual control that owns a capture graph around one video capture
// device (optionally an audio device and compressors), shows the graph's preview inside
// its client area, captures to an AVI file, grabs single frames as bitmaps and shows the
// devices' own dialogs.
//
// Every operation runs on the window thread. The only other thread that reaches the
// control is the sample grabber's streaming thread, through GrabberCB, which posts
// WM_SAMPLECAPTURED and WM_FRAMEPASSED to the control's window.
//
// Failures are shown at once in the "DirectShow - Capture" error box; the operations
// report them to their callers only as a false result.
#pragma once

#include "vcap/CaptureDialogKinds.h"
#include "vcap/CaptureMessages.h"
#include "vcap/CaptureModes.h"
#include "vcap/DirectShowBindings.h"
#include "vcap/GrabbedFrames.h"
#include "vcap/SampleGrabberCB.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

#include <cstdint>
#include <string>

class TGraphConfig;

class TVideoCapture : public TCustomControl {
public:
    explicit TVideoCapture(TComponent* AOwner);
    ~TVideoCapture() override;

    // ---- published properties (plain ones only store their value) ----
    vcl::Property<TVideoCapture, TDVResolution> DVResolution{this, &TVideoCapture::GetDVResolution,
                                                             &TVideoCapture::SetDVResolution};
    bool WantBitmaps = true;
    TPixelFormat BitmapPixelFormat = pf24bit;
    bool WantAudio = true;
    bool WantDVAudio = true;
    bool WantAudioPreview = true;
    bool WantPreview = true;
    bool WantCapture = true;
    bool UseFrameRate = false;
    // Frames per second; values outside 1 to 50 store 25.
    vcl::Property<TVideoCapture, double> FrameRate{this, &TVideoCapture::GetFrameRate, &TVideoCapture::SetFrameRate};
    vcl::Property<TVideoCapture, std::string> CaptureFileName{this, &TVideoCapture::GetCaptureFileName,
                                                              &TVideoCapture::SetCaptureFileName};
    bool UseTempFile = false;
    vcl::Property<TVideoCapture, std::string> TempCaptureFileName{this, &TVideoCapture::GetTempCaptureFileName,
                                                                  &TVideoCapture::SetTempCaptureFileName};
    bool UseTimeLimit = false;
    int TimeLimit = 0; // seconds
    bool DoPreallocFile = false;
    std::uint32_t PreallocFileSize = 1; // megabytes

    // ---- events ----
    TNotifyEvent OnStopPreview;
    TNotifyEvent OnStartPreview;
    TNotifyEvent OnStopCapture;
    TNotifyEvent OnStartCapture;
    TNotifyEvent OnChangeDevice;
    TNotifyEvent OnCaptureProgress;
    TBitmapCapturedEvent OnBitmapGrabbed;
    TNotifyEvent OnChangeACapMode;
    TNotifyEvent OnChangeVCapMode;
    TNotifyEvent OnChangeCompressor;
    TNotifyEvent OnFrameRendered;
    TNotifyEvent OnDeviceLost;
    TNotifyEvent OnAborted;

    // ---- set-up ----
    // Makes the graph and its builder and refreshes the catalogues; true when at least
    // one video capture device exists.
    bool Init();

    // ---- choosing devices and compressors; force false skips a choice already made ----
    void ChooseDevices(const ComPtr<IMoniker>& VCap, const ComPtr<IMoniker>& ACap, bool force);
    void ChooseDevices(const std::string& VCap, const std::string& ACap, bool force);
    void ChooseDevices(int VCap, int ACap, bool force);
    void ChooseCompressors(const ComPtr<IMoniker>& VComp, const ComPtr<IMoniker>& AComp, bool force);
    void ChooseCompressors(const std::string& VComp, const std::string& AComp, bool force);
    void ChooseCompressors(int VComp, int AComp, bool force);
    int GetVCapSourceIdx();
    int GetACapSourceIdx();
    int GetVCompDeviceIdx();
    int GetACompDeviceIdx();
    std::string GetVCapSource();
    std::string GetACapSource();
    std::string GetVCompDevice();
    std::string GetACompDevice();

    // ---- the graph ----
    // Turns the chosen devices into filters in a fresh graph.
    bool InitCapFilters();
    // True when the video device delivers interleaved DV.
    bool GetIsDVSource();
    // Connects everything downstream of the capture filters; true also when already built.
    bool BuildGraph();
    // Stops what runs and removes everything downstream of the capture filters.
    void TearDownGraph();

    // ---- preview and capture ----
    bool StartPreview();
    bool StopPreview();
    // With confirm, asks "Starting capture!" first.
    bool StartCapture(bool confirm);
    bool StopCapture();
    void SetFrameRate(double value);
    void SetCaptureFileName(std::string value);
    void SetTempCaptureFileName(std::string value);

    // ---- frame grabbing ----
    // Asks for the next frame; false (and any pending request withdrawn) when no frame
    // can come.
    bool CaptureFrame();

    // ---- modes ----
    int GetVCapModeCount();
    TVCapMode GetVCapMode();
    TVCapMode GetVCapModes(int index);
    // Tears the graph down; the caller builds it again.
    bool SetVCapMode(int index);
    // True when the mode is current or an equal offered mode was set.
    bool SetVCapMode(const TVCapMode& mode);
    int GetVCapModeIdx();
    int GetACapModeCount();
    TACapMode GetACapMode();
    TACapMode GetACapModes(int index);
    // Stops a running preview around the change and starts it again.
    bool SetACapMode(int index);
    bool SetACapMode(const TACapMode& mode);
    int GetACapModeIdx();
    void SetDVResolution(TDVResolution value);
    void SetMasterStream(LONG stream);

    // ---- saved set-up ----
    // Fills the configuration from the control; nothing for nullptr.
    void SaveGraph(TGraphConfig* config);
    // Rebuilds the control from the configuration and starts the preview when wanted.
    void RestoreGraph(TGraphConfig* config);

    // ---- dialogs ----
    // Recomputes which dialogs the current filters offer.
    void GetAvailableDialogs();
    // Shows the dialog of that kind modally; false when the filters do not offer it or a
    // capture runs.
    bool ShowDialog(TCaptureDialog kind);

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    bool MakeGraph();
    bool MakeBuilder();
    void FreeCapFilters();
    void CleanUp();
    void NukeDownstream(IBaseFilter* filter);

    bool ControlCaptureStream(bool start);
    void CaptureProgress(TObject* Sender);
    void UpdateStatus();
    bool AllocCaptureFile(std::uint32_t megabytes);
    bool SaveCaptureFile(const std::string& newName);
    bool FindVideoWindow();
    void ResizeWindow();
    void SetSize(TMessage& Message);
    void GraphEvent(TMessage& Message);
    void DoAborted(HRESULT result);
    void DoDeviceLost();

    bool RenderVideoPreview(IBaseFilter* Source);
    void BitmapGrabbed(TWMSampleCaptured& Message);
    void FramePassed(TMessage& Message);

    ComPtr<IGraphBuilder> Graph;
    ComPtr<ICaptureGraphBuilder2> Builder;
    ComPtr<IVideoWindow> VideoWindow;
    ComPtr<IMediaEventEx> MediaEvent;
    ComPtr<IAMDroppedFrames> DroppedFrames;
    ComPtr<IAMVfwCaptureDialogs> VfwCaptureDialogs;
    ComPtr<IAMVfwCompressDialogs> VfwCompressDialogs;
    ComPtr<IAMStreamConfig> AStreamConfig;
    ComPtr<IAMStreamConfig> VStreamConfig;
    ComPtr<IBaseFilter> Mux;
    ComPtr<IBaseFilter> VCapFilter;
    ComPtr<IBaseFilter> ACapFilter;
    ComPtr<IBaseFilter> VCompFilter;
    ComPtr<IBaseFilter> ACompFilter;
    ComPtr<IBaseFilter> DVSplitter;
    ComPtr<IBaseFilter> DVDecoder;
    ComPtr<IFileSinkFilter> FileSink;
    ComPtr<IBaseFilter> NullRenderer;
    ComPtr<IConfigAviMux> AviMuxConfig;
    ComPtr<ISampleGrabber> SampleGrabber;
    TSampleGrabberCB* GrabberCB = nullptr;
    bool GraphBuilt = false;
    bool Capturing = false;
    bool Previewing = false;
    DWORD CapStartTime = 0;
    DWORD CapStopTime = 0;
    LONG MasterStream = -1;
    LONG FramesCaptured = 0;
    LONG FramesDropped = 0;
    LONG FramesCapturedBase = 0;
    LONG FramesDroppedBase = 0;
    DWORD CapTime = 0;
    ComPtr<IMoniker> VCapMoniker;
    ComPtr<IMoniker> ACapMoniker;
    ComPtr<IMoniker> VCompMoniker;
    ComPtr<IMoniker> ACompMoniker;
    TTimer* ProgressTimer = nullptr;
    TCaptureDialogs AvailableDialogs;
    std::u16string GraphFileName;
    // The grabber connection's format and the storage of the bitmaps OnBitmapGrabbed hands
    // over, kept from frame to frame.
    TGrabbedFrames GrabbedFrames;

private:
    TDVResolution GetDVResolution() const { return dvResolution_; }
    double GetFrameRate() const { return frameRate_; }
    std::string GetCaptureFileName() const { return captureFileName_; }
    std::string GetTempCaptureFileName() const { return tempCaptureFileName_; }
    // The capture file (VCapCaptureFile.cpp). Names the graph's file and preallocates it
    // when asked, unless a file there may hold a capture.
    bool PrepareGraphFile();
    bool CanWriteGraphFile() const;
    // Just before a capture writes the file: a preallocation that waited is made now.
    bool TakeGraphFileForCapture();
    // After a capture: a temporary file is copied to CaptureFileName and then deleted; a
    // failed copy is reported and the file kept. True when the capture is where it belongs.
    bool KeepCaptureFile();
    // Deletes the graph's file only when it is a preallocated temporary file that no
    // capture has written.
    void DeleteGraphFile();
    HRESULT CopyGraphFile(const std::string& newName);
    std::string GraphFileNameText() const;
    // Sets FrameRate on the capture format when UseFrameRate asks for it.
    void ApplyFrameRate();
    // The branches of BuildGraph; each raises with its box when a step fails.
    void BuildDVDecoding(ComPtr<IBaseFilter>& videoSource, ComPtr<IBaseFilter>& audioSource);
    void BuildCaptureBranch(IBaseFilter* videoSource, IBaseFilter* audioSource);
    void BuildPreviewBranch(IBaseFilter* videoSource, IBaseFilter* audioSource);
    void FireEvent(const TNotifyEvent& event);
    // A pin interface of the video capture filter, asked for the interleaved type first,
    // then for video; the result is the last search's.
    HRESULT FindVideoPinInterface(const GUID& category, REFIID riid, void** found);
    ComPtr<IUnknown> FindVideoPinInterface(const GUID& category, REFIID riid)
    {
        ComPtr<IUnknown> found;
        FindVideoPinInterface(category, riid, found.PutVoid());
        return found;
    }
    // The steps of InitCapFilters; each raises with its box when the set-up cannot go on.
    void AddVideoCaptureFilter();
    void PrepareDVFilters();
    void BindVideoCompressor();
    void AddAudioCaptureFilter();
    void RebuildForChoice(const TNotifyEvent& changed);

    TDVResolution dvResolution_ = dvrDontWorry;
    double frameRate_ = 0.0;
    std::string captureFileName_;
    std::string tempCaptureFileName_;
    // What the last build decided about GraphFileName: a temporary file to be copied when
    // a capture stops, and whether the writer writes over a preallocation in place.
    bool graphFileIsTemporary_ = false;
    bool graphFileInPlace_ = false;
    // A file this control preallocated and no capture has written since: it holds nothing.
    std::u16string unusedPreallocation_;
};

// Makes TVideoCapture known to form layouts.
void Register();
