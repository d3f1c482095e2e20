/*
 * Tests how the capture graph builder names an output file and controls streams, with fake filters
 * in place of real muxes, writers and cameras. A shared fixture makes a graph and a builder
 * attached to it; one derived fixture puts fakes behind the mux and writer class ids, the other
 * wires a small capture graph by hand. Recorders are hung on the fakes as extra interfaces, so a
 * builder call travels through the graph into them. The tests then compare the recorded values,
 * the graph's contents and the HRESULTs.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace {

class RecordingFileSink : public ComObject<IFileSinkFilter2> {
public:
    HRESULT SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override
    {
        // Copies the characters, so the test can compare them after the builder's call has
        // returned; name must not be null here.
        fileName = name;
        return S_OK;
    }
    HRESULT GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT SetMode(DWORD flags) override
    {
        mode = flags;
        return S_OK;
    }
    HRESULT GetMode(DWORD* flags) override
    {
        *flags = mode;
        return S_OK;
    }
    std::u16string fileName;
    DWORD mode = 0;
};

class RecordingStreamControl : public ComObject<IAMStreamControl> {
public:
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override
    {
        // A null start is logged as "now", a time as its decimal number: StartAt(nullptr, 1)
        // becomes "StartAt(now,1)".
        calls.push_back("StartAt(" + Time(start) + "," + std::to_string(cookie) + ")");
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override
    {
        // Any nonzero sendExtra is logged as "extra", zero as "exact": a stop at 5000000 with TRUE
        // and cookie 0 becomes "StopAt(5000000,extra,0)".
        calls.push_back("StopAt(" + Time(stop) + "," + (sendExtra ? "extra" : "exact") + "," + std::to_string(cookie) +
                        ")");
        return S_OK;
    }
    HRESULT GetInfo(AM_STREAM_INFO*) override { return E_NOTIMPL; }
    std::vector<std::string> calls;

private:
    static std::string Time(const REFERENCE_TIME* t) { return t ? std::to_string(*t) : "now"; }
};

struct Fixture : testing::Test {
    void SetUp() override
    {
        // CoCreateInstance can find the classes only after this.
        dshow::RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        // Ties the builder to the graph the tests inspect; filters it adds must show up there.
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
};

// Member order matters: the overrides use the factories and the sink, so they are declared after
// them and destroyed before them.
struct OutputFixture : Fixture {
    ComPtr<RecordingFileSink> fileSink = MakeComObject<RecordingFileSink>();
    FilterFactory mux{"Mux", {In(u"Input 01"), Out(u"AVI Out", {MajorType(MEDIATYPE_Stream, MEDIASUBTYPE_Avi)})}, nullptr};
    // GUID_NULL leaves the subtype open, so the mux's AVI stream output fits this input.
    FilterFactory writer{"Writer", {In(u"in", {{MEDIATYPE_Stream, GUID_NULL}})}, nullptr};
    com::ScopedClassOverride muxClass{CLSID_AviDest, mux.Factory()};
    // The normal factory runs first, which makes the new filter the last one in made. The recorder
    // is then attached under both interface ids before the builder gets the filter back.
    com::ScopedClassOverride writerClass{CLSID_FileWriter, [this](REFIID riid, void** ppv) {
                                             HRESULT hr = writer.Factory()(riid, ppv);
                                             writer.made->back()->AddExtra(IID_IFileSinkFilter, fileSink);
                                             writer.made->back()->AddExtra(IID_IFileSinkFilter2, fileSink);
                                             return hr;
                                         }};
};

using SetOutputFileName = OutputFixture;

TEST_F(SetOutputFileName, AddsAndConnectsTheMuxAndTheWriterAndNamesTheFile)
{
    ComPtr<IBaseFilter> muxOut;
    ComPtr<IFileSinkFilter> sinkOut;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, u"/tmp/capture.avi", muxOut.Put(), sinkOut.Put()), S_OK);
    ASSERT_EQ(mux.made->size(), 1u);
    EXPECT_EQ(muxOut.Get(), static_cast<IBaseFilter*>(mux.made->front()));
    EXPECT_TRUE(IsSameObject(sinkOut.Get(), fileSink.Get()));
    EXPECT_EQ(fileSink->fileName, u"/tmp/capture.avi");
    // The names are those the builder gave in the graph, not the labels "Mux" and "Writer" of the
    // fakes. A single entry also means that the mux input stays unconnected.
    EXPECT_EQ(ConnectionsOf(graph.Get()), std::vector<std::string>{"AVI Mux.AVI Out>File Writer.in"});
    // A caller that asked only for IFileSinkFilter can still get at SetMode this way.
    ComPtr<IFileSinkFilter2> sink2;
    EXPECT_EQ(sinkOut->QueryInterface(IID_IFileSinkFilter2, sink2.PutVoid()), S_OK);
}

TEST_F(SetOutputFileName, TheSinkMayBeLeftOut)
{
    ComPtr<IBaseFilter> muxOut;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, u"/tmp/capture.avi", muxOut.Put(), nullptr), S_OK);
    EXPECT_EQ(FilterNamesOf(graph.Get()), (std::vector<std::string>{"AVI Mux", "File Writer"}));
}

TEST_F(SetOutputFileName, AMissingWriterLeavesNothingInTheGraph)
{
    // Replaces the fixture's writer for this test only; with no factory, creating the class fails
    // as if it were not registered.
    com::ScopedClassOverride noWriter(CLSID_FileWriter, nullptr);
    // A marker that is never dereferenced: had it started as null, the check below could not tell
    // a cleared output from an untouched one.
    IBaseFilter* muxOut = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, u"/tmp/capture.avi", &muxOut, nullptr),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(muxOut, nullptr);
    EXPECT_TRUE(FilterNamesOf(graph.Get()).empty());
    // The mux was created once, so the graph is not empty merely because nothing had been made.
    EXPECT_EQ(mux.made->size(), 1u);
}

// Camera.Capture -> Tee.In; Tee.Out -> Mux.In (the mux pin controls its stream); Camera.Preview free.
struct StreamControlFixture : Fixture {
    // Each test calls this before ControlStream. With false the graph has the same shape, but the
    // mux input offers no IAMStreamControl.
    void Build(bool muxControlsItsStream)
    {
        PinDescription capture = Out(u"Capture", {VideoType(MEDIASUBTYPE_YUY2)}, PIN_CATEGORY_CAPTURE);
        capture.extras.push_back({IID_IAMStreamControl, captureControl});
        PinDescription preview = Out(u"Preview", {VideoType(MEDIASUBTYPE_YUY2)}, PIN_CATEGORY_PREVIEW);
        preview.extras.push_back({IID_IAMStreamControl, previewControl});
        PinDescription muxIn = In(u"In");
        if (muxControlsItsStream)
            muxIn.extras.push_back({IID_IAMStreamControl, muxControl});
        // The braces copy the pin descriptions, so their extras have to be pushed before this.
        camera = MakeFilter("Camera", {capture, preview});
        tee = MakeFilter("Tee", {In(u"In"), Out(u"Out", {VideoType(MEDIASUBTYPE_YUY2)})});
        mux = MakeFilter("Mux", {muxIn});
        for (TestFilter* f : {camera.Get(), tee.Get(), mux.Get()})
            ASSERT_EQ(graph->AddFilter(f, std::u16string(f->label.begin(), f->label.end()).c_str()), S_OK);
        // Pins are numbered in the order of their descriptions: camera pin 0 is Capture, tee pin 1
        // is Out.
        ASSERT_EQ(graph->ConnectDirect(camera->Pin(0), tee->Pin(0), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(tee->Pin(1), mux->Pin(0), nullptr), S_OK);
    }
    ComPtr<RecordingStreamControl> captureControl = MakeComObject<RecordingStreamControl>();
    ComPtr<RecordingStreamControl> previewControl = MakeComObject<RecordingStreamControl>();
    ComPtr<RecordingStreamControl> muxControl = MakeComObject<RecordingStreamControl>();
    ComPtr<TestFilter> camera, tee, mux;
};

using ControlStream = StreamControlFixture;

TEST_F(ControlStream, ControlsTheCapturePinAndTheMuxBehindIt)
{
    Build(true);
    REFERENCE_TIME stop = 5000000;
    EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, &stop, 1, 2),
              S_OK);
    // The cookies 1 and 2 are split: the capture pin reports the start and the mux the stop, each
    // getting 0 for the other. The capture pin is asked for an extra sample so that the mux, which
    // stops exactly, can see the stop time go by.
    EXPECT_EQ(captureControl->calls, (std::vector<std::string>{"StartAt(now,1)", "StopAt(5000000,extra,0)"}));
    EXPECT_EQ(muxControl->calls, (std::vector<std::string>{"StartAt(now,0)", "StopAt(5000000,exact,2)"}));
    EXPECT_TRUE(previewControl->calls.empty());
}

TEST_F(ControlStream, WithoutAFilterEveryCaptureFilterInTheGraphIsControlled)
{
    Build(true);
    REFERENCE_TIME never = MAX_TIME;
    EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr, &never, 0, 0), S_OK);
    // MAX_TIME is passed on as a plain number and not turned into the null that means now.
    EXPECT_EQ(captureControl->calls,
              (std::vector<std::string>{"StartAt(now,0)", "StopAt(" + std::to_string(MAX_TIME) + ",extra,0)"}));
    EXPECT_EQ(muxControl->calls.size(), 2u);
}

TEST_F(ControlStream, SaysSoWhenNothingDownstreamControlsItsStream)
{
    Build(false);
    EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, nullptr, 1, 2),
              S_FALSE);
    // With no controlling pin downstream, the capture pin itself gets the stop cookie 2, where it
    // got 0 before. S_FALSE is a success code: the capture pin has been controlled all the same.
    EXPECT_EQ(captureControl->calls, (std::vector<std::string>{"StartAt(now,1)", "StopAt(now,extra,2)"}));
}

TEST_F(ControlStream, FailsWhenNoPinOfTheCategoryControlsItsStream)
{
    Build(true);
    EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_STILL, nullptr, camera.Get(), nullptr, nullptr, 0, 0), E_FAIL);
    // The category fits the Capture pin, but its type is video, so the media type rules it out.
    EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, camera.Get(), nullptr, nullptr, 0, 0),
              E_FAIL);
    // Unlike the media type, which may be null, the category is required.
    EXPECT_EQ(builder->ControlStream(nullptr, nullptr, camera.Get(), nullptr, nullptr, 0, 0), E_POINTER);
    // None of the failed calls may have touched the pin on its way to the error.
    EXPECT_TRUE(captureControl->calls.empty());
}

} // namespace
