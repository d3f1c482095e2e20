// The control's failure paths on the real graph, reached through the class table: a filter
// graph that fails the call it is told to, filters that cannot be made, a renderer without
// a video window. Each checks the exact box and the state the control is left in.
#include "vcap/CaptureControlFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "dshow/core/graph/FilterGraph.h"
#include "dshow/filters/NullRenderer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vcaptest {
namespace {

using dshow::test::ScratchFile;

// What the graph is told to fail; a field at its default fails nothing.
struct GraphFaults {
    bool noMediaControl = false; // QueryInterface for IMediaControl answers E_NOINTERFACE
    HRESULT run = S_OK;
    HRESULT stop = S_OK;
    // Connections into a filter of this class, from an output offering this major type
    // (GUID_NULL: any), are refused.
    CLSID refuseInto{};
    GUID refuseType{};
};

CLSID ClassOf(IPin* pin)
{
    PIN_INFO info{};
    CLSID clsid{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
        info.pFilter->GetClassID(&clsid);
        info.pFilter->Release();
    }
    return clsid;
}

GUID MajorTypeOf(IPin* pin)
{
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    GUID major{};
    if (SUCCEEDED(pin->EnumMediaTypes(types.Put())) && types && types->Next(1, &type, nullptr) == S_OK && type)
        major = type->majortype;
    DeleteMediaType(type);
    return major;
}

// The real filter graph manager, failing what the faults say.
class FailingGraph : public dshow::FilterGraph {
public:
    explicit FailingGraph(std::shared_ptr<GraphFaults> faults) : faults_(std::move(faults)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (faults_->noMediaControl && riid == IID_IMediaControl) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return FilterGraph::QueryInterface(riid, ppv);
    }
    using FilterGraph::Run;
    HRESULT Run() override { return FAILED(faults_->run) ? faults_->run : FilterGraph::Run(); }
    HRESULT Stop() override { return FAILED(faults_->stop) ? faults_->stop : FilterGraph::Stop(); }
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override
    {
        if (faults_->refuseInto != GUID{} && ClassOf(in) == faults_->refuseInto &&
            (faults_->refuseType == GUID{} || MajorTypeOf(out) == faults_->refuseType))
            return VFW_E_CANNOT_CONNECT;
        return FilterGraph::ConnectDirect(out, in, mt);
    }

private:
    std::shared_ptr<GraphFaults> faults_;
};

class FailurePaths : public CaptureControlTest {
protected:
    // A control whose graphs fail as `faults` says (from Init on), capturing to `file`.
    void NewFaultyControl(bool audio = false)
    {
        cap = NewControl();
        cap->WantAudio = audio;
        cap->CaptureFileName = file.Path();
        cap->OnStartPreview = [this](TObject*) { ++previewStarts; };
        cap->OnStartCapture = [this](TObject*) { ++captureStarts; };
        cap->OnStopCapture = [this](TObject*) { ++captureStops; };
        ASSERT_TRUE(cap->Init());
    }

    // Choosing the devices builds and previews, unless the faults stop it.
    void Choose(const std::string& camera = kCamera, const std::string& microphone = "")
    {
        cap->ChooseDevices(camera, microphone, false);
    }

    bool Holds(const std::string& name) const
    {
        for (const std::string& held : FilterNames())
            if (held == name)
                return true;
        return false;
    }

