/*
 * Runs a V4L2 capture device with memory-mapped buffers: open a node, set a format, start, then
 * call WaitFrame repeatedly. Each buffer circulates between the driver's queue and a Frame that
 * views it without copying; releasing the Frame queues the buffer again. A session number, raised
 * at each start and stop, keeps late frames from touching the buffers of a newer stream.
 * buffersLock_ guards the buffer states, while deviceMutex_ guards the handle and the remembered
 * settings. The format, the settings and the wish to stream are remembered so that Reopen can
 * restore them after the device was lost.
 */
#include "dshow/devices/v4l2/V4l2Camera.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <linux/videodev2.h>
#include <numeric>
#include <poll.h>
#include <utility>

namespace dshow {
namespace {

int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A frame older than this when dequeued has a time stamp not to be believed.
constexpr int64_t kOldestCapture = 2 * kUnitsPerSecond;

v4l2_buffer MmapBuffer(uint32_t index = 0) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    return buffer;
}

// ioctl, retried while a signal interrupts it.
int IoctlRetry(V4l2Io& io, int fd, unsigned long request, void* arg) {
    // Errors come back as negative errno values, not through errno.
    int result;
    do result = io.Ioctl(fd, request, arg);
    while (result == -EINTR);
    return result;
}

}  // namespace

// The assignment releases the target first, so this relies on camera_ starting out null.
V4l2Camera::Frame::Frame(Frame&& other) noexcept { *this = std::move(other); }

V4l2Camera::Frame& V4l2Camera::Frame::operator=(Frame&& other) noexcept {
    if (this != &other) {
        // Without this the buffer held so far would never return to the driver.
        Release();
        camera_ = other.camera_;
        session_ = other.session_;
        index_ = other.index_;
        data_ = other.data_;
        size_ = other.size_;
        sequence_ = other.sequence_;
        timestamp_ = other.timestamp_;
        monotonic_ = other.monotonic_;
        // The source gives up its claim, so that the buffer is queued again once and not twice.
        other.camera_ = nullptr;
    }
    return *this;
}

