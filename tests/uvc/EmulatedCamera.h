// The emulated USB camera (uvc_camera) plugged into this machine for a test: the program
// started as root, its capture node found by the camera's name, faults sent to it, and
// the control values the host set read back. Only the test VM has what it needs (root,
// dummy_hcd, gadgetfs), and the camera is plugged in only where EMULATED_USB_CAMERA=1 says
// so; elsewhere Plug says why not.
#pragma once

#include "uvc/camera/UvcLayout.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace uvctest {

class EmulatedCamera {
public:
    // The camera's USB product name: the name the catalogue lists it by.
    static constexpr const char* kName = uvccamera::kDefaultProduct;

    // Empty, with the reason in whyNot, where the camera cannot be plugged in.
    static std::unique_ptr<EmulatedCamera> Plug(std::string& whyNot);
    ~EmulatedCamera();
    EmulatedCamera(const EmulatedCamera&) = delete;
    EmulatedCamera& operator=(const EmulatedCamera&) = delete;

    // The capture node of the camera as plugged in now; empty while it is unplugged.
    std::string Node() const;
    // One command of the camera's channel (see uvc_camera's usage), such as "cut 2".
    void Send(const std::string& command) const;
    // What the host set, by control name ("brightness", "white_balance_temperature_auto", ...).
    std::map<std::string, int> ControlsSet() const;
    // Waits until the camera's record holds these values (it is written a moment after a set).
    bool WaitForControls(const std::map<std::string, int>& expected,
                         std::chrono::seconds timeout = std::chrono::seconds(10)) const;
    // The format and size the host streams in ("MJPEG 1280x720"); empty before it streamed.
    std::string Streaming() const;
    // The numbers of the frames the camera sent damaged, with the fault ("cut", ...).
    std::map<std::uint32_t, std::string> DamagedFrames() const;
    // Pulls the cable (now, or after the frames "unplug-after N" asked for) and waits until
    // the node is gone; puts it back and waits for a node.
    bool Unplug(std::chrono::seconds timeout = std::chrono::seconds(30));
    bool WaitUntilUnplugged(std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    bool Replug(std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    EmulatedCamera(std::string state, pid_t program) : state_(std::move(state)), program_(program) {}
    bool WaitForNode(bool present, std::chrono::seconds timeout) const;

    std::string state_;
    pid_t program_;
};

} // namespace uvctest
