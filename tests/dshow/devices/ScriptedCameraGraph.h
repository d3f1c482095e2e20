// A V4L2 capture filter on the scripted kernel seam, in a capture graph: the webcam it
// scripts, the frames of a stream script, and the steps the filter tests share.
#pragma once

#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/SharedScriptedV4l2Io.h"
#include "dshow/devices/v4l2/V4l2CaptureFilter.h"
#include "dshow/v4l2/V4l2FakeDevices.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devicetest {

// A webcam with YUYV 320x240 (first) and 640x480, and MJPEG 1280x720.
inline dshow::testing::ScriptedDevice ScriptedCamera(std::string path = "/dev/video0",
                                                     std::string card = "Scripted Cam",
                                                     std::string bus = "usb-0000:00:14.0-1")
{
    dshow::testing::ScriptedDevice device = dshow::testing::Webcam(std::move(path), std::move(card), std::move(bus));
    std::swap(device.formats[0].sizes.discrete[0], device.formats[0].sizes.discrete[1]);
    device.formats.push_back({V4L2_PIX_FMT_MJPEG, {{{1280, 720}}, std::nullopt, {{{1, 30}}, std::nullopt}}});
    return device;
}

inline std::vector<dshow::testing::StreamEvent> Frames(std::initializer_list<std::uint32_t> sequences)
{
    std::vector<dshow::testing::StreamEvent> events;
    for (std::uint32_t sequence : sequences)
        events.push_back({dshow::testing::StreamEvent::Frame, sequence, 0});
    return events;
}

// The scripted camera at /dev/video0, its filter on the device's clock, in a graph.
class ScriptedCameraGraph {
public:
    ScriptedCameraGraph();

    ComPtr<IAMStreamConfig> Config();
    // Sets the format and renders the capture pin into a probe that takes it.
    ComPtr<FrameProbe> Connect(const GUID& subtype, int width, int height, REFERENCE_TIME interval = 0);
    void Script(const std::vector<dshow::testing::StreamEvent>& events);
    // The next event with this code, other events passed over (all kept in `seen`);
    // nullopt after the timeout.
    std::optional<GraphEvent> WaitForEvent(LONG code, std::chrono::milliseconds timeout = testsupport::kHangGuard);
    // IAMDroppedFrames of the capture pin: dropped, not dropped.
    std::pair<LONG, LONG> Counts();

    std::shared_ptr<SharedScriptedV4l2Io> io = std::make_shared<SharedScriptedV4l2Io>();
    CaptureGraph graph;
    ComPtr<dshow::V4l2CaptureFilter> filter;
    std::vector<GraphEvent> seen;
};

} // namespace devicetest