// Can be called repeatedly, since the first call clears camera_. A frame must be released before
// its camera is destroyed, because this calls back into the camera.
void V4l2Camera::Frame::Release() {
    if (camera_) camera_->Requeue(session_, index_);
    camera_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

V4l2Camera::V4l2Camera(V4l2Io& io, Clock clock) : io_(io), clock_(std::move(clock)) {}

V4l2Camera::~V4l2Camera() {
    Close();
    // Mappings of frames that were not released after their stream ended; their data ends here.
    for (const Retired& retired : retired_) io_.Unmap(retired.address, retired.length);
}

// In milliseconds, for timeouts and stall detection.
int64_t V4l2Camera::Now() const { return (clock_ ? clock_() : SteadyMicroseconds()) / 1000; }

// In units of 100 ns, the same as frame time stamps, so that the two can be subtracted.
int64_t V4l2Camera::NowStamp() const { return (clock_ ? clock_() : SteadyMicroseconds()) * 10; }

// Has an answer only for monotonic stamps, since only those share a time base with the steady
// clock. A stamp in the future or more than two seconds back gives no age.
std::optional<int64_t> V4l2Camera::AgeOf(const Frame& frame) const {
    if (!frame.MonotonicStamp()) return std::nullopt;
    const int64_t age = NowStamp() - frame.Timestamp();
    if (age < 0 || age > kOldestCapture) return std::nullopt;
    return age;
}

int V4l2Camera::Open(const std::string& path) {
    Close();
    return OpenNode(path);
}

// Replaces handle_ and info_ only after the node proved to be a capture device, so a failed
// attempt leaves info_ for Reopen to search by. Unlike Open it does not go through Close, which
// would clear resumeStreaming_.
int V4l2Camera::OpenNode(const std::string& path) {
    int error = 0;
    V4l2Handle handle = V4l2Handle::Open(io_, path, error);
    if (!handle) return error;
    V4l2DeviceInfo info;
    if (!QueryCaptureNode(io_, handle.Fd(), path, info)) return -ENODEV;
    std::lock_guard lock(deviceMutex_);
    handle_ = std::move(handle);
    info_ = std::move(info);
    return 0;
}

void V4l2Camera::Close() {
    // An explicit close also cancels the wish to stream, so a later Reopen does not start by
    // itself.
    resumeStreaming_ = false;
    StopStreaming();
    std::lock_guard lock(deviceMutex_);
    handle_.Reset();
}

std::vector<V4l2Mode> V4l2Camera::Modes() {
    return handle_ ? QueryV4l2Modes(io_, handle_.Fd()) : std::vector<V4l2Mode>{};
}

// The driver may adjust the size and the interval, and the caller learns the result through
// actual. Another pixel format is refused with -EINVAL. A frameInterval of 0 keeps the driver's
// current rate.
int V4l2Camera::SetFormat(uint32_t v4l2Fourcc, int width, int height, int64_t frameInterval, V4l2Format* actual) {
    if (!handle_) return -EBADF;
    if (streaming_) return -EBUSY;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = v4l2Fourcc;
    format.fmt.pix.width = uint32_t(width);
    format.fmt.pix.height = uint32_t(height);
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_S_FMT, &format); result != 0) return result;
    if (format.fmt.pix.pixelformat != v4l2Fourcc) return -EINVAL;
    V4l2Format chosen;
    chosen.v4l2Fourcc = format.fmt.pix.pixelformat;
    chosen.width = int(format.fmt.pix.width);
    chosen.height = int(format.fmt.pix.height);
    chosen.bytesPerLine = format.fmt.pix.bytesperline;
    chosen.sizeImage = format.fmt.pix.sizeimage;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (IoctlRetry(io_, handle_.Fd(), VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        if (frameInterval > 0) {
            // Reduces the interval to a fraction of a second: 400000 units share the divisor
            // 400000 with 10000000, which gives 1/25.
            const int64_t divisor = std::gcd(frameInterval, kUnitsPerSecond);
            parm.parm.capture.timeperframe.numerator = uint32_t(frameInterval / divisor);
            parm.parm.capture.timeperframe.denominator = uint32_t(kUnitsPerSecond / divisor);
            if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_S_PARM, &parm); result != 0) return result;
        }
        // The driver writes the interval it really uses back into parm, so this can differ from
        // the one asked for.
        chosen.frameInterval =
            FractionToUnits(parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator);
    }
    format_ = chosen;
    // Keeps what was asked for, not what the driver made of it, so that Reopen makes the same
    // request again.
    requested_ = V4l2Format{v4l2Fourcc, width, height, 0, 0, frameInterval};
    if (actual) *actual = chosen;
    return 0;
}

// Requests buffers, maps and queues each one, and only then turns the stream on. A failure after
// the request undoes all of it through UnmapBuffers. Starting a running stream does nothing and
// succeeds.
int V4l2Camera::Start(uint32_t bufferCount) {
    if (!handle_) return -EBADF;
    if (streaming_) return 0;
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_REQBUFS, &request); result != 0) return result;
    if (request.count == 0) return -ENOMEM;
    {
        std::lock_guard lock(buffersLock_);
        // The driver may grant another number than requested, so the granted count sizes the list,
        // while bufferCount_ keeps the requested one for Reopen.
        buffers_.assign(request.count, Buffer{});
    }
    bufferCount_ = bufferCount;
    auto fail = [this](int error) {
        UnmapBuffers();
        return error;
    };
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer = MmapBuffer(i);
        if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_QUERYBUF, &buffer); result != 0) return fail(result);
        void* address = io_.Map(handle_.Fd(), buffer.length, buffer.m.offset);
        if (!address) return fail(-ENOMEM);
        {
            std::lock_guard lock(buffersLock_);
            // Recorded before queuing, so that a failing VIDIOC_QBUF still gets this mapping
            // undone.
            buffers_[i] = {address, buffer.length, false, false};
        }
        if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_QBUF, &buffer); result != 0) return fail(result);
        std::lock_guard lock(buffersLock_);
        buffers_[i].queued = true;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_STREAMON, &type); result != 0) return fail(result);
    {
        std::lock_guard lock(buffersLock_);
        streaming_ = true;
        ++session_;
        requeueError_ = 0;
    }
    resumeStreaming_ = true;
    StartCountingAfresh();
    return 0;
}

// The stall time runs from now on, and the first frame has no predecessor, so its sequence number
// is not taken for a gap.
void V4l2Camera::StartCountingAfresh() {
    lastFrameAt_ = Now();
    lastSequence_.reset();
}

