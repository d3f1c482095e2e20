#pragma once
// PCM capture from an ALSA device, one period at a time, and playback to one. Overruns and
// underruns are recovered and counted; a device that goes away ends the transfer with its
// error. Waits for the device end early when the caller's wake descriptor (-1: none)
// becomes readable, so that a device that stops answering cannot hold a stop up.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dshow/media/alsa/AlsaIo.h"
#include "winapi/WinTypes.h"

namespace dshow {

class AlsaCapture {
public:
    explicit AlsaCapture(std::unique_ptr<AlsaIo> io) : io_(std::move(io)) {}
    ~AlsaCapture() { Close(); }
    AlsaCapture(const AlsaCapture&) = delete;
    AlsaCapture& operator=(const AlsaCapture&) = delete;

    // A standard mode only; periods of about 20 ms in a buffer of four periods. Many cards
    // (and the loopback card) have no 8-bit format: 8-bit modes are then captured at 16 bit
    // and converted.
    HRESULT Open(const std::string& device, const PcmMode& mode);
    // Waits until one whole period has been read into buffer (resized to the period);
    // S_FALSE when woken first, with what was read of the period let go.
    HRESULT ReadPeriod(std::vector<std::uint8_t>& buffer, int wakeFd = -1);
    // When the first frame of the period read last was captured: when the device last
    // counted its position (its own time stamp, or the end of the read where it keeps none)
    // less what it held then and the period itself. A device that overran just after the
    // read cannot tell; the period then follows the one before it.
    std::chrono::steady_clock::time_point PeriodCapturedAt() const { return periodCapturedAt_; }
    // Lets go of what was captured and not read, so that the next read starts from now.
    HRESULT Restart();
    void Close();

    const PcmMode& Mode() const { return mode_; }
    std::uint32_t PeriodFrames() const { return config_.periodFrames; }
    std::uint64_t Overruns() const { return overruns_; }
    std::uint64_t FramesRead() const { return framesRead_; }

private:
    // followsLast: the period read last was stamped and nothing was lost since.
    HRESULT StampPeriod(bool followsLast);
    std::chrono::microseconds TimeOf(std::uint64_t frames) const;

    std::unique_ptr<AlsaIo> io_;
    PcmMode mode_;
    PcmBufferConfig config_;
    bool open_ = false;
    bool stamped_ = false; // a period was stamped since the stream (re)started
    bool narrowFrom16_ = false;
    std::vector<std::uint8_t> wide_;
    std::uint64_t overruns_ = 0;
    std::uint64_t framesRead_ = 0;
    std::chrono::steady_clock::time_point periodCapturedAt_{};
};

class AlsaPlayback {
public:
    explicit AlsaPlayback(std::unique_ptr<AlsaIo> io) : io_(std::move(io)) {}
    ~AlsaPlayback() { Close(); }
    AlsaPlayback(const AlsaPlayback&) = delete;
    AlsaPlayback& operator=(const AlsaPlayback&) = delete;

    // 8-bit modes are widened to 16 bit for cards without an 8-bit format.
    HRESULT Open(const std::string& device, const PcmMode& mode);
    // Writes whole frames, waiting while the device buffer is full; underruns are
    // recovered and counted. S_FALSE when woken before all was written.
    HRESULT Write(std::span<const std::uint8_t> pcm, int wakeFd = -1);
    // Plays out what is queued.
    HRESULT Drain();
    void Close();

    std::uint64_t Underruns() const { return underruns_; }

private:
    std::unique_ptr<AlsaIo> io_;
    HRESULT WriteDeviceFrames(std::span<const std::uint8_t> pcm, int wakeFd);

    PcmMode mode_;
    PcmMode deviceMode_;
    PcmBufferConfig config_;
    bool open_ = false;
    std::vector<std::uint8_t> wide_;
    std::uint64_t underruns_ = 0;
};

}  // namespace dshow
