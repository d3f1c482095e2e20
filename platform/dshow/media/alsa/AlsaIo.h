#pragma once
// The narrow seam between the audio engines and ALSA: the few PCM calls they make, with
// ALSA's conventions (negative errno results). The real one talks to libasound; tests
// script a fake.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dshow/media/alsa/PcmModes.h"

namespace dshow {

enum class PcmDirection { Capture, Playback };

struct PcmDeviceInfo {
    std::string device;        // ALSA name to open, e.g. "hw:CARD=Loopback,DEV=1"
    std::string friendlyName;  // card and PCM description, e.g. "Loopback, Loopback PCM"
};

// Where a capture stands: frames captured and not yet read, and when the device counted
// them, on the steady (monotonic) clock, if it keeps such time stamps.
struct PcmPosition {
    long framesHeld = 0;
    std::optional<std::chrono::steady_clock::time_point> countedAt;
};

struct PcmBufferConfig {
    std::uint32_t periodFrames = 0;  // wanted; set to what the driver granted
    std::uint32_t bufferFrames = 0;
};

class AlsaIo {
public:
    virtual ~AlsaIo() = default;
    // Non-blocking: a transfer the device is not ready for answers -EAGAIN.
    virtual int Open(const std::string& device, PcmDirection direction) = 0;
    // Interleaved access in the mode's format; the driver may round the buffer sizes. A
    // capture device is asked to time-stamp its position on the monotonic clock.
    virtual int SetHwParams(const PcmMode& mode, PcmBufferConfig& config) = 0;
    // Frames transferred (possibly fewer than asked), or a negative errno.
    virtual long ReadFrames(void* buffer, unsigned long frames) = 0;
    virtual long WriteFrames(const void* buffer, unsigned long frames) = 0;
    // Waits until the device is ready for the next transfer (or has an error to tell), or
    // until wakeFd (-1: none) is readable: 1 ready, 0 woken, or a negative errno.
    virtual int Wait(int wakeFd) = 0;
    // Where the capture stands (see PcmPosition): with the device's own time stamp where
    // the driver gives one. A negative errno when the device cannot tell (-EPIPE: overrun).
    virtual int Position(PcmPosition& position) = 0;
    // Lets go of what the device holds and makes it ready to start afresh.
    virtual int DropBuffered() = 0;
    // Brings the stream back after -EPIPE (xrun) or -ESTRPIPE (suspend); 0 on success.
    virtual int Recover(int error) = 0;
    // Waits until what was written has played.
    virtual int Drain() = 0;
    virtual void Close() = 0;
    // PCM devices that can capture, one entry per card and device.
    virtual std::vector<PcmDeviceInfo> ListCaptureDevices() = 0;
};

std::unique_ptr<AlsaIo> MakeSystemAlsaIo();

}  // namespace dshow
