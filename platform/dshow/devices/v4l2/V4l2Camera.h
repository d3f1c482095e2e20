#pragma once
// One V4L2 camera: format selection, mmap streaming and settings, with the device edge
// handled here: EINTR and EAGAIN retried, ENODEV reported as the device lost, lost frames
// counted from sequence gaps, a device that stops delivering reported as stalled, and a
// reopen that puts format, settings and streaming back as they were.
//
// One thread drives the camera (open, format, streaming, reopen): the pin's streaming thread,
// or the graph's thread while stopped. The settings may be used from any thread meanwhile,
// and so may a frame be released (lent downstream, it comes back on whichever thread lets
// it go; a buffer the driver refuses back then is reported by the next wait). A frame still
// held when streaming stops keeps its picture, in memory of its own, until it is released,
// while the driver frees its buffers. Frames must be released before the camera is destroyed.
#include "dshow/devices/v4l2/V4l2Controls.h"
#include "dshow/devices/v4l2/V4l2Enumerator.h"
#include "dshow/devices/v4l2/V4l2Io.h"
#include "dshow/devices/v4l2/V4l2Modes.h"
#include "dshow/media/WakeSignal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dshow {

struct V4l2Format {
    uint32_t v4l2Fourcc = 0;
    int width = 0;
    int height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t sizeImage = 0;
    int64_t frameInterval = 0;  // 100 ns units; 0 when the driver has no frame rate control
};

enum class V4l2WaitResult {
    Frame,       // a frame was dequeued
    Timeout,     // nothing within the wait, the device is still considered alive
    Woken,       // the caller's wake signal was raised
    Stalled,     // no frame for longer than StallTimeout: reopen
    NoBuffers,   // the consumer held every buffer for the whole wait
    DeviceLost,  // the device went away (ENODEV)
    Failed,      // not streaming, or another error (LastError)
};

class V4l2Camera {
public:
    // Monotonic microseconds; replaceable so tests can run a device's clock.
    using Clock = std::function<int64_t()>;

    // A dequeued buffer, viewed in place. Destroying it (or Release) hands the buffer back
    // to the driver. It must not outlive the streaming session it came from.
    class Frame {
    public:
        Frame() = default;
        Frame(Frame&& other) noexcept;
        Frame& operator=(Frame&& other) noexcept;
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        ~Frame() { Release(); }

        void Release();
        explicit operator bool() const { return camera_ != nullptr; }
        const uint8_t* Data() const { return data_; }
        size_t Size() const { return size_; }
        uint32_t Sequence() const { return sequence_; }
        uint32_t Index() const { return index_; }  // the driver buffer it views
        int64_t Timestamp() const { return timestamp_; }  // 100 ns units, driver's clock
        // Whether Timestamp is the capture time on the monotonic clock (the camera's Now).
        bool MonotonicStamp() const { return monotonic_; }

    private:
        friend class V4l2Camera;
        V4l2Camera* camera_ = nullptr;
        uint64_t session_ = 0;
        uint32_t index_ = 0;
        const uint8_t* data_ = nullptr;
        size_t size_ = 0;
        uint32_t sequence_ = 0;
        int64_t timestamp_ = 0;
        bool monotonic_ = false;
    };

    explicit V4l2Camera(V4l2Io& io, Clock clock = {});
    ~V4l2Camera();

    // The camera's clock: monotonic milliseconds.
    int64_t Now() const;
    // The camera's clock in the units of frame time stamps (100 ns).
    int64_t NowStamp() const;
    // How long ago the driver captured the frame, in 100 ns units on the camera's clock;
    // empty when its stamp is on another clock or not to be believed (in the future, or
    // older than a frame the driver can still have waiting).
    std::optional<int64_t> AgeOf(const Frame& frame) const;
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    int Open(const std::string& path);  // 0 or -errno
    void Close();
    bool IsOpen() const { return bool(handle_); }
    const V4l2DeviceInfo& Info() const { return info_; }