// Mappings go first and the driver's buffers after them; the request with a count of zero is what
// frees those. Detached buffers have a null address and are skipped, as a held frame still views
// them.
void V4l2Camera::UnmapBuffers() {
    {
        std::lock_guard lock(buffersLock_);
        for (Buffer& buffer : buffers_)
            if (buffer.address) io_.Unmap(buffer.address, buffer.length);
        buffers_.clear();
    }
    if (handle_) {  // give the driver's buffers back; fails harmlessly on a lost device
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        IoctlRetry(io_, handle_.Fd(), VIDIOC_REQBUFS, &release);
    }
}

void V4l2Camera::Stop() {
    resumeStreaming_ = false;
    StopStreaming();
}

// Leaves resumeStreaming_ alone, which is how Reopen differs from Stop. The stream is turned off
// before any mapping goes, so that the driver no longer fills the buffers.
void V4l2Camera::StopStreaming() {
    if (!streaming_ && buffers_.empty()) return;
    if (handle_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        IoctlRetry(io_, handle_.Fd(), VIDIOC_STREAMOFF, &type);
    }
    {
        std::lock_guard lock(buffersLock_);
        streaming_ = false;
        // Frames still held from this session must not be queued again. What they view
        // becomes memory of their own until they are released, so that the driver can free
        // its buffers now and streaming can start again while they are held; where that
        // fails, the driver keeps the buffer (and may refuse the next start while it does).
        const uint64_t ended = session_++;
        for (uint32_t i = 0; i < buffers_.size(); ++i)
            if (buffers_[i].held && buffers_[i].address) {
                io_.Detach(buffers_[i].address, buffers_[i].length);
                // Found again by session and index when the frame is released; Requeue then unmaps
                // it.
                retired_.push_back({ended, i, buffers_[i].address, buffers_[i].length});
                buffers_[i].address = nullptr;
            }
    }
    UnmapBuffers();
}

// Called when a frame is released, possibly while another thread waits in WaitFrame. A frame of an
// ended session must not be matched by index alone, because the same index may now belong to a new
// stream.
void V4l2Camera::Requeue(uint64_t session, uint32_t index) {
    std::lock_guard lock(buffersLock_);
    if (session != session_) {
        const auto retired = std::find_if(retired_.begin(), retired_.end(), [&](const Retired& r) {
            return r.session == session && r.index == index;
        });
        if (retired != retired_.end()) {
            io_.Unmap(retired->address, retired->length);
            retired_.erase(retired);
        }
        return;
    }
    if (index >= buffers_.size()) return;
    buffers_[index].held = false;
    if (!streaming_ || buffers_[index].queued) return;
    v4l2_buffer buffer = MmapBuffer(index);
    const int result = IoctlRetry(io_, handle_.Fd(), VIDIOC_QBUF, &buffer);
    if (result == 0)
        buffers_[index].queued = true;
    else if (requeueError_ == 0)  // the buffer is lost to the stream: the streaming thread tells
        requeueError_ = result;
    // Raised after a failure as well, so that a wait for buffers ends and WaitFrame can report
    // requeueError_.
    bufferBack_.Raise();
}

V4l2WaitResult V4l2Camera::Failure(int error) {
    lastError_ = error;
    return error == -ENODEV ? V4l2WaitResult::DeviceLost : V4l2WaitResult::Failed;
}

bool V4l2Camera::WaitForBufferBack(int timeoutMs, const WakeSignal* wake) {
    bufferBack_.Take();  // before looking, so that a buffer coming back after the look wakes the wait
    if (QueuedBuffers() > 0) return true;
    bufferBack_.WaitFor(std::chrono::milliseconds(timeoutMs), wake);
    // Looked at again, because the wait also ends on a timeout, on the caller's wake signal or on
    // a failed requeue.
    if (QueuedBuffers() == 0) return false;
    lastFrameAt_ = Now();  // the driver had nothing to fill: its silence so far is no stall
    return true;
}

size_t V4l2Camera::QueuedBuffers() {
    std::lock_guard lock(buffersLock_);
    return size_t(std::count_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.queued; }));
}

