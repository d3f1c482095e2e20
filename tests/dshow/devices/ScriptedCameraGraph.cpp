/*
 * Puts a V4L2 capture filter for a scripted webcam into a capture graph. The constructor adds the
 * device to the shared io and the filter to the graph, Connect picks a format and renders the pin
 * into a probe, and Script feeds the device its events. The test and the streaming thread meet in
 * io, whose lock With takes.
 */
#include "dshow/devices/ScriptedCameraGraph.h"

#include <gtest/gtest.h>

namespace devicetest {

ScriptedCameraGraph::ScriptedCameraGraph()
{
    io->With([](auto& raw) { raw.AddDevice(ScriptedCamera()); });
    // The clock function holds its own shared_ptr by value, so the io lives for as long as that
    // function does.
    auto shared = io;
    EXPECT_EQ(dshow::V4l2CaptureFilter::Create(io, "/dev/video0", &filter, [shared] { return shared->NowUs(); }), S_OK);
    EXPECT_EQ(graph.Add(filter.Get(), u"Camera"), S_OK);
}

ComPtr<IAMStreamConfig> ScriptedCameraGraph::Config() { return PinInterface<IAMStreamConfig>(filter.Get(), u"Capture"); }

ComPtr<FrameProbe> ScriptedCameraGraph::Connect(const GUID& subtype, int width, int height, REFERENCE_TIME interval)
{
    std::optional<dshow::MediaType> type = FindStreamCaps(Config().Get(), subtype, width, height, interval);
    EXPECT_TRUE(type);
    // EXPECT_TRUE does not leave the function, so this return keeps an empty type from being read
    // below.
    if (!type)
        return nullptr;
    EXPECT_EQ(Config()->SetFormat(&type->Get()), S_OK);
    ComPtr<FrameProbe> probe(new FrameProbe(subtype));
    EXPECT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
    EXPECT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, filter.Get(), probe.Get()), S_OK);
    return probe;
}

void ScriptedCameraGraph::Script(const std::vector<dshow::testing::StreamEvent>& events)
{
    io->With([&](auto& raw) { raw.Script(events); });
}

std::optional<GraphEvent> ScriptedCameraGraph::WaitForEvent(LONG code, std::chrono::milliseconds timeout)
{
    return devicetest::WaitForEvent(graph.events.Get(), code, timeout, &seen);
}

std::pair<LONG, LONG> ScriptedCameraGraph::Counts()
{
    LONG dropped = -1, delivered = -1;
    ComPtr<IAMDroppedFrames> counters = PinInterface<IAMDroppedFrames>(filter.Get(), u"Capture");
    EXPECT_EQ(counters->GetNumDropped(&dropped), S_OK);
    EXPECT_EQ(counters->GetNumNotDropped(&delivered), S_OK);
    return {dropped, delivered};
}

} // namespace devicetest
