// The "Capture" pin of a V4L2 camera. On connection it sets the driver's format and frame
// rate; streaming starts as the graph pauses, so a driver that refuses to stream fails the
// graph's start with its error; while running the streaming thread takes frames from the
// driver's mmap buffers.
// A frame already in the pin's layout (MJPG, unpadded YUV) goes downstream in the driver's
// buffer itself while another buffer stays with the driver; any other frame, and every
// frame while the others are all out, is copied into the pool's buffers (RGB turned into
// DIBs) and its buffer goes straight back.
// Frames the driver lost while the graph ran are counted as dropped. A driver that fails
// while streaming ends streaming with EC_ERRORABORT and its error. A device that goes away
// is reported with EC_DEVICE_LOST (0) and tried again until it returns, which is reported
// with EC_DEVICE_LOST (1) before streaming resumes; a device that stalls is reopened.
#pragma once

#include "dshow/devices/VideoCapturePin.h"
#include "dshow/devices/v4l2/V4l2Camera.h"
#include "dshow/devices/v4l2/V4l2FormatTable.h"
#include "dshow/devices/v4l2/V4l2FrameLender.h"

#include <atomic>
#include <chrono>

namespace dshow {

class V4l2CapturePin final : public VideoCapturePin {
public:
    V4l2CapturePin(BaseFilter& filter, V4l2Camera& camera, std::vector<V4l2Mode> modes);

    HRESULT Active() override;
    void Inactive() override;
    void RunningChanged(bool running) override;

    // How long a lost device waits between attempts to open it again.
    static constexpr std::chrono::milliseconds kReopenInterval{250};

protected:
    HRESULT ApplyFormat(const MediaType& type) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override;

private:
    // False when StopWaiting cut the pause short.
    bool PauseUnlessStopped(std::chrono::milliseconds duration);
    void CountDriverDrops();
    // One attempt to get a lost device back; true when it streams again.
    bool TryToRecover();
    // False for a frame the driver captured before the graph ran (kept while it paused);
    // otherwise tells the base class when the frame was captured, if the driver says so.
    bool TakeCaptureTime(const V4l2Camera::Frame& frame);
    // Streaming thread: what changes when the graph runs again.
    void BeginRun();

    V4l2Camera& camera_;
    V4l2FrameLender lender_;
    const std::vector<V4l2Mode> modes_;
    const V4l2FormatMapping* mapping_ = nullptr;
    V4l2Format format_;
    std::uint64_t droppedSeen_ = 0;
    bool lost_ = false;
    WakeSignal stop_; // raised by StopWaiting until FillFrame takes it
    std::atomic<std::int64_t> runStartedAt_{0}; // the camera's clock, 100 ns units
    std::atomic<std::uint64_t> runs_{0};        // runs begun
    // The streaming thread's own:
    std::uint64_t runSeen_ = 0;
    bool keptFrames_ = false; // frames the driver kept from before the run may come first
    std::int64_t lastStamp_ = 0; // the last frame's capture time, on the camera's clock
};

} // namespace dshow
