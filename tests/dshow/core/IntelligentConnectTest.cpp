/*
 * Drives Connect and Render of the filter graph with test filters and checks which extra filters
 * the graph puts between two pins. Each test adds its own filters to a fresh graph, registers
 * converters through local objects and asks for a connection. The result is read back as strings
 * such as "Camera.Out>Sink.In", which show the path the graph chose. A shared log counts live
 * filters, so the failure tests can also show that nothing the graph tried is kept.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"
#include "dshow/core/graph/IntelligentConnect.h"

#include <gtest/gtest.h>

using namespace graphtest;
using dshow::MediaTypePattern;
using dshow::ScopedTransformRegistration;
using dshow::TransformEntry;

namespace {

constexpr CLSID CLSID_TestConverter = MakeGuid("0C0C0C0C-1111-4000-8000-000000000001");
constexpr CLSID CLSID_TestRgbWidener = MakeGuid("0C0C0C0C-1111-4000-8000-000000000002");
constexpr CLSID CLSID_TestSplitter = MakeGuid("0C0C0C0C-1111-4000-8000-000000000003");
constexpr CLSID CLSID_TestDecoder = MakeGuid("0C0C0C0C-1111-4000-8000-000000000004");

MediaTypePattern Video(const GUID& subtype) { return {MEDIATYPE_Video, subtype}; }

// A registered transform from one video subtype to another.
struct Converter {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    FilterFactory recipe;
    com::ScopedClassOverride override;
    // Members are built in declaration order and destroyed in reverse: the recipe needs the log,
    // the override needs the recipe's factory, and the entry goes away before the class it names.
    ScopedTransformRegistration registration;

    // The label serves twice, as the filter's label and, widened, as the name in the entry. Pin
    // and entry must agree on both subtypes, or the graph would pick a converter whose pins then
    // refuse.
    Converter(CLSID clsid, std::string label, GUID from, GUID to, DWORD merit = dshow::MERIT_NORMAL)
        : recipe{label, {In(u"In", {Video(from)}), Out(u"Out", {VideoType(to)})}, log, clsid},
          override(clsid, recipe.Factory()),
          registration(TransformEntry{clsid, std::u16string(label.begin(), label.end()), merit, {Video(from)},
                                      {Video(to)}})
    {
    }
};

struct Fixture : testing::Test {
    void SetUp() override
    {
        // Has to come before CoCreateInstance, which looks up CLSID_FilterGraph among the
        // registered classes.
        dshow::RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
    }
    // Accepts any success code, not only S_OK. A failed ASSERT here returns from Add alone, so the
    // calling test runs on.
    void Add(TestFilter* filter) { ASSERT_TRUE(SUCCEEDED(graph->AddFilter(filter, Wide(filter->label).c_str()))); }
    // Widens char by char, which is right only for ASCII labels.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    ComPtr<IGraphBuilder> graph;
    ComPtr<TestFilter> camera = MakeFilter("Camera", {Out(u"Out", {VideoType(kSubtypeA)})});
};

using IntelligentConnect = Fixture;

TEST_F(IntelligentConnect, ADirectConnectionNeedsNoConverter)
{
    // Registered although it is not needed: only then does its absence from the graph show that
    // the direct connection was tried first.
    Converter converter(CLSID_TestConverter, "Converter", kSubtypeA, kSubtypeB);
    auto sink = MakeFilter("Sink", {In(u"In", {Video(kSubtypeA)})});
    Add(camera.Get());
    Add(sink.Get());
    ASSERT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()), std::vector<std::string>{"Camera.Out>Sink.In"});
    EXPECT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), VFW_E_ALREADY_CONNECTED);
    EXPECT_TRUE(converter.recipe.made->empty());
}

TEST_F(IntelligentConnect, InsertsARegisteredConverterWhenTheDirectConnectionIsRefused)
{
    auto sink = MakeFilter("Sink", {In(u"In", {Video(kSubtypeB)})});
    Add(camera.Get());
    Add(sink.Get());
    EXPECT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), VFW_E_CANNOT_CONNECT) << "nothing registered yet";

    // Registered after the graph was created and had already failed once, so the graph must look
    // up the converters at each Connect rather than keep an earlier answer.
    Converter converter(CLSID_TestConverter, "Converter", kSubtypeA, kSubtypeB);
    ASSERT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camera.Out>Converter.In", "Converter.Out>Sink.In"}));
}

TEST_F(IntelligentConnect, PrefersTheConverterOfHigherMerit)
{
    // Both converters turn A into B, and the weaker one is registered first, so taking the first
    // match would give the wrong path.
    Converter unlikely(CLSID_TestRgbWidener, "Unlikely", kSubtypeA, kSubtypeB,
                       dshow::MERIT_UNLIKELY);
    Converter preferred(CLSID_TestConverter, "Preferred", kSubtypeA, kSubtypeB,
                        dshow::MERIT_PREFERRED);
    auto sink = MakeFilter("Sink", {In(u"In", {Video(kSubtypeB)})});
    Add(camera.Get());
    Add(sink.Get());
    ASSERT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camera.Out>Preferred.In", "Preferred.Out>Sink.In"}));
    EXPECT_TRUE(unlikely.recipe.made->empty());
}

TEST_F(IntelligentConnect, ChainsTwoConverters)
{
    // No single entry leads from A to C: the graph has to go A to B through ToB, then B to C
    // through ToC.
    Converter first(CLSID_TestConverter, "ToB", kSubtypeA, kSubtypeB);
    Converter second(CLSID_TestRgbWidener, "ToC", kSubtypeB, kSubtypeC);
    auto sink = MakeFilter("Sink", {In(u"In", {Video(kSubtypeC)})});
    Add(camera.Get());
    Add(sink.Get());
    ASSERT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), S_OK);
    EXPECT_EQ(ConnectionsOf(graph.Get()), (std::vector<std::string>{"Camera.Out>ToB.In", "ToB.Out>ToC.In",
                                                                     "ToC.Out>Sink.In"}));
}

TEST_F(IntelligentConnect, RemovesTheConverterAgainWhenTheConnectionFailsFurtherOn)
{
    // The converter accepts the camera's A but yields B, while the sink takes only D. The first
    // link can be made and the second cannot, which forces the graph to undo its work.
    Converter converter(CLSID_TestConverter, "Converter", kSubtypeA, kSubtypeB);
    auto sink = MakeFilter("Sink", {In(u"In", {Video(kSubtypeD)})});
    Add(camera.Get());
    Add(sink.Get());

    EXPECT_EQ(graph->Connect(camera->Pin(0), sink->Pin(0)), VFW_E_CANNOT_CONNECT);
    // Without this check the test would also pass if the graph had never tried the converter.
    ASSERT_FALSE(converter.recipe.made->empty()) << "the converter was tried";
    EXPECT_EQ(FilterNamesOf(graph.Get()), (std::vector<std::string>{"Camera", "Sink"}));
    EXPECT_TRUE(ConnectionsOf(graph.Get()).empty());
    // Leaving the graph is not enough: a reference kept anywhere would hold the count above 0.
    EXPECT_EQ(converter.log->alive, 0) << "the graph let go of every converter it tried";
}

// Replaces the renderer classes for the life of the object, so Render ends in test filters. The
// video one takes only B, so the camera's A needs a converter on the way.
struct RendererOverrides {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    FilterFactory video{"VideoRenderer", {In(u"In", {Video(kSubtypeB)})}, log, CLSID_VideoRenderer};
    FilterFactory audio{"AudioRenderer", {In(u"In", {{MEDIATYPE_Audio, GUID_NULL}})}, log, CLSID_AudioRender};
    com::ScopedClassOverride videoOverride{CLSID_VideoRenderer, video.Factory()};
    // A null factory stands in for this class, and the tests expect Render to end at the
    // CLSID_AudioRender filter instead.
    com::ScopedClassOverride noDirectSound{CLSID_DSoundRender, nullptr};
    com::ScopedClassOverride audioOverride{CLSID_AudioRender, audio.Factory()};
};

TEST_F(IntelligentConnect, RenderUsesTheDefaultRendererOfTheMajorType)
{
    RendererOverrides renderers;
    Converter converter(CLSID_TestConverter, "Converter", kSubtypeA, kSubtypeB);
    auto microphone = MakeFilter("Microphone", {Out(u"Out", {AudioType()})});
    Add(camera.Get());
    Add(microphone.Get());

    EXPECT_EQ(graph->Render(camera->Pin(0)), S_OK);
    EXPECT_EQ(graph->Render(microphone->Pin(0)), S_OK);
    // "Video Renderer" and "Audio Renderer", with a space, are not the recipes' labels but the
    // names the filters go by in the graph.
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camera.Out>Converter.In", "Converter.Out>Video Renderer.In",
                                        "Microphone.Out>Audio Renderer.In"}));
    EXPECT_EQ(graph->Render(camera->Pin(0)), VFW_E_ALREADY_CONNECTED);
}

TEST_F(IntelligentConnect, RenderSplitsAnInterleavedStreamAndRendersBothHalves)
{
    RendererOverrides renderers;
    Converter decoder(CLSID_TestDecoder, "Decoder", kSubtypeDv, kSubtypeB);
    FilterFactory splitter{"Splitter",
                           {In(u"In", {{MEDIATYPE_Interleaved, GUID_NULL}}), Out(u"Video", {VideoType(kSubtypeDv)}),
                            Out(u"Audio", {AudioType()})},
                           nullptr,
                           CLSID_TestSplitter};
    com::ScopedClassOverride splitterClass(CLSID_TestSplitter, splitter.Factory());
    // The entry lists no output types, so the graph can learn what the splitter yields only from
    // its pins.
    ScopedTransformRegistration splitterEntry(TransformEntry{
        CLSID_TestSplitter, u"Splitter", dshow::MERIT_NORMAL, {{MEDIATYPE_Interleaved, kSubtypeDv}}, {}});
    auto camcorder = MakeFilter("Camcorder", {Out(u"DV", {MajorType(MEDIATYPE_Interleaved, kSubtypeDv)})});
    Add(camcorder.Get());

    EXPECT_EQ(graph->Render(camcorder->Pin(0)), S_OK);
    // The list is in alphabetical order, not in order of flow. The video runs Camcorder, Splitter,
    // Decoder, Video Renderer; the audio goes from the splitter straight to its renderer.
    EXPECT_EQ(ConnectionsOf(graph.Get()),
              (std::vector<std::string>{"Camcorder.DV>Splitter.In", "Decoder.Out>Video Renderer.In",
                                        "Splitter.Audio>Audio Renderer.In", "Splitter.Video>Decoder.In"}));
}

TEST_F(IntelligentConnect, ATypeNoRendererTakesLeavesNothingBehind)
{
    // No converter is registered here, so the camera's A cannot reach the video renderer, which
    // wants B.
    RendererOverrides renderers;
    Add(camera.Get());
    EXPECT_EQ(graph->Render(camera->Pin(0)), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(FilterNamesOf(graph.Get()), std::vector<std::string>{"Camera"});
    EXPECT_EQ(renderers.log->alive, 0);
}

} // namespace
