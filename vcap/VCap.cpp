/*
 * Sets the capture control up and takes it down. The constructor clears the fields, makes the
 * frame callback and the progress timer and ties window messages to their handlers; Init then
 * makes the graph and its builder, joins them and fills the catalogues. CleanUp only drops
 * references and resets state, so the destructor stops preview and capture and tears the graph
 * down before calling it.
 */
#include "vcap/VCap.h"

#include "dshow/Registration.h"
#include "vcap/DeviceCatalogue.h"

#include <cmath>

TVideoCapture::TVideoCapture(TComponent* AOwner) : TCustomControl(AOwner)
{
    // The stream classes must be in the class table before the first graph is made.
    dshow::RegisterClasses();
    CleanUp();
    Color = clBlue;
    SetBounds(Left, Top, 100, 100);
    GrabberCB = new TSampleGrabberCB();
    ProgressTimer = new TTimer(this);
    ProgressTimer->Interval = 100;
    ProgressTimer->OnTimer = vcl::Method(this, &TVideoCapture::CaptureProgress);
    ProgressTimer->Enabled = true;

    MessageHandler(WM_SIZE, &TVideoCapture::SetSize);
    MessageHandler(WM_GRAPHNOTIFY, &TVideoCapture::GraphEvent);
    MessageHandler(WM_SAMPLECAPTURED, &TVideoCapture::BitmapGrabbed);
    MessageHandler(WM_FRAMEPASSED, &TVideoCapture::FramePassed);
}

TVideoCapture::~TVideoCapture()
{
    StopPreview();
    StopCapture();
    TearDownGraph();
    CleanUp();
    ProgressTimer->Enabled = false;
    delete ProgressTimer;
    ProgressTimer = nullptr;
    // The graph is stopped, so no streaming thread calls the callback any more; a
    // message it posted earlier compares its address with an empty field and is dropped.
    TSampleGrabberCB* callback = GrabberCB;
    GrabberCB = nullptr;
    delete callback;
    ClearAllCatalogues();
}

bool TVideoCapture::Init()
{
    // Both calls keep an object that already exists, so Init can be repeated; a graph made before
    // the builder failed is used again.
    if (!MakeGraph() || !MakeBuilder())
        return false;
    Builder->SetFiltergraph(Graph.Get());
    RefreshAllCatalogues();
    return !VideoDevices.empty();
}

bool TVideoCapture::MakeGraph() { return Graph || CreateInstance(CLSID_FilterGraph, Graph) == S_OK; }

bool TVideoCapture::MakeBuilder() { return Builder || CreateInstance(CLSID_CaptureGraphBuilder2, Builder) == S_OK; }

// Drops the graph and builder along with the filters, so the next MakeGraph and MakeBuilder create
// new ones. The chosen device monikers are not touched.
void TVideoCapture::FreeCapFilters()
{
    Graph = nullptr;
    Builder = nullptr;
    VCapFilter = nullptr;
    ACapFilter = nullptr;
    DVSplitter = nullptr;
    DVDecoder = nullptr;
    VCompFilter = nullptr;
    ACompFilter = nullptr;
    AStreamConfig = nullptr;
    VStreamConfig = nullptr;
    VfwCaptureDialogs = nullptr;
    VfwCompressDialogs = nullptr;
    SampleGrabber = nullptr;
    AvailableDialogs.Clear();
}

void TVideoCapture::CleanUp()
{
    FreeCapFilters();
    VideoWindow = nullptr;
    MediaEvent = nullptr;
    DroppedFrames = nullptr;
    Mux = nullptr;
    FileSink = nullptr;
    AviMuxConfig = nullptr;
    NullRenderer = nullptr;
    GraphBuilt = false;
    Capturing = false;
    Previewing = false;
    MasterStream = -1;
}

void TVideoCapture::SetFrameRate(double value)
{
    // NaN needs its own test because it fails both comparisons. 0.5 and 60 are stored as 25, while
    // 1 and 50 are kept.
    frameRate_ = std::isnan(value) || value < 1.0 || value > 50.0 ? 25.0 : value;
}

void TVideoCapture::SetCaptureFileName(std::string value) { captureFileName_ = std::move(value); }

void TVideoCapture::FireEvent(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

void Register() { vcl::RegisterClass<TVideoCapture>("TVideoCapture"); }
