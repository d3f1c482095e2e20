/*
 * Plays a USB webcam on gadgetfs with two threads that share the stream state under one lock. The
 * control thread reads events, answers requests and turns a COMMIT, a configuration change or a
 * disconnect into a new stream generation. The streaming thread sleeps until the camera is
 * configured and a COMMIT has raised that number, then renders and writes frames until the number
 * moves again. A write may block for good, so a thread caught in one is also signalled. Plug
 * starts the control thread and Unplug ends it, while the streaming thread lives as long as the
 * object.
 */
#include "uvc/camera/UvcCamera.h"

#include <linux/usb/video.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace uvccamera {
namespace {

// Cuts a blocked write short: a handler that does nothing, installed without SA_RESTART.
constexpr int kInterrupt = SIGUSR1;
void Interrupted(int) {}

// 65,536 bytes are 128 packets of 512 or 1024 of 64, so a chunk that is not the last never ends in
// a short packet, which the host would take for the end of the payload.
constexpr size_t kWriteChunk = 64 * 1024;  // whole packets at either speed
constexpr int kControlPriority = 10;
constexpr size_t kCorruptBytes = 512;  // a packet's worth
// VC_REQUEST_ERROR_CODE_CONTROL values.
constexpr uint8_t kNoError = 0x00;
constexpr uint8_t kOutOfRange = 0x04;
constexpr uint8_t kInvalidControl = 0x06;

void Log(const char* what, int error) { std::fprintf(stderr, "uvc_camera: %s: %s\n", what, std::strerror(-error)); }

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t length) {
    if (bytes.size() > length) bytes.resize(length);
    return bytes;
}

}  // namespace