    std::shared_ptr<GraphFaults> faults = std::make_shared<GraphFaults>();
    com::ScopedClassOverride graphs{CLSID_FilterGraph, [f = faults](REFIID riid, void** ppv) {
                                        ComPtr<FailingGraph> graph(new FailingGraph(f));
                                        return graph->QueryInterface(riid, ppv);
                                    }};
    ScratchFile file{"vcap-failure.avi"};
    int previewStarts = 0, captureStarts = 0, captureStops = 0;
};

TEST_F(FailurePaths, APreviewGraphThatCannotRun)
{
    NewFaultyControl();
    faults->run = E_FAIL;
    ExpectErrorBoxes(1);
    Choose();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Error 80004005: Cannot run preview graph!"});
    EXPECT_TRUE(cap->GraphBuilt);
    EXPECT_FALSE(cap->Previewing);
    EXPECT_EQ(previewStarts, 0);

    faults->run = S_OK;
    EXPECT_TRUE(cap->StartPreview()) << "runs once the graph does";
}

TEST_F(FailurePaths, APreviewGraphThatCannotStop)
{
    NewFaultyControl();
    Choose();
    ASSERT_TRUE(cap->Previewing);
    faults->stop = E_FAIL;
    ExpectErrorBoxes(1);
    EXPECT_FALSE(cap->StopPreview());
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Error 80004005: Cannot stop preview graph!"});
    EXPECT_TRUE(cap->Previewing) << "still running";
    faults->stop = S_OK;
    EXPECT_TRUE(cap->StopPreview());
}

// A capture's start or stop that the graph fails: the call shows its box, leaves the control
// as the graph is with the progress timer off, and what follows goes through once the graph
// does.
struct CaptureCallFault {
    const char* what;
    bool capturing; // a capture runs when the call fails (else the preview)
    GraphFaults faults;
    bool (*call)(ProbedCapture&);
    const char* box;
    bool previewingAfter, capturingAfter;
    bool (*then)(ProbedCapture&);
};

class FailedCaptureCall : public FailurePaths, public testing::WithParamInterface<CaptureCallFault> {};

TEST_P(FailedCaptureCall, ShowsItsBoxAndLeavesTheControlAsTheGraphIs)
{
    const CaptureCallFault& fault = GetParam();
    NewFaultyControl();
    Choose();
    ASSERT_TRUE(cap->Previewing);
    if (fault.capturing) {
        ASSERT_TRUE(cap->StartCapture(false));
    }
    *faults = fault.faults;
    ExpectErrorBoxes(1);
    EXPECT_FALSE(fault.call(*cap));
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{fault.box});
    EXPECT_EQ(cap->Previewing, fault.previewingAfter);
    EXPECT_EQ(cap->Capturing, fault.capturingAfter);
    EXPECT_FALSE(cap->ProgressTimer->Enabled);
    EXPECT_EQ(captureStarts, fault.capturing ? 1 : 0);
    EXPECT_EQ(captureStops, 0);
    if (!fault.capturing) {
        EXPECT_FALSE(std::filesystem::exists(file.Path()));
    }

    *faults = {};
    EXPECT_TRUE(fault.then(*cap)) << "goes through once the graph does";
    EXPECT_EQ(captureStops, fault.capturing ? 1 : 0);
}

bool StartPreview(ProbedCapture& control) { return control.StartPreview(); }
bool StartCapture(ProbedCapture& control) { return control.StartCapture(false); }
bool StopCapture(ProbedCapture& control) { return control.StopCapture(); }

INSTANTIATE_TEST_SUITE_P(
    EachFault, FailedCaptureCall,
    testing::Values(CaptureCallFault{"NoMediaControl", false, {.noMediaControl = true}, StartCapture,
                                     "Error 80004002: Can't get IMediaControl!", true, false, StartCapture},
                    CaptureCallFault{"CaptureCannotRun", false, {.run = E_FAIL}, StartCapture,
                                     "Error 80004005: Cannot run graph!", false, false, StartPreview},
                    CaptureCallFault{"CaptureCannotStop", true, {.stop = E_FAIL}, StopCapture,
                                     "Error 80004005: Cannot stop graph!", false, true, StopCapture}),
    [](const testing::TestParamInfo<CaptureCallFault>& info) { return std::string(info.param.what); });

// Faults that end a build (or the set-up before it) with their box: nothing previews and no
// branch is left in the graph.
struct BuildFault {
    const char* what;
    const char* camera;
    bool audio;
    std::vector<CLSID> missing; // classes the class table cannot make
    CLSID refuseInto; // connections the graph refuses
    GUID refuseType;
    const char* box;
};

class FailedBuild : public FailurePaths, public testing::WithParamInterface<BuildFault> {};