// Upper limit for the frames lost between two stamps. With an interval of 333333, stamps 1000000
// apart give 3 + 1 = 4; the extra one allows for uneven stamps. Stamps that do not advance give 1.
uint64_t V4l2Camera::FramesBetween(int64_t earlier, int64_t later) const {
    // Without a frame rate from the driver, the fastest a webcam goes.
    constexpr int64_t kShortestInterval = kUnitsPerSecond / 240;
    const int64_t interval = format_.frameInterval > 0 ? format_.frameInterval : kShortestInterval;
    return later > earlier ? uint64_t((later - earlier) / interval) + 1 : 1;
}

// Ten frame intervals in milliseconds, but at least one second: 333333 units give 333, raised to
// 1000, while 5000000 units give 5000.
int64_t V4l2Camera::StallTimeout() const {
    return std::max<int64_t>(1000, format_.frameInterval * 10 / 10'000);
}

// Takes one filled buffer from the driver. When retry is set, the returned Timeout has no meaning
// and WaitFrame polls again. An interrupted call is handed back the same way, so that the
// remaining time is worked out anew.
V4l2WaitResult V4l2Camera::Dequeue(Frame& frame, bool& retry) {
    retry = false;
    v4l2_buffer buffer = MmapBuffer();
    const int result = io_.Ioctl(handle_.Fd(), VIDIOC_DQBUF, &buffer);
    if (result == -EAGAIN || result == -EINTR) {
        retry = true;
        return V4l2WaitResult::Timeout;
    }
    if (result != 0) return Failure(result);
    std::unique_lock lock(buffersLock_);
    if (buffer.index >= buffers_.size()) return Failure(-EIO);
    // Must be cleared before the damaged-picture branch, because Requeue ignores a buffer still
    // marked as queued.
    buffers_[buffer.index].queued = false;

    // A gap in the driver's numbering means frames it could not deliver, as many as fit
    // between the two frames' time stamps: a driver that jumps its numbering is not
    // believed beyond that.
    const int64_t stamp = int64_t(buffer.timestamp.tv_sec) * kUnitsPerSecond + int64_t(buffer.timestamp.tv_usec) * 10;
    // Going from sequence 7 to 10 means 10 - 7 - 1 = 2 lost frames, unless the time between the
    // stamps has room for fewer.
    if (lastSequence_ && buffer.sequence > *lastSequence_ + 1)
        dropped_ += std::min<uint64_t>(buffer.sequence - *lastSequence_ - 1, FramesBetween(lastStamp_, stamp));
    lastSequence_ = buffer.sequence;
    lastStamp_ = stamp;
    if (buffer.flags & V4L2_BUF_FLAG_ERROR) {  // the driver says the picture is damaged
        ++dropped_;
        // Requeue takes the same lock, so it has to be free by then.
        lock.unlock();
        Requeue(session_, buffer.index);
        retry = true;
        return V4l2WaitResult::Timeout;
    }
    // Only intact frames restart the stall time, so a stream of nothing but damaged pictures can
    // still end as Stalled.
    lastFrameAt_ = Now();
    ++delivered_;
    buffers_[buffer.index].held = true;
    // WaitFrame has already emptied the frame, so this assignment does not run into Requeue, which
    // would need the lock held here.
    frame = Frame();
    frame.camera_ = this;
    frame.session_ = session_;
    frame.index_ = buffer.index;
    frame.data_ = static_cast<const uint8_t*>(buffers_[buffer.index].address);
    // The driver's byte count is limited to the mapped length, so that readers stay inside the
    // buffer.
    frame.size_ = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
    frame.sequence_ = buffer.sequence;
    frame.timestamp_ = stamp;
    frame.monotonic_ = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    return V4l2WaitResult::Frame;
}

// First makes sure the driver has a buffer to fill, then polls until a frame, a wake, a stall, an
// error or the deadline. Both phases may use the full timeoutMs, so a call can last about twice
// that long.
V4l2WaitResult V4l2Camera::WaitFrame(int timeoutMs, Frame& frame, const WakeSignal* wake) {
    frame.Release();  // a frame object reused for the next one gives its buffer back first
    if (!streaming_) return Failure(-EINVAL);
    const auto refusedBack = [this] {
        std::lock_guard lock(buffersLock_);
        // Reading the error also clears it, so one refused buffer is reported once.
        return std::exchange(requeueError_, 0);
    };
    if (const int error = refusedBack()) return Failure(error);
    if (!WaitForBufferBack(timeoutMs, wake)) {
        if (const int error = refusedBack()) return Failure(error);
        if (wake && wake->WaitFor(std::chrono::milliseconds(0))) return V4l2WaitResult::Woken;
        return V4l2WaitResult::NoBuffers;
    }
    const int64_t deadline = Now() + timeoutMs;
    for (;;) {
        if (const int error = refusedBack()) return Failure(error);
        // Frames already waiting are taken even when the stall time has passed meanwhile.
        const int64_t now = Now();
        const int64_t untilStall = lastFrameAt_ + StallTimeout() - now;
        // Sleeps until the deadline or the stall time, whichever is nearer: with 500 ms and 200 ms
        // left it waits 200. Once either has passed it is 0, which still looks for a waiting
        // frame.
        const int wait = int(std::clamp<int64_t>(std::min(deadline - now, untilStall), 0, timeoutMs));
        const int ready = io_.Poll(handle_.Fd(), wake ? wake->Fd() : -1, wait);
        if (ready == -EINTR) continue;
        if (ready < 0) return Failure(ready);
        if (ready == 0) {
            // A wake is checked before stall and deadline, so it is not hidden by a timeout that
            // falls together with it.
            if (wake && wake->WaitFor(std::chrono::milliseconds(0))) return V4l2WaitResult::Woken;
            const int64_t after = Now();
            if (after - lastFrameAt_ >= StallTimeout()) return V4l2WaitResult::Stalled;
            if (after >= deadline) return V4l2WaitResult::Timeout;
            continue;
        }
        bool retry = false;
        const V4l2WaitResult result = Dequeue(frame, retry);
        if (!retry) return result;
        if (ready & (POLLERR | POLLHUP))  // error readiness with nothing to dequeue: do not spin
            return Failure(ready & POLLHUP ? -ENODEV : -EIO);
    }
}

int V4l2Camera::Reopen() {
    // Remembered across failed attempts, so a later reopen still resumes streaming.
    const bool wasStreaming = resumeStreaming_;
    // Copied, because OpenNode replaces info_ on success.
    const V4l2DeviceInfo previous = info_;
    StopStreaming();
    {
        std::lock_guard lock(deviceMutex_);
        handle_.Reset();
    }
    std::optional<std::string> path;
    for (const V4l2DeviceInfo& device : EnumerateV4l2Devices(io_)) {
        if (device.card != previous.card) continue;
        // The same card at the same bus position wins at once, even under a new path, such as
        // /dev/video2 after /dev/video0. Otherwise a device with the same card name at the old
        // path is accepted.
        if (!previous.busInfo.empty() && device.busInfo == previous.busInfo) {
            path = device.path;
            break;
        }
        if (device.path == previous.path) path = device.path;
    }
    if (!path) return -ENOENT;
    if (const int result = OpenNode(*path); result != 0) return result;
    if (requested_) {
        const V4l2Format wanted = *requested_;
        // Has to come before Start, since SetFormat refuses a running stream.
        if (const int result = SetFormat(wanted.v4l2Fourcc, wanted.width, wanted.height, wanted.frameInterval);
            result != 0)
            return result;
    }
    {
        std::lock_guard lock(deviceMutex_);
        // Results are not checked, so a setting the device refuses does not fail the reopen.
        for (const auto& [setting, value] : settings_) SetCameraSetting(io_, handle_.Fd(), setting, value);
    }
    return wasStreaming ? Start(bufferCount_) : 0;
}

// The lock lets settings be used from another thread while Reopen swaps the handle; in between,
// with no device open, the list is empty.
std::vector<CameraSettingRange> V4l2Camera::Settings() {
    std::lock_guard lock(deviceMutex_);
    return handle_ ? QueryCameraSettings(io_, handle_.Fd()) : std::vector<CameraSettingRange>{};
}

std::optional<CameraSettingValue> V4l2Camera::GetSetting(CameraSetting setting) {
    std::lock_guard lock(deviceMutex_);
    return handle_ ? GetCameraSetting(io_, handle_.Fd(), setting) : std::nullopt;
}

int V4l2Camera::SetSetting(CameraSetting setting, CameraSettingValue value) {
    std::lock_guard lock(deviceMutex_);
    if (!handle_) return -EBADF;
    const int result = SetCameraSetting(io_, handle_.Fd(), setting, value);
    // Only values the driver accepted are remembered, and Reopen applies them again.
    if (result == 0) settings_[setting] = value;
    return result;
}

}  // namespace dshow
