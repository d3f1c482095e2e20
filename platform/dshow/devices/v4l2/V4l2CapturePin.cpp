#include "dshow/devices/v4l2/V4l2CapturePin.h"

#include "dshow/core/Errors.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/v4l2/V4l2Capabilities.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace dshow {

namespace {
constexpr std::uint32_t kDriverBuffers = 4;
constexpr std::size_t kMaxLentBytes = 0x7FFFFFFF; // a sample's size is a LONG
constexpr std::uint64_t kMaxLong = std::numeric_limits<LONG>::max();

// The driver's -errno as the failure streaming reports.
HRESULT DeviceError(int error) { return error < 0 ? HRESULT_FROM_ERRNO(-error) : E_FAIL; }
} // namespace

V4l2CapturePin::V4l2CapturePin(BaseFilter& filter, V4l2Camera& camera, std::vector<V4l2Mode> modes)
    : VideoCapturePin(filter, u"Capture", PIN_CATEGORY_CAPTURE, V4l2Capabilities(modes), DefaultCapability(modes),
                      {CLSID_StreamConfigPropertyPage}),
      camera_(camera), lender_(static_cast<IPin&>(*this), kDriverBuffers), modes_(std::move(modes))
{
}

HRESULT V4l2CapturePin::ApplyFormat(const MediaType& type)
{
    const std::optional<V4l2Mode> mode = ModeOfType(modes_, type.Get());
    if (!mode)
        return VFW_E_TYPE_NOT_ACCEPTED;
    V4l2Format actual;
    if (camera_.SetFormat(mode->v4l2Fourcc, mode->width, mode->height, FrameIntervalOf(type.Get()), &actual) != 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (actual.width != mode->width || actual.height != mode->height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    mapping_ = FindV4l2Format(actual.v4l2Fourcc);
    format_ = actual;
    return mapping_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT V4l2CapturePin::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // A compressed frame is never larger than the driver's buffer for it, which is usually
    // far smaller than the worst case the media type allows for.
    if (mapping_ && mapping_->subtype == VideoSubtype::MJPG && format_.sizeImage > 0 &&
        format_.sizeImage <= kMaxLentBytes)
        props.cbBuffer = static_cast<LONG>(format_.sizeImage);
    return VideoCapturePin::DecideBufferSize(props);
}

HRESULT V4l2CapturePin::Active()
{
    // A device that is gone is waited for by the streaming thread instead.
    if (IsConnected() && camera_.IsOpen() && !camera_.IsStreaming())
        if (const int started = camera_.Start(kDriverBuffers); started != 0 && started != -ENODEV)
            return DeviceError(started);
    return VideoCapturePin::Active();
}

void V4l2CapturePin::Inactive()
{
    VideoCapturePin::Inactive();
    // The streaming thread has left: the driver is the graph thread's again.
    camera_.Stop();
    // A device that is still gone stays lost: the next run waits for it to return and
    // reports that once, instead of reporting the same loss again.
    if (camera_.IsOpen())
        lost_ = false;
}

void V4l2CapturePin::RunningChanged(bool running)
{
    if (running) {
        runStartedAt_ = camera_.NowStamp();
        ++runs_;
    }
    VideoCapturePin::RunningChanged(running);
}

void V4l2CapturePin::BeginRun()
{
    // The driver numbered on while the graph paused: those frames were not lost.
    camera_.StartCountingAfresh();
    droppedSeen_ = camera_.DroppedFrames();
    keptFrames_ = true;
}

bool V4l2CapturePin::TakeCaptureTime(const V4l2Camera::Frame& frame)
{
    const auto now = std::chrono::steady_clock::now();
    if (keptFrames_ && frame.MonotonicStamp()) {
        if (frame.Timestamp() < runStartedAt_) {
            camera_.StartCountingAfresh(); // what the driver could not keep meanwhile was not lost either
            return false;
        }
        keptFrames_ = false; // the first frame of this run: any earlier stamp after it is a driver's fault
    }
    // A stamp before the last frame's is not believed: the frame gets its delivery time, so
    // that sample times never go back.
    const std::optional<std::int64_t> age = camera_.AgeOf(frame);
    if (age && frame.Timestamp() >= lastStamp_) {
        lastStamp_ = frame.Timestamp();
        CapturedAt(now - std::chrono::microseconds(*age / 10));
    } else {
        lastStamp_ = camera_.NowStamp();
        CapturedAt(now);
    }
    return true;
}

void V4l2CapturePin::StopWaiting() { stop_.Raise(); }

bool V4l2CapturePin::PauseUnlessStopped(std::chrono::milliseconds duration)
{
    if (!stop_.WaitFor(duration))
        return true;
    stop_.Take();
    return false;
}

void V4l2CapturePin::CountDriverDrops()
{
    const std::uint64_t dropped = camera_.DroppedFrames();
    if (dropped > droppedSeen_)
        CountDropped(static_cast<LONG>(std::min<std::uint64_t>(dropped - droppedSeen_, kMaxLong)));
    droppedSeen_ = dropped;
}

bool V4l2CapturePin::TryToRecover()
{
    if (!lost_) {
        lost_ = true;
        Filter().NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(Filter().Identity()), 0);
    }
    if (camera_.Reopen() != 0)
        return false;
    if (!camera_.IsStreaming() && camera_.Start(kDriverBuffers) != 0)
        return false;
    lost_ = false;
    droppedSeen_ = camera_.DroppedFrames();
    Filter().NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(Filter().Identity()), 1);
    return true;
}

