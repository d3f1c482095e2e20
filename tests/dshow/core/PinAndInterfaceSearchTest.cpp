/*
 * Checks where the capture graph builder's FindInterface and FindPin look, and in what order, on
 * one fixed graph of four filters. Topology builds and links the graph and puts a marker interface
 * on just the filters and pins a case names, so the label of the marker that comes back tells
 * where the search stopped. Two tables hold the cases, and each row runs as its own test on a new
 * Topology. A null expected name means that the search has to fail.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"

#include <gtest/gtest.h>

#include <set>

using namespace graphtest;

namespace {

// Upstream.Out -> Camera.In; Camera.Capture (video only) -> Middle.In; Middle.Out -> Last.In.
// Camera.Preview is free. Every filter and pin may carry a marker named after it.
struct Topology {
    explicit Topology(const std::set<std::string>& markers)
    {
        // Takes the description by value and returns the changed copy. The label joins owner and
        // pin name, so the input of Camera is looked up as "Camera.In".
        auto pin = [&](PinDescription description, const std::string& owner) {
            std::string label = owner + "." + Narrow(description.name);
            if (markers.count(label))
                description.extras.push_back({IID_ITestMarker, MakeMarker(label)});
            return description;
        };
        upstream = MakeFilter("Upstream", {pin(Out(u"Out", {VideoType(MEDIASUBTYPE_YUY2)}), "Upstream")});
        // The order of the pins matters to the tables: among the outputs, Capture has index 0 and
        // Preview index 1.
        camera = MakeFilter("Camera",
                            {pin(In(u"In"), "Camera"),
                             pin(Out(u"Capture", {VideoType(MEDIASUBTYPE_YUY2)}, PIN_CATEGORY_CAPTURE), "Camera"),
                             pin(Out(u"Preview", {VideoType(MEDIASUBTYPE_YUY2), MajorType(MEDIATYPE_Interleaved)},
                                     PIN_CATEGORY_PREVIEW),
                                 "Camera")});
        middle = MakeFilter("Middle", {pin(In(u"In"), "Middle"), pin(Out(u"Out", {VideoType(MEDIASUBTYPE_YUY2)}), "Middle")});
        last = MakeFilter("Last", {pin(In(u"In"), "Last")});
        for (TestFilter* f : {upstream.Get(), camera.Get(), middle.Get(), last.Get()})
            if (markers.count(f->label))
                f->AddExtra(IID_ITestMarker, MakeMarker(f->label));

        dshow::RegisterClasses();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
        for (TestFilter* f : {upstream.Get(), camera.Get(), middle.Get(), last.Get()})
            graph->AddFilter(f, std::u16string(f->label.begin(), f->label.end()).c_str());
        // ConnectDirect puts no other filter in between, so the graph holds just these four.
        // Preview is left out on purpose, as the cases need one free output.
        graph->ConnectDirect(upstream->Pin(0), camera->Pin(u"In"), nullptr);
        graph->ConnectDirect(camera->Pin(u"Capture"), middle->Pin(u"In"), nullptr);
        graph->ConnectDirect(middle->Pin(u"Out"), last->Pin(0), nullptr);
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         builder.PutVoid());
        // The builder searches the graph it is given here, so this comes before any Find call.
        builder->SetFiltergraph(graph.Get());
    }

    ComPtr<TestFilter> upstream, camera, middle, last;
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
};

// Names all four filters and all seven pins. A misspelt label would raise no error; its marker
// would just be missing.
const std::set<std::string> kEverywhere{"Upstream", "Upstream.Out", "Camera",  "Camera.In", "Camera.Capture",
                                        "Camera.Preview", "Middle.In", "Middle", "Middle.Out", "Last", "Last.In"};

struct FindInterfaceCase {
    const char* name;
    std::set<std::string> markers;
    const GUID* category;
    const GUID* type;
    const char* found; // nullptr: not found
};

class FindInterfaceTable : public testing::TestWithParam<FindInterfaceCase> {};

// The order expected is the filter itself, its matching pins, everything downstream of those pins,
// then upstream.
TEST_P(FindInterfaceTable, SearchesInOrder)
{
    const FindInterfaceCase& c = GetParam();
    Topology topology(c.markers);
    ComPtr<ITestMarker> marker;
    HRESULT hr = topology.builder->FindInterface(c.category, c.type, topology.camera.Get(), IID_ITestMarker,
                                                 marker.PutVoid());
    if (c.found) {
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->Label(), c.found);
    } else {
        EXPECT_TRUE(FAILED(hr));
        // A failed search must also leave the out pointer null.
        EXPECT_EQ(marker, nullptr);
    }
}

const FindInterfaceCase kFindInterfaceCases[] = {
    {"TheFilterItselfFirst", kEverywhere, nullptr, nullptr, "Camera"},
    {"ThenItsPinsInOrder", {"Camera.In", "Camera.Capture", "Upstream"}, nullptr, nullptr, "Camera.In"},
    {"ACaptureVideoPinMatchesVideo", {"Camera.Capture", "Middle", "Upstream"}, &PIN_CATEGORY_CAPTURE,
     &MEDIATYPE_Video, "Camera.Capture"},
    {"AVideoOnlyCapturePinIsNoInterleavedPin", {"Camera.Capture"}, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
     nullptr},
    {"NorIsTheFilterDownstreamOfIt", {"Middle", "Upstream"}, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
     "Upstream"},
    {"TheCategoryLimitsThePins", {"Camera.In", "Camera.Preview", "Middle.In"}, &PIN_CATEGORY_CAPTURE,
     &MEDIATYPE_Video, "Middle.In"},
    {"DownstreamThePeerPinBeforeItsFilter", {"Middle.In", "Middle", "Upstream"}, &PIN_CATEGORY_CAPTURE,
     &MEDIATYPE_Video, "Middle.In"},
    {"DownstreamBeforeUpstream", {"Middle", "Upstream"}, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, "Middle"},
    {"DownstreamAllTheWay", {"Last", "Upstream"}, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, "Last"},
    {"AFreePreviewPinHasNothingDownstream", {"Last", "Upstream"}, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
     "Upstream"},
    {"UpstreamThePeerPinBeforeItsFilter", {"Upstream.Out", "Upstream"}, nullptr, nullptr, "Upstream.Out"},
    {"UpstreamOnly", {"Camera", "Middle", "Upstream"}, &LOOK_UPSTREAM_ONLY, nullptr, "Upstream"},
    {"UpstreamOnlySkipsTheFilter", {"Camera", "Middle"}, &LOOK_UPSTREAM_ONLY, nullptr, nullptr},
    {"DownstreamOnly", {"Camera", "Last", "Upstream"}, &LOOK_DOWNSTREAM_ONLY, nullptr, "Last"},
    {"NowhereAtAll", {}, nullptr, nullptr, nullptr},
};

// GoogleTest wants unique names of letters and digits, hence the run-together names in the table.
INSTANTIATE_TEST_SUITE_P(Cases, FindInterfaceTable, testing::ValuesIn(kFindInterfaceCases),
                         [](const testing::TestParamInfo<FindInterfaceCase>& info) { return std::string(info.param.name); });

struct FindPinCase {
    const char* name;
    const char16_t* givenPin; // ask about this pin instead of the filter
    PIN_DIRECTION direction;
    const GUID* category;
    const GUID* type;
    BOOL unconnected;
    // Counts matching pins only, from 0.
    int index;
    const char* found; // pin name, nullptr: E_FAIL
};

class FindPinTable : public testing::TestWithParam<FindPinCase> {};

TEST_P(FindPinTable, FindsTheNthMatchingPin)
{
    const FindPinCase& c = GetParam();
    Topology topology({});
    // Both arms must have one type, so the pin is cast to IPin and from there to IUnknown.
    IUnknown* source = c.givenPin ? static_cast<IUnknown*>(static_cast<IPin*>(topology.camera->Pin(c.givenPin)))
                                  : topology.camera->Identity();
    ComPtr<IPin> pin;
    HRESULT hr = topology.builder->FindPin(source, c.direction, c.category, c.type, c.unconnected, c.index, pin.Put());
    if (!c.found) {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(pin, nullptr);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted filter; without this Release the camera would outlive the
    // test.
    info.pFilter->Release();
    EXPECT_EQ(Narrow(info.achName), c.found);
}

// Capture is connected, so with unconnected set to TRUE Preview moves up to index 0, and the only
// input, linked to Upstream, drops out. For a given pin the index plays no part: 5 still finds
// Preview, while Capture fails because it is not free.
const FindPinCase kFindPinCases[] = {
    {"FirstOutput", nullptr, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, "Capture"},
    {"SecondOutput", nullptr, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1, "Preview"},
    {"NoThirdOutput", nullptr, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 2, nullptr},
    {"FirstFreeOutput", nullptr, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, "Preview"},
    {"ByCategory", nullptr, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, "Preview"},
    {"ByCategoryAndType", nullptr, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0, "Capture"},
    {"CategoryWithoutTheType", nullptr, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, FALSE, 0,
     nullptr},
    {"ByTypeAlone", nullptr, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Interleaved, FALSE, 0, "Preview"},
    {"Input", nullptr, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, "In"},
    {"NoFreeInput", nullptr, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, nullptr},
    {"AGivenPinThatMatches", u"Preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, TRUE, 5, "Preview"},
    {"AGivenPinThatDoesNot", u"Capture", PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindPinTable, testing::ValuesIn(kFindPinCases),
                         [](const testing::TestParamInfo<FindPinCase>& info) { return std::string(info.param.name); });

} // namespace
