#pragma once
// The emulated camera: answers the host's requests on the control endpoint (one thread,
// real-time, since gadgetfs loses an OUT request's data when the host's next request comes
// first), streams frames on the bulk endpoint (another thread), and takes faults on request.
//
// The host stops a bulk stream with CLEAR_FEATURE(HALT), which the dummy controller answers
// itself: the camera is never told and its next write blocks. Every COMMIT therefore starts
// the stream afresh, cutting short a write that is still waiting.
#include "uvc/camera/CameraPictures.h"
#include "uvc/camera/GadgetFs.h"
#include "uvc/camera/StreamingControl.h"
#include "uvc/camera/UvcControls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace uvccamera {

struct Faults {
    int cut = 0;      // frames sent short of their end
    int corrupt = 0;  // frames with damaged bytes
    int error = 0;    // payloads with the error bit
    std::chrono::steady_clock::time_point stallUntil{};
    int unplugAfter = -1;  // frames before the camera unplugs itself; -1: never
    std::chrono::milliseconds interval{0};  // between frames when longer than the committed one
};

class UvcCamera {
public:
    UvcCamera(std::string gadgetDirectory, std::string product);
    ~UvcCamera();

    int Plug();
    void Unplug();
    bool Plugged() const { return plugged_; }
    // True once the camera unplugged itself after the frames it was asked to send.
    bool TakeUnplugRequest() { return unplugRequested_.exchange(false); }
    // Sends the streaming thread another signal while a stream restart waits for it.
    void KeepRestartGoing();

    Faults& LockFaults(std::unique_lock<std::mutex>& lock);
    const Controls& ControlValues() const { return controls_; }
    // "number fault" lines for the frames sent damaged so far, and "number stall" for the
    // frame that waited for a stall.
    std::string DamagedFrames() const;
    uint64_t FramesSent() const { return framesSent_; }
    // What the host committed last, as "MJPEG 1280x720"; empty before the first COMMIT.
    std::string Streaming() const;

private:
    void ControlLoop();
    void HandleSetup(const usb_ctrlrequest& setup);
    bool HandleClassRequest(const usb_ctrlrequest& setup, bool in);
    void StreamLoop();
    // A new stream generation: the streaming thread drops what it was sending. Unless the
    // camera stays configured, waits until it is out of its write.
    void NewGeneration(bool configured);
    bool WaitForNewGeneration(uint64_t generation, std::chrono::steady_clock::time_point until);
    bool SendFrame(uint64_t generation, CameraPictures& pictures, uint8_t& fid);
    bool WritePayload(uint64_t generation, const uint8_t* data, size_t length);

    GadgetFs gadget_;
    std::string product_;
    Descriptors descriptors_;
    Controls controls_;
    std::atomic<bool> plugged_{false};
    std::atomic<bool> quit_{false};
    std::atomic<bool> unplugRequested_{false};
    int wakeControl_[2] = {-1, -1};  // a pipe that ends the control thread's wait
    std::thread controlThread_;
    std::thread streamThread_;

    mutable std::mutex lock_;  // what follows
    std::condition_variable changed_;
    bool configured_ = false;
    bool streamRequested_ = false;  // a COMMIT since the camera was configured
    bool highSpeed_ = true;
    StreamingControl probe_;
    StreamingControl committed_;
    bool committedOnce_ = false;
    uint64_t generation_ = 0;  // counts COMMITs: a new one restarts the stream
    uint64_t streamingGeneration_ = 0;  // the one the streaming thread has taken up
    uint8_t requestError_ = 0;  // VC_REQUEST_ERROR_CODE_CONTROL
    bool inWrite_ = false;
    uint32_t frameNumber_ = 0;
    Faults faults_;
    std::string damaged_;
    std::chrono::steady_clock::time_point stallRecorded_{};
    std::atomic<uint64_t> framesSent_{0};
};

}  // namespace uvccamera
