/*
 * Drives the filter graph's event queue from both ends: IMediaEventSink::Notify puts events in,
 * IMediaEventEx::GetEvent takes them out, and both interfaces belong to the one graph object a
 * test creates. Some events come from a second thread, as they would from a streaming filter.
 * Whoever takes an event must hand its parameters back through FreeEventParams, because a queued
 * event can hold a reference on an object.
 */
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/GraphTestFilters.h"
#include "support/MessageWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace graphtest;

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;

ComPtr<IMediaEventEx> NewGraphEvents()
{
    dshow::RegisterClasses();
    ComPtr<IMediaEventEx> events;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaEventEx, events.PutVoid()),
              S_OK);
    return events;
}

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

std::vector<Event> Drain(IMediaEventEx* events)
{
    std::vector<Event> drained;
    Event e{};
    // The timeout of 0 makes GetEvent return at once, so the loop ends when the queue is empty.
    // The parameters are freed right after the copy, so the returned events are plain values: a
    // pointer in them no longer holds its object.
    while (events->GetEvent(&e.code, &e.param1, &e.param2, 0) == S_OK) {
        drained.push_back(e);
        EXPECT_EQ(events->FreeEventParams(e.code, e.param1, e.param2), S_OK);
    }
    return drained;
}

TEST(GraphEvents, EventsFromAStreamingThreadPostTheMessageAndGetEventDrainsThem)
{
    ComPtr<IMediaEventEx> events = NewGraphEvents();
    testsupport::MessageWindow window;
    ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_GRAPHNOTIFY, 77), S_OK);

    ComPtr<IMediaEventSink> sink = events.As<IMediaEventSink>();
    ASSERT_TRUE(sink);
    std::thread streaming([&] {
        sink->Notify(EC_ERRORABORT, E_FAIL, 0);
        sink->Notify(EC_REPAINT, 0, 0);
        sink->Notify(EC_ERRORABORT, VFW_E_RUNTIME_ERROR, 0);
    });
    streaming.join();

    window.PumpUntil(3);
    ASSERT_EQ(window.received.size(), 3u);
    for (const auto& m : window.received) {
        EXPECT_EQ(m.message, WM_GRAPHNOTIFY);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 77);
    }

    std::vector<Event> drained = Drain(events.Get());
    ASSERT_EQ(drained.size(), 3u);
    EXPECT_EQ(drained[0].code, EC_ERRORABORT);
    EXPECT_EQ(drained[0].param1, E_FAIL);
    EXPECT_EQ(drained[1].code, EC_REPAINT);
    EXPECT_EQ(drained[2].param1, VFW_E_RUNTIME_ERROR);

    LONG code = -1;
    LONG_PTR p1 = -1, p2 = -1;
    // E_ABORT is the answer when the timeout passes with nothing queued.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    // No window: events are still queued, nothing is posted.
    ASSERT_EQ(events->SetNotifyWindow(0, 0, 0), S_OK);
    sink->Notify(EC_COMPLETE, S_OK, 0);
    EXPECT_EQ(winapi::DispatchPostedMessages(), 0);
    EXPECT_EQ(Drain(events.Get()).size(), 1u);
}

TEST(GraphEvents, GetEventWaitsForALaterEvent)
{
    ComPtr<IMediaEventEx> events = NewGraphEvents();
    ComPtr<IMediaEventSink> sink = events.As<IMediaEventSink>();
    std::thread streaming([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sink->Notify(EC_DEVICE_LOST, 0, 1);
    });
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The wait must come before the join. Joining first would queue the event beforehand, and
    // GetEvent would have nothing to wait for.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK);
    streaming.join();
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(p2, 1);
    events->FreeEventParams(code, p1, p2);
}

TEST(GraphEvents, AQueuedEventKeepsTheObjectItNamesUntilItsParamsAreFreed)
{
    ComPtr<IMediaEventEx> events = NewGraphEvents();
    ComPtr<TestFilter> device = MakeFilter("Camera", {});
    events.As<IMediaEventSink>()->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(device->Identity()), 0);
    // One reference is the test's own pointer, the second was taken for the queued event.
    EXPECT_EQ(device->RefCount(), 2u);

    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    // Taking the event out passes its reference on with the parameters, so the count stays at 2
    // until FreeEventParams lowers it to 1.
    EXPECT_EQ(device->RefCount(), 2u);
    events->FreeEventParams(code, p1, p2);
    EXPECT_EQ(device->RefCount(), 1u);

    // Events never taken are let go with the graph.
    events.As<IMediaEventSink>()->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(device->Identity()), 1);
    // This is the last pointer to the graph, as the sink pointers above were temporaries.
    events = nullptr;
    EXPECT_EQ(device->RefCount(), 1u);
}

TEST(GraphEvents, AnUnknownWindowIsRefused)
{
    ComPtr<IMediaEventEx> events = NewGraphEvents();
    HWND gone;
    {
        // The inner scope ends the window's life, leaving a handle value that names no window.
        testsupport::MessageWindow window;
        gone = window.hwnd;
    }
    EXPECT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(gone), WM_GRAPHNOTIFY, 0), E_INVALIDARG);
}

} // namespace
