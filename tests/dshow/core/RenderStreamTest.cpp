/*
 * Calls RenderStream on a capture graph builder and checks what it leaves in the filter graph,
 * written out as "Filter.Pin>Filter.Pin" connections and a list of filter names. The fixture
 * creates graph and builder through COM, with the default renderers and the Smart Tee replaced by
 * test factories or by nothing. Each table case makes one call on a fresh graph and compares both
 * lists, so a failed call must leave neither a connection nor an extra filter behind. The single
 * tests cover what one call cannot show: which graph the builder holds, a tee shared by two calls,
 * a split stream and filters that were not added.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"
#include "dshow/core/graph/TransformRegistry.h"

#include <gtest/gtest.h>

using namespace graphtest;
using dshow::MediaTypePattern;

namespace {

// GUID_NULL as the subtype matches whatever subtype is offered: with it the compressor takes the
// camera's kSubtypeA.
const MediaTypePattern kAnyVideo{MEDIATYPE_Video, GUID_NULL};

// Member order matters here. The factories come before the overrides that use them, and graph and
// builder come last, so they are released first, while the overrides still stand.
struct BuilderFixture : testing::Test {
    void SetUp() override
    {
        // The overrides are already in place at this point, since members are constructed before
        // SetUp runs.
        dshow::RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        // From here on the builder works on the same graph that Add fills; a source, intermediate
        // or sink from elsewhere is refused with VFW_E_NOT_IN_GRAPH.
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    }
    // Adds the filter under its own label, which is the name the expected connections use. The
    // label is widened char by char, so it has to be plain ASCII. A failed assertion leaves only
    // this function, not the test that called it.
    void Add(TestFilter* filter)
    {
        ASSERT_EQ(graph->AddFilter(filter, std::u16string(filter->label.begin(), filter->label.end()).c_str()), S_OK);
    }

    // Default renderers and the Smart Tee as the class table hands them out. The video
    // renderer takes two subtypes only, the compressor's output not among them.
    FilterFactory videoRenderer{"VideoRenderer",
                                {In(u"In", {{MEDIATYPE_Video, kSubtypeA}, {MEDIATYPE_Video, kSubtypeB}})},
                                nullptr,
                                CLSID_VideoRenderer};
    // Both outputs offer kSubtypeA, which the video renderer accepts, so either can be rendered
    // without a converter; only the category tells them apart.
    FilterFactory smartTee{"SmartTee",
                           {In(u"Input", {kAnyVideo}), Out(u"Capture", {VideoType(kSubtypeA)}, PIN_CATEGORY_CAPTURE),
                            Out(u"Preview", {VideoType(kSubtypeA)}, PIN_CATEGORY_PREVIEW)},
                           nullptr,
                           CLSID_SmartTee};
    com::ScopedClassOverride videoRendererClass{CLSID_VideoRenderer, videoRenderer.Factory()};
    com::ScopedClassOverride smartTeeClass{CLSID_SmartTee, smartTee.Factory()};
    // With null in place of a factory there is no audio renderer to create, which the case
    // AudioWithoutAnAudioRenderer relies on. The interleaved test puts a factory of its own over
    // the first of these two.
    com::ScopedClassOverride noDirectSound{CLSID_DSoundRender, nullptr};
    com::ScopedClassOverride noAudioRenderer{CLSID_AudioRender, nullptr};

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
};

using CaptureGraphBuilder = BuilderFixture;

TEST_F(CaptureGraphBuilder, KeepsTheFirstGraphItIsGiven)
{
    ComPtr<IGraphBuilder> other;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, other.PutVoid()),
              S_OK);
    EXPECT_TRUE(FAILED(builder->SetFiltergraph(other.Get())));
    ComPtr<IGraphBuilder> current;
    ASSERT_EQ(builder->GetFiltergraph(current.Put()), S_OK);
    EXPECT_EQ(current, graph);
    // AddRef returns the new count: one for `other` and one for this call make 2. Had the builder
    // held on to the refused graph, it would be 3. The Release below takes the extra reference
    // back.
    EXPECT_EQ(other->AddRef(), 2u) << "the refused graph was not kept";
    other->Release();
}

TEST_F(CaptureGraphBuilder, AFreshBuilderMakesItsOwnGraph)
{
    ComPtr<ICaptureGraphBuilder2> fresh;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               fresh.PutVoid()),
              S_OK);
    auto camera = MakeFilter("Camera", {Out(u"Out", {VideoType(kSubtypeA)})});
    Add(camera.Get());
    // The camera is in the fixture's graph, and this builder was never given that one, so the
    // source counts as foreign.
    EXPECT_EQ(fresh->RenderStream(nullptr, &MEDIATYPE_Video, camera->Identity(), nullptr, nullptr),
              VFW_E_NOT_IN_GRAPH);
    ComPtr<IGraphBuilder> own;
    ASSERT_EQ(fresh->GetFiltergraph(own.Put()), S_OK);
    EXPECT_NE(own, graph);
}

// One RenderStream call and the graph it must leave. The fields down to `sink` set up the call,
// the rest is what is expected.
struct RenderCase {
    const char* name;
    const GUID* category;
    const GUID* type;
    // Connects the camera's Capture pin to Busy before the call. That connection is no work of the
    // builder's, so it has to be among the expected ones even where the call fails.
    bool captureAlreadyConnected;
    const char16_t* sourcePin; // render from this pin instead of the filter
    bool intermediate;
    const char* sink; // "Mux", "Picky" or nullptr for the default renderer
    HRESULT expected; // S_FALSE here: any failure
    // Compared as a whole, order included; the entries are written in alphabetical order.
    std::vector<std::string> connections;
    // Only the filters the call itself adds; the five the test puts in are prepended there.
    std::vector<std::string> filters;
};

class RenderStreamTable : public BuilderFixture, public testing::WithParamInterface<RenderCase> {};

TEST_P(RenderStreamTable, ConnectsTheChainOrLeavesTheGraphAsItWas)
{
    const RenderCase& c = GetParam();
    // Capture comes before Still and offers the same type, so a search without a category reaches
    // Still only when Capture is taken. Audio has no category and is found by its type alone.
    auto camera = MakeFilter("Camera", {Out(u"Capture", {VideoType(kSubtypeA)}, PIN_CATEGORY_CAPTURE),
                                        Out(u"Still", {VideoType(kSubtypeA)}, PIN_CATEGORY_STILL),
                                        Out(u"Audio", {AudioType()})});
    auto busy = MakeFilter("Busy", {In(u"In")});
    // Puts out kSubtypeC, which neither the default video renderer (A and B) nor Picky (D)
    // accepts. A chain through it to either one therefore fails at its second link, after the
    // first could be made, and that first link has to be undone.
    auto compressor = MakeFilter("Compressor", {In(u"In", {kAnyVideo}), Out(u"Out", {VideoType(kSubtypeC)})});
    auto mux = MakeFilter("Mux", {In(u"In")});
    auto picky = MakeFilter("Picky", {In(u"In", {{MEDIATYPE_Video, kSubtypeD}})});
    // All five go in whether or not the case uses them, so the list of filter names starts the
    // same way each time.
    for (TestFilter* f : {camera.Get(), busy.Get(), compressor.Get(), mux.Get(), picky.Get()})
        Add(f);
    if (c.captureAlreadyConnected) {
        ASSERT_EQ(graph->ConnectDirect(camera->Pin(u"Capture"), busy->Pin(0), nullptr), S_OK);
    }

    IUnknown* source = c.sourcePin ? static_cast<IUnknown*>(static_cast<IPin*>(camera->Pin(c.sourcePin)))
                                   : camera->Identity();
    IBaseFilter* sink = !c.sink ? nullptr : std::string(c.sink) == "Mux" ? mux.Get() : picky.Get();
    HRESULT hr =
        builder->RenderStream(c.category, c.type, source, c.intermediate ? compressor.Get() : nullptr, sink);
    // S_FALSE can stand for "any failure" because it is itself a success code and no case expects
    // it as a real result.
    if (c.expected == S_FALSE) {
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    } else {
        EXPECT_EQ(hr, c.expected) << std::hex << hr;
    }

    // Checked after failures too: this is where a half-built chain or a leftover Smart Tee would
    // show.
    EXPECT_EQ(ConnectionsOf(graph.Get()), c.connections);
    std::vector<std::string> filters{"Camera", "Busy", "Compressor", "Mux", "Picky"};
    filters.insert(filters.end(), c.filters.begin(), c.filters.end());
    EXPECT_EQ(FilterNamesOf(graph.Get()), filters);
}

// With Capture already taken, asking for no category moves on to Still, while asking for the
// capture category fails, as Still belongs to another one. A preview by way of a Smart Tee
// succeeds with VFW_S_NOPREVIEWPIN instead of S_OK. With Picky as its sink the same route fails,
// because the tee offers kSubtypeA and Picky takes only kSubtypeD, and the tee must leave the
// graph again.
const RenderCase kRenderCases[] = {
    {"SourceToSink", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, false, nullptr, false, "Mux", S_OK,
     {"Camera.Capture>Mux.In"}, {}},
    {"SourceThroughIntermediateToSink", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, false, nullptr, true, "Mux", S_OK,
     {"Camera.Capture>Compressor.In", "Compressor.Out>Mux.In"}, {}},
    {"NoSinkGoesToTheDefaultRenderer", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, false, nullptr, false, nullptr, S_OK,
     {"Camera.Capture>Video Renderer.In"}, {"Video Renderer"}},
    {"NoCategoryTakesTheFirstFreeOutputOfTheType", nullptr, &MEDIATYPE_Video, true, nullptr, false, "Mux", S_OK,
     {"Camera.Capture>Busy.In", "Camera.Still>Mux.In"}, {}},
    {"NoCategoryAudio", nullptr, &MEDIATYPE_Audio, false, nullptr, false, "Mux", S_OK, {"Camera.Audio>Mux.In"}, {}},
    {"FromAPin", nullptr, nullptr, false, u"Still", false, "Mux", S_OK, {"Camera.Still>Mux.In"}, {}},
    {"FromAConnectedPin", nullptr, nullptr, true, u"Capture", false, "Mux", S_FALSE, {"Camera.Capture>Busy.In"}, {}},
    {"NoFreePinOfTheCategory", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, true, nullptr, false, "Mux", S_FALSE,
     {"Camera.Capture>Busy.In"}, {}},
    {"NoPinOfTheType", nullptr, &MEDIATYPE_Interleaved, false, nullptr, false, "Mux", S_FALSE, {}, {}},
    {"TypeNobodyAcceptsUndoesTheIntermediate", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, false, nullptr, true,
     "Picky", S_FALSE, {}, {}},
    {"NoRendererForTheTypeUndoesTheIntermediate", nullptr, &MEDIATYPE_Video, false, nullptr, true, nullptr, S_FALSE,
     {}, {}},
    {"AudioWithoutAnAudioRenderer", nullptr, &MEDIATYPE_Audio, false, nullptr, false, nullptr, S_FALSE, {}, {}},
    {"PreviewWithoutAPreviewPinGoesThroughASmartTee", &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, false, nullptr, false,
     "Mux", VFW_S_NOPREVIEWPIN, {"Camera.Capture>Smart Tee.Input", "Smart Tee.Preview>Mux.In"}, {"Smart Tee"}},
    {"PreviewThroughASmartTeeThatFailsFurtherOnIsUndone", &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, false, nullptr,
     false, "Picky", S_FALSE, {}, {}},
};

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Cases, RenderStreamTable, testing::ValuesIn(kRenderCases),
                         [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST_F(CaptureGraphBuilder, APreviewFromACaptureAlreadyFeedingASmartTeeUsesThatTee)
{
    auto camera = MakeFilter("Camera", {Out(u"Capture", {VideoType(kSubtypeA)}, PIN_CATEGORY_CAPTURE)});
    Add(camera.Get());
    ComPtr<IBaseFilter> tee;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.PutVoid()), S_OK);
    ASSERT_EQ(graph->AddFilter(tee.Get(), u"MySmartTee"), S_OK);
    // Uses the tee as an ordinary sink, which connects Camera.Capture to its input and leaves the
    // camera without a free output.
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, camera->Identity(), nullptr, tee.Get()), S_OK);

    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera->Identity(), nullptr, nullptr),
              VFW_S_NOPREVIEWPIN);
    EXPECT_EQ(ConnectionsOf(graph.Get()), (std::vector<std::string>{"Camera.Capture>MySmartTee.Input",
                                                                     "MySmartTee.Preview>Video Renderer.In"}));
    // The one tee counted is the one this test created; a second would mean the preview had not
    // used the tee already connected.
    EXPECT_EQ(smartTee.made->size(), 1u);
}

TEST_F(CaptureGraphBuilder, ACaptureSharedWithThePreviewIsRenderedFromTheSmartTeesCaptureOutput)
{
    auto camera = MakeFilter("Camera", {Out(u"Capture", {VideoType(kSubtypeA)}, PIN_CATEGORY_CAPTURE)});
    auto compressor = MakeFilter("Compressor", {In(u"In", {kAnyVideo}), Out(u"Out", {VideoType(kSubtypeC)})});
    auto mux = MakeFilter("Mux", {In(u"In")});
    for (TestFilter* f : {camera.Get(), compressor.Get(), mux.Get()})
        Add(f);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera->Identity(), nullptr, nullptr),
              VFW_S_NOPREVIEWPIN);

    // The camera's only output now feeds the tee, so the capture stream has to start at the tee's
    // Capture pin, yet the caller still names the camera as its source.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera->Identity(), compressor.Get(),
                                    mux.Get()),
              S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camera.Capture>Smart Tee.Input", "Compressor.Out>Mux.In",
                                        "Smart Tee.Capture>Compressor.In", "Smart Tee.Preview>Video Renderer.In"}));
    EXPECT_EQ(smartTee.made->size(), 1u);
    // The tee's capture output is taken now: a second capture stream has nowhere to start.
    EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera->Identity(), nullptr,
                                             mux.Get())));
}

// Follows one stream through filters the graph has to find by itself. The splitter takes the
// interleaved type and gives DV video and audio. The video renderer takes only kSubtypeA and
// kSubtypeB, so the video half needs the decoder, which turns kSubtypeDv into kSubtypeB; the audio
// half goes straight to the audio renderer.
TEST_F(CaptureGraphBuilder, AnInterleavedStreamWithoutASinkIsSplitAndBothHalvesRendered)
{
    constexpr CLSID kSplitter = MakeGuid("0C0C0C0C-2222-4000-8000-000000000001");
    constexpr CLSID kDecoder = MakeGuid("0C0C0C0C-2222-4000-8000-000000000002");
    FilterFactory audioRenderer{"AudioRenderer", {In(u"In", {{MEDIATYPE_Audio, GUID_NULL}})}, nullptr, CLSID_DSoundRender};
    FilterFactory splitter{"Splitter",
                           {In(u"In", {{MEDIATYPE_Interleaved, GUID_NULL}}), Out(u"Video", {VideoType(kSubtypeDv)}),
                            Out(u"Audio", {AudioType()})},
                           nullptr,
                           kSplitter};
    FilterFactory decoder{"Decoder", {In(u"In", {{MEDIATYPE_Video, kSubtypeDv}}), Out(u"Out", {VideoType(kSubtypeB)})},
                          nullptr,
                          kDecoder};
    com::ScopedClassOverride audioClass(CLSID_DSoundRender, audioRenderer.Factory());
    com::ScopedClassOverride splitterClass(kSplitter, splitter.Factory());
    com::ScopedClassOverride decoderClass(kDecoder, decoder.Factory());
    // The class override makes the splitter creatable, while this entry lets the graph find it by
    // input type. The name given here is the one that shows in the connections: "DV Splitter", not
    // the factory's "Splitter".
    dshow::ScopedTransformRegistration splitterEntry(
        {kSplitter, u"DV Splitter", dshow::MERIT_NORMAL, {{MEDIATYPE_Interleaved, kSubtypeDv}}, {}});
    dshow::ScopedTransformRegistration decoderEntry(
        {kDecoder, u"DV Decoder", dshow::MERIT_NORMAL, {{MEDIATYPE_Video, kSubtypeDv}}, {}});

    auto camcorder = MakeFilter("Camcorder", {Out(u"DV", {MajorType(MEDIATYPE_Interleaved, kSubtypeDv)},
                                                  PIN_CATEGORY_CAPTURE)});
    Add(camcorder.Get());
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, camcorder->Identity(), nullptr, nullptr), S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camcorder.DV>DV Splitter.In", "DV Decoder.Out>Video Renderer.In",
                                        "DV Splitter.Audio>Audio Renderer.In", "DV Splitter.Video>DV Decoder.In"}));
}

// The outsider's input takes any type, so the refusals can only come from its not being in the
// graph. It is tried as sink and as intermediate, and its pin must stay unconnected after both.
TEST_F(CaptureGraphBuilder, FiltersOutsideTheGraphAreRefused)
{
    auto camera = MakeFilter("Camera", {Out(u"Out", {VideoType(kSubtypeA)})});
    auto outsider = MakeFilter("Outsider", {In(u"In")});
    Add(camera.Get());
    EXPECT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, camera->Identity(), nullptr, outsider.Get()),
              VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, camera->Identity(), outsider.Get(), nullptr),
              VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(outsider->Pin(0)->Peer(), nullptr);
}

} // namespace
