/*
 * Drives the filter graph through its COM interfaces: adding, naming and removing filters,
 * connecting pins, changing state, teardown and the forwarded video window. NewGraph gives each
 * test its own graph, and Chain supplies connected fakes with two branches leaving the source. The
 * fakes keep what the graph hands them, such as name, clock and run time, and write their state
 * changes to one shared log. PositionOf turns log entries into positions, so that tests can
 * compare the order of calls across filters.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"
#include "dshow/core/graph/PinQueries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace graphtest;
using dshow::MediaTypePattern;

namespace {

ComPtr<IGraphBuilder> NewGraph()
{
    dshow::RegisterClasses();
    ComPtr<IGraphBuilder> graph;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
              S_OK);
    return graph;
}

// The open subtype lets one pattern accept both the source's YUY2 and the transform's RGB24.
const MediaTypePattern kVideo{MEDIATYPE_Video, GUID_NULL};

// Source -> Transform -> Renderer, with a second branch Source -> Tap.
struct Chain {
    // Declared first because the filters below take it in their initializers; sharing one log is
    // what makes order across filters visible.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    ComPtr<TestFilter> source = MakeFilter("Source", {Out(u"Out", {VideoType(MEDIASUBTYPE_YUY2)}),
                                                      Out(u"Tap", {VideoType(MEDIASUBTYPE_YUY2)})},
                                           log);
    ComPtr<TestFilter> transform =
        MakeFilter("Transform", {In(u"In", {kVideo}), Out(u"Out", {VideoType(MEDIASUBTYPE_RGB24)})}, log);
    ComPtr<TestFilter> renderer = MakeFilter("Renderer", {In(u"In", {kVideo})}, log);
    ComPtr<TestFilter> tap = MakeFilter("Tap", {In(u"In")}, log);

    // Adds each filter under its own label, widened character by character, which works for plain
    // ASCII labels.
    void Build(IGraphBuilder* graph)
    {
        // Added upstream first, so the order of state changes cannot come from the order of adding.
        for (TestFilter* f : {source.Get(), transform.Get(), tap.Get(), renderer.Get()})
            ASSERT_EQ(graph->AddFilter(f, std::u16string(f->label.begin(), f->label.end()).c_str()), S_OK);
        // Both filters have to be in the graph by now, or ConnectDirect answers
        // VFW_E_NOT_IN_GRAPH.
        ASSERT_EQ(graph->ConnectDirect(source->Pin(0), transform->Pin(0), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(transform->Pin(1), renderer->Pin(0), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->Pin(1), tap->Pin(0), nullptr), S_OK);
    }
};

// Returns the index of the first match: in {"Pause Tap", "Pause Source"}, "Pause Source" gives 1.
// A missing entry fails the test and yields the log's size, so the caller can still compare.
std::size_t PositionOf(const std::vector<std::string>& log, const std::string& entry)
{
    auto it = std::find(log.begin(), log.end(), entry);
    EXPECT_NE(it, log.end()) << entry;
    return static_cast<std::size_t>(it - log.begin());
}

TEST(FilterGraph, AddFilterGivesUniqueNamesAndFindsThem)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<TestFilter> first = MakeFilter("a", {}), second = MakeFilter("b", {}), third = MakeFilter("c", {});
    ComPtr<TestFilter> fourth = MakeFilter("d", {});

    EXPECT_EQ(graph->AddFilter(first.Get(), u"MySmartTee"), S_OK);
    // A success code: the filter is in the graph, but under a changed name, which it learns on
    // joining.
    EXPECT_EQ(graph->AddFilter(second.Get(), u"MySmartTee"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->AddFilter(third.Get(), nullptr), S_OK);
    EXPECT_EQ(graph->AddFilter(fourth.Get(), u""), S_OK);
    // The same filter cannot join twice, even under a new name.
    EXPECT_TRUE(FAILED(graph->AddFilter(first.Get(), u"again")));

    EXPECT_EQ(first->graphName, u"MySmartTee");
    EXPECT_NE(second->graphName, u"MySmartTee");
    EXPECT_FALSE(third->graphName.empty());
    EXPECT_FALSE(fourth->graphName.empty());
    EXPECT_NE(third->graphName, fourth->graphName);
    EXPECT_EQ(static_cast<IFilterGraph*>(graph.Get()), first->graph);

    for (TestFilter* f : {first.Get(), second.Get(), third.Get(), fourth.Get()}) {
        ComPtr<IBaseFilter> found;
        ASSERT_EQ(graph->FindFilterByName(f->graphName.c_str(), found.Put()), S_OK);
        EXPECT_EQ(found.Get(), static_cast<IBaseFilter*>(f));
    }
    // Starts non-null to show that a failed lookup clears the pointer. It holds no reference of
    // its own, so overwriting it leaks nothing.
    IBaseFilter* missing = first.Get();
    EXPECT_EQ(graph->FindFilterByName(u"MyNothing", &missing), VFW_E_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph->EnumFilters(filters.Put()), S_OK);
    IBaseFilter* batch[5] = {};
    ULONG fetched = 0;
    // Asking for 5 when 4 are present gives a short batch and S_FALSE. The count also shows that
    // the refused second add left no entry behind.
    EXPECT_EQ(filters->Next(5, batch, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 4u);
    // Next hands out a reference with each filter, which the caller has to release.
    for (ULONG i = 0; i < fetched; ++i)
        batch[i]->Release();
}

TEST(FilterGraph, RemoveFilterBreaksItsConnectionsAndLeavesTheGraph)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    Chain chain;
    chain.Build(graph.Get());

    ASSERT_EQ(graph->RemoveFilter(chain.transform.Get()), S_OK);
    // Both ends of each broken connection must forget their peer, not just the removed filter's
    // pins.
    EXPECT_EQ(chain.source->Pin(0)->Peer(), nullptr);
    EXPECT_EQ(chain.renderer->Pin(0)->Peer(), nullptr);
    EXPECT_EQ(chain.transform->Pin(0)->Peer(), nullptr);
    EXPECT_EQ(chain.transform->graph, nullptr);
    EXPECT_EQ(ConnectionsOf(graph.Get()), std::vector<std::string>{"Source.Tap>Tap.In"});
    EXPECT_EQ(graph->RemoveFilter(chain.transform.Get()), VFW_E_NOT_FOUND);
}

TEST(FilterGraph, ConnectionsNeedBothFiltersInTheGraphAndAStoppedGraph)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    Chain chain;
    ASSERT_EQ(graph->AddFilter(chain.source.Get(), u"Source"), S_OK);
    // Only the source has been added so far; one end outside the graph is enough to refuse the
    // connection.
    EXPECT_EQ(graph->ConnectDirect(chain.source->Pin(0), chain.tap->Pin(0), nullptr), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph->Connect(chain.source->Pin(0), chain.tap->Pin(0)), VFW_E_NOT_IN_GRAPH);
    ASSERT_EQ(graph->AddFilter(chain.tap.Get(), u"Tap"), S_OK);

    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(graph->ConnectDirect(chain.source->Pin(0), chain.tap->Pin(0), nullptr), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(graph->ConnectDirect(chain.source->Pin(0), chain.tap->Pin(0), nullptr), S_OK);
    // Disconnect clears one pin only, so each end needs its own call.
    EXPECT_EQ(graph->Disconnect(chain.source->Pin(0)), S_OK);
    EXPECT_EQ(graph->Disconnect(chain.tap->Pin(0)), S_OK);
    EXPECT_EQ(chain.tap->Pin(0)->Peer(), nullptr);
}

TEST(FilterGraph, StateChangesGoDownstreamToUpstreamOnTheGraphClock)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    Chain chain;
    chain.Build(graph.Get());
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ComPtr<IMediaFilter> mediaFilter = graph.As<IMediaFilter>();
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(mediaFilter->GetSyncSource(clock.Put()), S_OK);
    // The filters must hold the graph's clock before the first state change, since run times are
    // given on it.
    for (TestFilter* f : {chain.source.Get(), chain.transform.Get(), chain.renderer.Get(), chain.tap.Get()})
        EXPECT_EQ(f->clock.Get(), clock.Get()) << f->label;

    // Checks order along each branch only; Tap against Renderer is left open. Downstream goes
    // first so that receivers are ready before the source sends. Clearing the log at the end keeps
    // old entries from satisfying the next check.
    auto expectOrder = [&](const std::string& verb) {
        const auto& log = chain.log->entries;
        EXPECT_LT(PositionOf(log, verb + " Renderer"), PositionOf(log, verb + " Transform"));
        EXPECT_LT(PositionOf(log, verb + " Transform"), PositionOf(log, verb + " Source"));
        EXPECT_LT(PositionOf(log, verb + " Tap"), PositionOf(log, verb + " Source"));
        chain.log->entries.clear();
    };

    // No valid state, so a GetState that writes nothing is noticed; 0 would pass for
    // State_Stopped.
    OAFilterState state = -1;
    ASSERT_EQ(control->Pause(), S_OK);
    expectOrder("Pause");
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);

    // Clock readings on either side of Run bracket the start time: with 100 before and 130 after,
    // a start from 100 to 130 is accepted.
    REFERENCE_TIME before = 0, after = 0;
    clock->GetTime(&before);
    ASSERT_EQ(control->Run(), S_OK);
    clock->GetTime(&after);
    expectOrder("Run");
    for (TestFilter* f : {chain.source.Get(), chain.transform.Get(), chain.renderer.Get(), chain.tap.Get()}) {
        EXPECT_EQ(f->state, State_Running);
        EXPECT_GE(f->runStart, before);
        EXPECT_LE(f->runStart, after);
        EXPECT_EQ(f->runStart, chain.source->runStart) << "one stream time for the whole graph";
    }

    ASSERT_EQ(control->Stop(), S_OK);
    expectOrder("Stop");
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    // Run from stopped cues the filters first.
    ASSERT_EQ(control->Run(), S_OK);
    // The log was cleared after Stop, so the entries found here come from this Run alone.
    const auto& log = chain.log->entries;
    // The source pauses last, so its entry ahead of the renderer's run shows that the whole chain
    // was paused by then.
    EXPECT_LT(PositionOf(log, "Pause Source"), PositionOf(log, "Run Renderer"));
    control->Stop();
}

TEST(FilterGraph, ReleasingTheGraphReleasesEveryFilter)
{
    // Declared outside the block so that the filters outlive the graph and can be examined
    // afterwards.
    Chain chain;
    {
        ComPtr<IGraphBuilder> graph = NewGraph();
        chain.Build(graph.Get());
        // Left running on purpose: releasing the graph has to stop the filters as well.
        graph.As<IMediaControl>()->Run();
        EXPECT_GT(chain.renderer->RefCount(), 1u);
    }
    for (TestFilter* f : {chain.source.Get(), chain.transform.Get(), chain.renderer.Get(), chain.tap.Get()}) {
        // The one reference left is the chain's own.
        EXPECT_EQ(f->RefCount(), 1u) << f->label;
        EXPECT_EQ(f->graph, nullptr) << f->label;
        EXPECT_EQ(f->state, State_Stopped) << f->label;
    }
    // A weak pointer does not keep the log alive. Once the chain is replaced, a leaked filter
    // still holding the log would keep it from expiring.
    std::weak_ptr<Log> log = chain.log;
    chain = Chain{};
    EXPECT_EQ(log.lock(), nullptr);
}

TEST(FilterGraph, VideoWindowIsAnsweredOnlyWhileAFilterOffersIt)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IVideoWindow> window;
    EXPECT_EQ(graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(window, nullptr);

    auto renderer = MakeFilter("Renderer", {In(u"In")});
    auto target = MakeComObject<TestVideoWindow>();
    renderer->AddExtra(IID_IVideoWindow, target);
    // The temporary's reference ends with this statement; from then on the graph's reference keeps
    // the filter alive.
    ASSERT_EQ(graph->AddFilter(MakeFilter("Other", {}).Get(), u"Other"), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), E_NOINTERFACE);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);

    ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), S_OK);
    // The window belongs to the graph's own COM identity, and calls on it are passed on to the
    // filter's window.
    EXPECT_TRUE(IsSameObject(window.Get(), graph.Get()));
    EXPECT_EQ(window->put_Owner(OAHWND(0x1234)), S_OK);
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    EXPECT_EQ(window->SetWindowPosition(0, 0, 320, 240), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_EQ(target->owner, OAHWND(0x1234));
    EXPECT_EQ(target->style, WS_CHILD | WS_CLIPSIBLINGS);
    // Left and top were 0, so the width 320 and the height 240 are also the right and bottom
    // edges.
    EXPECT_EQ(target->position.right, 320);
    EXPECT_EQ(target->position.bottom, 240);
    EXPECT_EQ(target->visible, OATRUE);

    ASSERT_EQ(graph->RemoveFilter(renderer.Get()), S_OK);
    ComPtr<IVideoWindow> again;
    EXPECT_EQ(graph->QueryInterface(IID_IVideoWindow, again.PutVoid()), E_NOINTERFACE);
    // The pointer itself stays valid, as it refers to the graph, but there is no longer a filter
    // to pass the call to.
    EXPECT_EQ(window->put_Visible(OAFALSE), E_NOINTERFACE) << "a reference kept from before reaches no renderer";
    // Still the earlier value: the OAFALSE did not reach the removed renderer.
    EXPECT_EQ(target->visible, OATRUE);
}

} // namespace