HRESULT V4l2CapturePin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    *length = 0;
    if (const std::uint64_t run = runs_; run != runSeen_) {
        runSeen_ = run;
        BeginRun();
    }
    for (;;) {
        if (stop_.Take())
            return S_FALSE;
        if (lost_) {
            if (!TryToRecover() && !PauseUnlessStopped(kReopenInterval))
                return S_FALSE;
            continue;
        }
        if (!camera_.IsStreaming()) {
            const int started = camera_.Start(kDriverBuffers);
            if (started == -ENODEV || !camera_.IsOpen()) {
                TryToRecover();
                continue;
            }
            if (started != 0)
                return DeviceError(started);
            droppedSeen_ = camera_.DroppedFrames();
        }

        V4l2Camera::Frame frame;
        // Until a frame, a stall or a stop: an idle device costs no wake-ups.
        switch (camera_.WaitFrame(static_cast<int>(camera_.StallTimeout()), frame, &stop_)) {
        case V4l2WaitResult::Frame: {
            CountDriverDrops();
            if (!TakeCaptureTime(frame))
                continue;
            const std::size_t inPlace = V4l2FrameBytesInPlace(*mapping_, frame.Data(), frame.Size(), format_.bytesPerLine,
                                                              format_.width, format_.height);
            if (inPlace > 0 && inPlace <= kMaxLentBytes && camera_.QueuedBuffers() > 0)
                if (ComPtr<IMediaSample> lent = lender_.Lend(frame, static_cast<LONG>(inPlace))) {
                    LendSample(std::move(lent));
                    *length = static_cast<LONG>(inPlace);
                    return S_OK;
                }
            if (!buffer)
                return S_OK;
            const std::size_t copied =
                CopyV4l2Frame(*mapping_, frame.Data(), frame.Size(), format_.bytesPerLine, format_.width,
                              format_.height, buffer, static_cast<std::size_t>(capacity));
            if (copied == 0) { // a short or oversized picture is no frame
                CountDropped(1);
                continue;
            }
            *length = static_cast<LONG>(copied);
            return S_OK;
        }
        case V4l2WaitResult::Timeout:
        case V4l2WaitResult::Woken:
        case V4l2WaitResult::NoBuffers:
            continue;
        case V4l2WaitResult::Stalled:
            if (camera_.Reopen() != 0)
                lost_ = !camera_.IsOpen();
            continue;
        case V4l2WaitResult::DeviceLost:
            TryToRecover();
            continue;
        case V4l2WaitResult::Failed:
            if (!camera_.IsOpen()) {
                TryToRecover();
                continue;
            }
            return DeviceError(camera_.LastError());
        }
    }
}

} // namespace dshow