UvcCamera::UvcCamera(std::string gadgetDirectory, std::string product)
    : gadget_(std::move(gadgetDirectory)), product_(std::move(product)), descriptors_(MakeDescriptors()) {
    // The handler must be in place before the streaming thread can be signalled, since SIGUSR1 by
    // default ends the process. With no flags set, a blocked write fails with EINTR instead of
    // resuming.
    struct sigaction action {};
    action.sa_handler = &Interrupted;
    sigemptyset(&action.sa_mask);
    sigaction(kInterrupt, &action, nullptr);
    if (::pipe2(wakeControl_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
    streamThread_ = std::thread([this] { StreamLoop(); });
}

UvcCamera::~UvcCamera() {
    Unplug();
    // quit_ is set before NewGeneration takes lock_ and notifies, so the streaming thread either
    // sees it when it tests its condition or is woken to test again. The pipe is closed last, when
    // neither thread is left.
    quit_ = true;
    NewGeneration(false);
    streamThread_.join();
    ::close(wakeControl_[0]);
    ::close(wakeControl_[1]);
}

int UvcCamera::Plug() {
    if (plugged_) return 0;
    if (const int result = gadget_.Plug(descriptors_); result != 0) return result;
    plugged_ = true;
    controlThread_ = std::thread([this] { ControlLoop(); });
    return 0;
}

// Ends the control thread before the gadget is taken down, so that ControlLoop no longer polls its
// descriptor. It joins that thread and therefore must not be called from it. A second call, or one
// before Plug, does nothing.
void UvcCamera::Unplug() {
    if (!plugged_) return;
    plugged_ = false;
    NewGeneration(false);
    const char wake = 1;
    if (::write(wakeControl_[1], &wake, 1) != 1) Log("waking the control thread", -errno);
    controlThread_.join();
    // ControlLoop leaves the byte in the pipe; if it stayed there, it would end the next Plug's
    // control thread at its first poll.
    char drained;
    while (::read(wakeControl_[0], &drained, 1) == 1) {
    }
    gadget_.Unplug();
}

// Raises the number under lock_, then gets the streaming thread out of a write begun for the old
// one. A signal that lands after inWrite_ is set but before the write blocks is lost, so with
// false it is repeated every 5 ms until inWrite_ clears. With true it is sent once, which keeps
// the control thread free for requests. Must be called without lock_ held, as the mutex is not
// recursive.
void UvcCamera::NewGeneration(bool configured) {
    {
        std::lock_guard guard(lock_);
        ++generation_;
        // A COMMIT can keep the camera configured but not make it so: before SET_CONFIGURATION
        // this stays false and no stream starts.
        configured_ = configured_ && configured;
        streamRequested_ = configured;
    }
    changed_.notify_all();
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (!inWrite_) return;
        }
        pthread_kill(streamThread_.native_handle(), kInterrupt);
        if (configured) return;  // KeepRestartGoing signals again if this one came too early
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Signals only while the thread is writing for a generation that has been superseded, so a running
// stream is not disturbed. NewGeneration(true) signals just once, so this has to be called
// repeatedly until the restart is through.
void UvcCamera::KeepRestartGoing() {
    std::lock_guard guard(lock_);
    if (inWrite_ && streamingGeneration_ != generation_) pthread_kill(streamThread_.native_handle(), kInterrupt);
}

std::string UvcCamera::Streaming() const {
    std::lock_guard guard(lock_);
    if (!committedOnce_) return {};
    const FrameSize& size = committed_.Size();
    return std::string(size.encoding == Encoding::Mjpeg ? "MJPEG " : "YUYV ") + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

std::string UvcCamera::DamagedFrames() const {
    std::lock_guard guard(lock_);
    return damaged_;
}

// The caller's lock must hold lock_ for as long as the reference is used. It has to let go before
// calling another method that takes lock_, such as DamagedFrames, or the thread deadlocks on
// itself.
Faults& UvcCamera::LockFaults(std::unique_lock<std::mutex>& lock) {
    lock = std::unique_lock(lock_);
    return faults_;
}

void UvcCamera::ControlLoop() {
    sched_param priority{};
    priority.sched_priority = kControlPriority;
    if (const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority); error != 0)
        Log("real-time priority for the control endpoint", -error);
    usb_gadgetfs_event events[5];
    while (plugged_) {
        pollfd fds[2] = {{gadget_.ControlFd(), POLLIN, 0}, {wakeControl_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) break;
        const int count = gadget_.ReadEvents(events, std::size(events));
        if (count < 0) {
            if (count != -EINTR && count != -EAGAIN && count != -EIDRM) {
                Log("control endpoint", count);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            switch (events[i].type) {
            case GADGETFS_CONNECT: {
                std::lock_guard guard(lock_);
                highSpeed_ = events[i].u.speed == USB_SPEED_HIGH;
                break;
            }
            case GADGETFS_DISCONNECT:
                NewGeneration(false);
                break;
            case GADGETFS_SETUP:
                HandleSetup(events[i].u.setup);
                break;
            default:
                break;
            }
        }
    }
}

void UvcCamera::HandleSetup(const usb_ctrlrequest& setup) {
    const bool in = (setup.bRequestType & USB_DIR_IN) != 0;
    const uint16_t length = setup.wLength;
    std::vector<uint8_t> data;
    if (!in && length > 0) {  // the data stage first, before the host's next request can abort it
        data.resize(length);
        const int read = gadget_.ReadData(data.data(), data.size());
        if (read < 0) {
            Log("data of a control request", read);
            return;
        }
        data.resize(size_t(read));
    }

    std::optional<std::vector<uint8_t>> reply;
    bool accepted = false;
    const uint8_t type = setup.bRequestType & USB_TYPE_MASK;
    if (type == USB_TYPE_STANDARD) {
        switch (setup.bRequest) {
        case USB_REQ_GET_DESCRIPTOR:
            if ((setup.wValue >> 8) == USB_DT_STRING) {
                std::vector<uint8_t> string = StringDescriptor(uint8_t(setup.wValue), product_);
                if (!string.empty()) reply = std::move(string);
            }
            break;
        case USB_REQ_SET_CONFIGURATION:
            // First the streaming thread leaves its write, then the endpoint is opened or closed.
            // configured_ alone starts nothing: NewGeneration(false) also cleared
            // streamRequested_, so frames wait for the next COMMIT.
            NewGeneration(false);
            if (setup.wValue == 1) {
                const int result = gadget_.OpenStreamEndpoint(descriptors_);
                if (result != 0) Log("opening the streaming endpoint", result);
                std::lock_guard guard(lock_);
                configured_ = result == 0;
            } else {
                gadget_.CloseStreamEndpoint();
            }
            accepted = true;
            break;
        case USB_REQ_SET_INTERFACE:  // only alternate setting 0 exists
            accepted = setup.wValue == 0;
            break;
        default:
            break;
        }
    } else if (type == USB_TYPE_CLASS && (setup.bRequestType & USB_RECIP_MASK) == USB_RECIP_INTERFACE) {
        const uint8_t interface = uint8_t(setup.wIndex);
        const uint8_t entity = uint8_t(setup.wIndex >> 8);
        const uint8_t selector = uint8_t(setup.wValue >> 8);
        if (interface == kStreamingInterface &&
            (selector == UVC_VS_PROBE_CONTROL || selector == UVC_VS_COMMIT_CONTROL)) {
            std::lock_guard guard(lock_);
            StreamingControl& control = selector == UVC_VS_PROBE_CONTROL ? probe_ : committed_;
            switch (setup.bRequest) {
            case UVC_SET_CUR:
                control = StreamingControl::Negotiate(data);
                accepted = true;
                break;
            case UVC_GET_CUR:
            case UVC_GET_MIN:
            case UVC_GET_MAX:
                reply = control.Encode();
                break;
            case UVC_GET_DEF:
                reply = StreamingControl{}.Encode();
                break;
            case UVC_GET_INFO:
                reply = std::vector<uint8_t>{UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET};
                break;
            case UVC_GET_LEN:
                reply = std::vector<uint8_t>{uint8_t(kStreamingControlBytes), 0};
                break;
            default:
                break;
            }
        } else if (interface == kControlInterface && entity == 0) {
            if (selector == UVC_VC_REQUEST_ERROR_CODE_CONTROL && setup.bRequest == UVC_GET_CUR) {
                std::lock_guard guard(lock_);
                reply = std::vector<uint8_t>{requestError_};
            }
        } else if (interface == kControlInterface) {
            // The host can read this code afterwards to learn why a request failed. Brightness 65
            // gives kOutOfRange, since the control exists but ends at 64; a selector the unit
            // lacks gives kInvalidControl, and a good request resets the code to kNoError.
            uint8_t error = kNoError;
            if (setup.bRequest == UVC_SET_CUR) {
                accepted = controls_.Set(entity, selector, data);
                if (!accepted) error = controls_.Get(entity, selector, UVC_GET_INFO) ? kOutOfRange : kInvalidControl;
            } else {
                reply = controls_.Get(entity, selector, setup.bRequest);
                if (!reply) error = kInvalidControl;
            }
            std::lock_guard guard(lock_);
            requestError_ = error;
        }
        // A COMMIT starts the stream afresh, in whatever it committed.
        if (accepted && interface == kStreamingInterface && selector == UVC_VS_COMMIT_CONTROL) {
            {
                std::lock_guard guard(lock_);
                probe_ = committed_;
                committedOnce_ = true;
            }
            NewGeneration(true);
        }
    }

    int result = 0;
    if (in)
        result = reply ? gadget_.Reply(Truncated(*reply, length).data(), std::min<size_t>(reply->size(), length))
                       : gadget_.Stall(true);
    else if (length == 0)
        result = accepted ? gadget_.Acknowledge() : gadget_.Stall(false);
    // An OUT request with data was acknowledged as it arrived; a refusal shows only in
    // the request error code.
    if (result < 0 && result != -EL2HLT) Log("answering a control request", result);
}

bool UvcCamera::WaitForNewGeneration(uint64_t generation, std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(lock_);
    return changed_.wait_until(lock, until, [&] { return quit_ || generation_ != generation; });
}

void UvcCamera::StreamLoop() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, kInterrupt);
    // A thread inherits its creator's signal mask; were the signal blocked there, no write could
    // be cut short.
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    std::unique_ptr<CameraPictures> pictures;
    uint8_t fid = 0;
    const auto interval = std::chrono::nanoseconds(uint64_t(kFrameInterval) * 100);
    while (!quit_) {
        uint64_t generation;
        StreamingControl control;
        {
            std::unique_lock lock(lock_);
            // Comparing the numbers makes a COMMIT start one stream: after taking a generation up,
            // the thread does not start it again if it stops early.
            changed_.wait(lock, [&] { return quit_ || (configured_ && streamRequested_ && generation_ != streamingGeneration_);
            });
            if (quit_) break;
            generation = generation_;
            streamingGeneration_ = generation;
            control = committed_;
        }
        const FrameSize& size = control.Size();
        if (!pictures || pictures->Size().formatIndex != size.formatIndex ||
            pictures->Size().frameIndex != size.frameIndex)
            pictures = std::make_unique<CameraPictures>(size);
        // Every stream the host starts, for the test's log: a restart explains a gap.
        std::printf("uvc_camera: streaming %s %dx%d from frame %u\n",
                    size.encoding == Encoding::Mjpeg ? "MJPEG" : "YUYV", size.width, size.height, frameNumber_);
        std::fflush(stdout);
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            std::chrono::steady_clock::time_point stallUntil;
            {
                std::lock_guard guard(lock_);
                stallUntil = faults_.stallUntil;
                // One line per stall: a restart during it comes through here again with the same
                // stallUntil, which stallRecorded_ already holds.
                if (stallUntil > std::chrono::steady_clock::now() && stallRecorded_ != stallUntil) {
                    damaged_ += std::to_string(frameNumber_) + " stall\n";  // the frame that waits for it
                    stallRecorded_ = stallUntil;
                }
            }
            if (stallUntil > std::chrono::steady_clock::now() && WaitForNewGeneration(generation, stallUntil)) break;
            if (!SendFrame(generation, *pictures, fid)) {
                // Cut short by a new generation, or the host is gone: wait for what comes next.
                WaitForNewGeneration(generation, std::chrono::steady_clock::time_point::max());
                break;
            }
            {
                std::lock_guard guard(lock_);
                next += std::max<std::chrono::nanoseconds>(interval, faults_.interval);
            }
            const auto now = std::chrono::steady_clock::now();
            // With a 33 ms interval, a frame done 17 ms after the next was due keeps the schedule
            // and the next goes at once; one done 57 ms after moves the schedule to now.
            if (next < now - interval) next = now;  // behind: no burst to catch up
            if (WaitForNewGeneration(generation, next)) break;
        }
    }
}

bool UvcCamera::SendFrame(uint64_t generation, CameraPictures& pictures, uint8_t& fid) {
    pictures.Adjust(AdjustmentsOf(controls_));
    Faults faults;
    {
        std::lock_guard guard(lock_);
        faults = faults_;
    }
    if (faults.unplugAfter == 0) return false;  // waiting to be unplugged
    const uint32_t number = frameNumber_;
    const std::vector<uint8_t>& frame = pictures.Render(number);
    std::vector<uint8_t> payload;
    payload.reserve(frame.size() + 2);
    payload.push_back(2);
    payload.push_back(uint8_t(UVC_STREAM_EOH | UVC_STREAM_EOF | fid | (faults.error > 0 ? UVC_STREAM_ERR : 0)));
    payload.insert(payload.end(), frame.begin(), frame.end());
    // The order matters when both are asked for: a 1000-byte frame is cut to 502 bytes with its
    // header, then zeroed from 251 to the end, as fewer than 512 bytes are left.
    if (faults.cut > 0) payload.resize(2 + frame.size() / 2);
    if (faults.corrupt > 0) {
        const size_t at = payload.size() / 2;
        std::fill_n(payload.begin() + long(at), std::min(kCorruptBytes, payload.size() - at), uint8_t(0));
    }
    fid ^= UVC_STREAM_FID;
    // A frame cut off by a new stream never reached the host: its number and its faults go
    // to the next frame, so that the numbers count the frames the camera sent.
    if (!WritePayload(generation, payload.data(), payload.size())) return false;
    ++frameNumber_;
    ++framesSent_;
    std::lock_guard guard(lock_);
    // The copy tells what was done to this frame, the live counts what is left; they may have been
    // changed meanwhile, hence the floor at 0. Frame 7 with cut 2 and corrupt 1 adds "7 cut" and
    // "7 corrupt" and leaves 1 and 0.
    const std::tuple<bool, int*, const char*> applied[] = {
        {faults.cut > 0, &faults_.cut, "cut"}, {faults.corrupt > 0, &faults_.corrupt, "corrupt"},
        {faults.error > 0, &faults_.error, "error"}};
    for (const auto& [done, left, name] : applied)
        if (done) {
            *left = std::max(0, *left - 1);
            damaged_ += std::to_string(number) + " " + name + "\n";
        }
    // With 3, the third frame from now brings it to 0 and raises the request, and the next
    // SendFrame returns without sending. The test for above 0 keeps -1 from counting down.
    if (faults_.unplugAfter > 0 && --faults_.unplugAfter == 0) unplugRequested_ = true;
    return true;
}

// At 512-byte packets, 153,602 bytes go out as 65,536, 65,536 and 22,530, whose last packet has 2
// bytes and ends the payload. 1024 bytes need a second pass with chunk 0, the zero-length packet.
bool UvcCamera::WritePayload(uint64_t generation, const uint8_t* data, size_t length) {
    size_t packet;
    {
        std::lock_guard guard(lock_);
        packet = highSpeed_ ? 512 : 64;
    }
    // A payload ends with a short packet; one of whole packets needs a zero-length one.
    const bool endsOnPacket = length % packet == 0;
    for (size_t offset = 0; offset < length || endsOnPacket;) {
        const size_t chunk = std::min(kWriteChunk, length - offset);
        {
            std::lock_guard guard(lock_);
            // Checked and marked under one lock: NewGeneration either comes first and the write is
            // not begun, or finds inWrite_ set and signals.
            if (generation != generation_) return false;
            inWrite_ = true;
        }
        const int result = gadget_.Write(data + offset, chunk);
        {
            std::lock_guard guard(lock_);
            inWrite_ = false;
        }
        if (result < 0) {
            if (result != -EINTR) Log("streaming", result);
            return false;
        }
        if (chunk == 0) break;
        offset += chunk;
        if (offset == length && !endsOnPacket) break;
    }
    return true;
}

}  // namespace uvccamera
