#pragma once
// The camera's side of the bus through gadgetfs, on the dummy host controller: the control
// endpoint's file (descriptors in, requests out) and the bulk endpoint's file. Errors are
// -errno.
#include "uvc/camera/UvcLayout.h"

#include <linux/usb/gadgetfs.h>

#include <cstddef>
#include <string>

namespace uvccamera {

class GadgetFs {
public:
    explicit GadgetFs(std::string directory) : directory_(std::move(directory)) {}
    ~GadgetFs();
    GadgetFs(const GadgetFs&) = delete;
    GadgetFs& operator=(const GadgetFs&) = delete;

    // Opens the controller's file and writes the descriptors: the host sees a device plugged in.
    int Plug(const Descriptors& descriptors);
    // Closing the controller's file unplugs the device.
    void Unplug();
    int ControlFd() const { return control_; }

    // Events of the control endpoint; blocks unless the file is readable.
    int ReadEvents(usb_gadgetfs_event* events, size_t count);
    int Reply(const void* data, size_t length);  // data stage of an IN request
    int ReadData(void* data, size_t length);     // data stage of an OUT request
    int Acknowledge();                           // status stage of a request without data
    int Stall(bool in);

    int OpenStreamEndpoint(const Descriptors& descriptors);
    void CloseStreamEndpoint();
    // Blocks until the host took it; -EINTR when a signal cut it short.
    int Write(const void* data, size_t length);

private:
    std::string directory_;
    int control_ = -1;
    int stream_ = -1;
};

}  // namespace uvccamera