    std::vector<V4l2Mode> Modes();
    // S_FMT, then S_PARM when frameInterval > 0; actual gets what the driver chose. Fails with
    // -EINVAL when the driver substitutes another pixel format, -EBUSY while streaming.
    int SetFormat(uint32_t v4l2Fourcc, int width, int height, int64_t frameInterval, V4l2Format* actual = nullptr);
    const V4l2Format& Format() const { return format_; }

    int Start(uint32_t bufferCount = 4);  // 0 or -errno
    void Stop();  // STREAMOFF, unmap; frames still held become stale and are ignored
    bool IsStreaming() const { return streaming_; }

    // Releases what frame held, then waits up to timeoutMs for the next frame, or until
    // `wake` (if given) is raised; the signal stays raised. With every buffer out it waits
    // for one to come back first.
    V4l2WaitResult WaitFrame(int timeoutMs, Frame& frame, const WakeSignal* wake = nullptr);
    // The next frame starts the count of lost frames afresh, and the stall time runs from
    // now: for a consumer that takes frames again after a pause, while which the driver
    // numbered on, or that passed over frames the driver kept meanwhile.
    void StartCountingAfresh();
    // Buffers with the driver now, waiting to be filled.
    size_t QueuedBuffers();
    // The -errno behind the last Failed or DeviceLost wait.
    int LastError() const { return lastError_; }
    uint64_t DroppedFrames() const { return dropped_; }
    uint64_t DeliveredFrames() const { return delivered_; }

    // A frame later than this counts as a stall: ten frame periods, at least 1 s.
    int64_t StallTimeout() const;
    // How many frames can have been lost between two frames stamped so (100 ns units).
    uint64_t FramesBetween(int64_t earlier, int64_t later) const;

    // Closes and opens the device again, then puts back the format, every setting made
    // through SetSetting, and streaming if it was on. The device is the node of the same
    // card at the same bus address, else at the same path: never another camera that took
    // its node meanwhile (-ENOENT until it is back).
    int Reopen();

    std::vector<CameraSettingRange> Settings();
    std::optional<CameraSettingValue> GetSetting(CameraSetting setting);
    int SetSetting(CameraSetting setting, CameraSettingValue value);

private:
    struct Buffer {
        void* address = nullptr;
        size_t length = 0;
        bool queued = false;
        bool held = false;  // a Frame views it
    };
    // The mapping of a buffer a frame still held when its session ended.
    struct Retired {
        uint64_t session;
        uint32_t index;
        void* address;
        size_t length;
    };

    void Requeue(uint64_t session, uint32_t index);
    V4l2WaitResult Failure(int error);
    // With every buffer out: waits until one comes back (true), or for the timeout or the wake.
    bool WaitForBufferBack(int timeoutMs, const WakeSignal* wake);
    int OpenNode(const std::string& path);
    void StopStreaming();
    void UnmapBuffers();
    V4l2WaitResult Dequeue(Frame& frame, bool& retry);

    V4l2Io& io_;
    Clock clock_;
    V4l2Handle handle_;
    V4l2DeviceInfo info_;
    V4l2Format format_;
    std::optional<V4l2Format> requested_;  // what SetFormat asked for, for a reopen
    std::mutex deviceMutex_;  // the descriptor against the settings calls of other threads
    std::map<CameraSetting, CameraSettingValue> settings_;
    // buffers_, retired_, streaming_, session_ and requeueError_ against frames released elsewhere
    std::mutex buffersLock_;
    std::vector<Buffer> buffers_;
    int requeueError_ = 0;  // the first QBUF of a released frame the driver refused, till a wait reports it
    WakeSignal bufferBack_;  // raised when a released frame's buffer went back (or was refused)
    std::vector<Retired> retired_;
    uint32_t bufferCount_ = 0;
    bool streaming_ = false;
    bool resumeStreaming_ = false;  // streaming was started and not stopped by the owner
    uint64_t session_ = 0;
    int64_t lastFrameAt_ = 0;
    std::optional<uint32_t> lastSequence_;
    int64_t lastStamp_ = 0;  // the driver's time stamp of that frame, 100 ns units
    uint64_t dropped_ = 0;
    uint64_t delivered_ = 0;
    int lastError_ = 0;
};

}  // namespace dshow