TEST_P(FailedBuild, ShowsItsBoxAndLeavesNoBranch)
{
    const BuildFault& fault = GetParam();
    NewFaultyControl(fault.audio);
    faults->refuseInto = fault.refuseInto;
    faults->refuseType = fault.refuseType;
    std::vector<std::unique_ptr<com::ScopedClassOverride>> missing;
    for (const CLSID& clsid : fault.missing)
        missing.push_back(std::make_unique<com::ScopedClassOverride>(clsid, nullptr));
    ExpectErrorBoxes(1);
    Choose(fault.camera, fault.audio ? kMicrophone : "");
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{fault.box});
    EXPECT_FALSE(cap->GraphBuilt || cap->Previewing || cap->Mux || cap->SampleGrabber);
    EXPECT_FALSE(Holds("MySmartTee") || Holds("MyInfTee") || Holds("MyBitmapGrabber"));
    EXPECT_EQ(previewStarts, 0);
}

constexpr char kDvCamera[] = "Virtual DV Camera";
constexpr char kCantRenderVideo[] = "Can't render video capture stream!";

INSTANTIATE_TEST_SUITE_P(
    EachFault, FailedBuild,
    testing::Values(
        BuildFault{"DvWithoutDecoder", kDvCamera, true, {CLSID_DVVideoCodec}, {}, {}, "Can't add DV Decoder"},
        BuildFault{"DvWithoutSplitter", kDvCamera, true, {CLSID_DVSplitter}, {}, {}, "Can't add DV Splitter"},
        BuildFault{"DvDecoderRefused", kDvCamera, true, {}, CLSID_DVVideoCodec, {}, kCantRenderVideo},
        BuildFault{"VideoIntoTheMux", kCamera, false, {}, CLSID_AviDest, MEDIATYPE_Video, kCantRenderVideo},
        BuildFault{"AudioIntoTheMux", kCamera, true, {}, CLSID_AviDest, MEDIATYPE_Audio,
                   "Can't render audio capture stream!"},
        BuildFault{"AudioPreview", kCamera, true, {CLSID_DSoundRender, CLSID_AudioRender}, {}, {},
                   "Can't render audio preview stream!"}),
    [](const testing::TestParamInfo<BuildFault>& info) { return std::string(info.param.what); });

TEST_F(FailurePaths, AGraphWithoutAVideoWindowCannotPreviewButIsBuilt)
{
    NewFaultyControl();
    // The preview goes to a renderer that shows nothing.
    com::ScopedClassOverride windowless(CLSID_VideoRenderer, com::FactoryOf<dshow::NullRenderer>());
    ExpectErrorBoxes(1);
    Choose();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"This graph cannot preview!"});
    EXPECT_TRUE(cap->GraphBuilt);
    EXPECT_TRUE(cap->Previewing);
    EXPECT_FALSE(cap->VideoWindow);
}

// An error box that raises, as one can when the system runs out of resources.
class RaisingBoxes : public winapi::DialogService {
public:
    winapi::DialogAnswer Show(const winapi::DialogRequest& request) override
    {
        texts.push_back(request.text);
        throw EOutOfResources("no box");
    }
    std::vector<std::string> texts;
};

TEST_F(FailurePaths, WhatTheLastStepsOfABuildRaiseEndsTheBuild)
{
    const struct {
        const char* what;
        bool frameRate;
        const char* box;
    } cases[] = {{"frame rate", true, "Cannot set frame rate for capture!"},
                 {"video window", false, "This graph cannot preview!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewFaultyControl();
        cap->UseFrameRate = c.frameRate; // with no rate set, none can be applied
        std::optional<com::ScopedClassOverride> windowless;
        if (!c.frameRate)
            windowless.emplace(CLSID_VideoRenderer, com::FactoryOf<dshow::NullRenderer>());
        RaisingBoxes boxes;
        {
            winapi::ScopedDialogService raising(boxes);
            EXPECT_NO_THROW(Choose());
        }
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.box});
        EXPECT_FALSE(cap->GraphBuilt || cap->Previewing);
        EXPECT_FALSE(Holds("MySmartTee"));
        delete cap;
    }
}

} // namespace
} // namespace vcaptest
