/*
 * Plays a USB device by writing descriptors to gadgetfs files and moving data through two file
 * descriptors, one for control and one for the stream. Plug must succeed before the control calls
 * have a file to work on, and OpenStreamEndpoint before Write can send. Both openers first close
 * what they held, and a failed one leaves its descriptor at -1.
 */
#include "uvc/camera/GadgetFs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace uvccamera {
namespace {

// The dummy host controller's name for its first bulk IN endpoint.
constexpr const char* kStreamEndpointFile = "ep1in-bulk";
constexpr const char* kControllerFile = "dummy_udc";

// The tag is in the machine's own byte order, and the parts follow in the order given, with no
// padding.
std::vector<uint8_t> Tagged(uint32_t tag, std::initializer_list<const std::vector<uint8_t>*> parts) {
    std::vector<uint8_t> bytes(sizeof tag);
    std::memcpy(bytes.data(), &tag, sizeof tag);
    for (const auto* part : parts) bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

// The system call runs as the argument, so errno is still the one it set.
int Result(ssize_t result) { return result < 0 ? -errno : int(result); }

}  // namespace

GadgetFs::~GadgetFs() { Unplug(); }

int GadgetFs::Plug(const Descriptors& d) {
    Unplug();
    control_ = ::open((directory_ + "/" + kControllerFile).c_str(), O_RDWR | O_CLOEXEC);
    if (control_ < 0) return -errno;
    // Tag 0, the full-speed and high-speed configurations, then the device.
    const std::vector<uint8_t> bytes = Tagged(0, {&d.fullSpeedConfig, &d.highSpeedConfig, &d.device});
    const ssize_t written = ::write(control_, bytes.data(), bytes.size());
    if (written != ssize_t(bytes.size())) {
        // A short write sets no errno, so it becomes -EIO. The error is taken before Unplug, whose
        // close could change errno.
        const int error = written < 0 ? -errno : -EIO;
        Unplug();
        return error;
    }
    return 0;
}

void GadgetFs::Unplug() {
    CloseStreamEndpoint();
    if (control_ >= 0) ::close(control_);
    // The -1 lets a second call do nothing, which Plug and the destructor rely on.
    control_ = -1;
}

int GadgetFs::ReadEvents(usb_gadgetfs_event* events, size_t count) {
    const ssize_t result = ::read(control_, events, count * sizeof *events);
    return result < 0 ? -errno : int(size_t(result) / sizeof *events);
}

int GadgetFs::Reply(const void* data, size_t length) { return Result(::write(control_, data, length)); }

int GadgetFs::ReadData(void* data, size_t length) { return Result(::read(control_, data, length)); }

int GadgetFs::Acknowledge() { return Result(::read(control_, nullptr, 0)); }

// An IN request is refused by reading, an OUT one by writing.
int GadgetFs::Stall(bool in) {
    char none = 0;
    return in ? Result(::read(control_, &none, 0)) : Result(::write(control_, &none, 0));
}

int GadgetFs::OpenStreamEndpoint(const Descriptors& d) {
    CloseStreamEndpoint();
    stream_ = ::open((directory_ + "/" + kStreamEndpointFile).c_str(), O_RDWR | O_CLOEXEC);
    if (stream_ < 0) return -errno;
    // Tag 1, then the endpoint at full speed and at high speed.
    const std::vector<uint8_t> bytes = Tagged(1, {&d.fullSpeedEndpoint, &d.highSpeedEndpoint});
    if (::write(stream_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        const int error = -errno;
        CloseStreamEndpoint();
        return error;
    }
    return 0;
}

void GadgetFs::CloseStreamEndpoint() {
    if (stream_ >= 0) ::close(stream_);
    stream_ = -1;
}

int GadgetFs::Write(const void* data, size_t length) {
    // Without an open endpoint the caller gets this code, not the -EBADF of a write to -1.
    if (stream_ < 0) return -ESHUTDOWN;
    return Result(::write(stream_, data, length));
}

}  // namespace uvccamera
