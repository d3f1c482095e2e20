/*
 * Moves PCM between a caller's byte buffers and a non-blocking AlsaIo, for capture and playback
 * alike. Both Open methods go through OpenWithFallback, and both transfer loops pass negative
 * results to ShouldRetry, which waits, recovers or gives up. Callers see the mode they asked for;
 * when the card runs at 16 bit instead of 8, wide_ holds the device's side of the samples.
 * ReadPeriod also dates each period through StampPeriod. Transfers need a successful Open first
 * and answer E_UNEXPECTED without one.
 */
#include "dshow/media/alsa/AlsaCapture.h"

#include <algorithm>
#include <cerrno>

namespace dshow {
namespace {

constexpr std::uint32_t kPeriodsPerSecond = 50;
constexpr std::uint32_t kPeriodsPerBuffer = 4;
// Recoveries in a row without progress before the device counts as broken.
constexpr int kMaxRecoveries = 8;

HRESULT OpenConfigured(AlsaIo& io, const std::string& device, PcmDirection direction, const PcmMode& mode,
                       PcmBufferConfig& config)
{
    if (int result = io.Open(device, direction); result < 0)
        return HRESULT_FROM_ERRNO(-result);
    // Whole frames, rounded down: 48000 Hz gives 960 frames in a buffer of 3840, 11025 Hz gives
    // 220 in 880. SetHwParams overwrites both with what the driver granted, so later code must
    // read config and not work the sizes out again.
    config.periodFrames = mode.samplesPerSec / kPeriodsPerSecond;
    config.bufferFrames = config.periodFrames * kPeriodsPerBuffer;
    if (int result = io.SetHwParams(mode, config); result < 0) {
        io.Close();
        return HRESULT_FROM_ERRNO(-result);
    }
    // A period of no frames would let ReadPeriod's loop end at once and hand out empty periods
    // without waiting.
    if (config.periodFrames == 0) {
        io.Close();
        return E_UNEXPECTED;
    }
    return S_OK;
}

// What to do after a failed transfer: retry (once the device is ready, or after recovering
// an xrun or suspend) or stop. S_FALSE in error: woken while waiting for the device.
bool ShouldRetry(AlsaIo& io, long result, int wakeFd, int& recoveries, std::uint64_t& xruns, HRESULT& error)
{
    if (result == -EINTR)
        return true;
    if (result == -EAGAIN) {
        const int ready = io.Wait(wakeFd);
        error = ready > 0 ? S_OK : ready == 0 ? S_FALSE : HRESULT_FROM_ERRNO(-ready);
        return ready > 0;
    }
    // The ninth xrun or suspend in a row falls through to the error below; the callers zero the
    // count as soon as frames move. Only -EPIPE adds to xruns, so a suspend is recovered without
    // being counted.
    if ((result == -EPIPE || result == -ESTRPIPE) && ++recoveries <= kMaxRecoveries) {
        if (result == -EPIPE)
            ++xruns;
        if (int recovered = io.Recover(static_cast<int>(result)); recovered < 0) {
            error = HRESULT_FROM_ERRNO(-recovered);
            return false;
        }
        return true;
    }
    error = HRESULT_FROM_ERRNO(static_cast<int>(-result));
    return false;
}

// Opens in the mode, or for an 8-bit mode the card refuses, in its 16-bit twin.
HRESULT OpenWithFallback(AlsaIo& io, const std::string& device, PcmDirection direction, const PcmMode& mode,
                         PcmBufferConfig& config, PcmMode& deviceMode)
{
    // Later arithmetic relies on this: a standard mode has a nonzero rate and frame size, and both
    // are used as divisors.
    if (!IsStandardPcmMode(mode))
        return E_INVALIDARG;
    deviceMode = mode;
    HRESULT hr = OpenConfigured(io, device, direction, mode, config);
    // Only EINVAL, ALSA's answer to a format the card lacks, leads to a second try; other errors
    // are reported as they are. OpenConfigured has left the device closed by then and sets the
    // wanted sizes afresh.
    if (hr == HRESULT_FROM_ERRNO(EINVAL) && mode.bitsPerSample == 8) {
        deviceMode.bitsPerSample = 16;
        hr = OpenConfigured(io, device, direction, deviceMode, config);
    }
    return hr;
}

}  // namespace

HRESULT AlsaCapture::Open(const std::string& device, const PcmMode& mode)
{
    Close();
    PcmMode deviceMode;
    if (HRESULT hr = OpenWithFallback(*io_, device, PcmDirection::Capture, mode, config_, deviceMode); FAILED(hr))
        return hr;
    mode_ = mode;
    narrowFrom16_ = deviceMode.bitsPerSample != mode.bitsPerSample;
    open_ = true;
    stamped_ = false;
    overruns_ = 0;
    framesRead_ = 0;
    return S_OK;
}

HRESULT AlsaCapture::ReadPeriod(std::vector<std::uint8_t>& buffer, int wakeFd)
{
    if (!open_)
        return E_UNEXPECTED;
    // Bytes per frame on the device's side. For 8000 Hz, 8-bit mono with a period of 160 frames,
    // the narrowing path reads 2 bytes a frame, 320 in all, into wide_ and hands out 160.
    const std::uint32_t frameBytes = mode_.BlockAlign() * (narrowFrom16_ ? 2 : 1);
    std::vector<std::uint8_t>& target = narrowFrom16_ ? wide_ : buffer;
    target.resize(std::size_t{config_.periodFrames} * frameBytes);
    std::uint32_t done = 0;
    int recoveries = 0;
    bool recovered = false;
    while (done < config_.periodFrames) {
        const long result = io_->ReadFrames(target.data() + std::size_t{done} * frameBytes, config_.periodFrames - done);
        if (result > 0) {
            done += static_cast<std::uint32_t>(result);
            recoveries = 0;
            continue;
        }
        // Frames were lost within this period, so it may not be dated from the one before, even if
        // a later read succeeds.
        recovered = recovered || result == -EPIPE || result == -ESTRPIPE;
        HRESULT error = S_OK;
        // No frames and no error gives nothing to wait for or recover from, so it ends the read as
        // an I/O failure.
        if (result == 0 || !ShouldRetry(*io_, result, wakeFd, recoveries, overruns_, error))
            return result == 0 ? HRESULT_FROM_ERRNO(EIO) : error;
    }
    if (HRESULT hr = StampPeriod(stamped_ && !recovered); FAILED(hr))
        return hr;
    stamped_ = true;
    if (narrowFrom16_) {
        // The samples are little-endian, so the high byte is the second of each pair. Silence,
        // 0x00 there, becomes 0x80, the midpoint of unsigned 8-bit PCM; the low byte is dropped.
        buffer.resize(wide_.size() / 2);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<std::uint8_t>(wide_[2 * i + 1] ^ 0x80);  // signed high byte to unsigned
    }
    framesRead_ += done;
    return S_OK;
}

std::chrono::microseconds AlsaCapture::TimeOf(std::uint64_t frames) const
{
    // Multiplying first keeps the fraction of a second: 960 frames at 48000 Hz give 20000
    // microseconds.
    return std::chrono::microseconds(frames * 1'000'000 / mode_.samplesPerSec);
}

HRESULT AlsaCapture::StampPeriod(bool followsLast)
{
    PcmPosition position;
    const int result = io_->Position(position);
    const auto now = std::chrono::steady_clock::now();
    if (result >= 0) {
        // When the device counted what it holds, that and the period were captured already.
        const auto held = std::uint64_t(std::max(position.framesHeld, 0L));
        // At 48000 Hz with 480 frames held and a period of 960, the first frame dates from 1440
        // frames, or 30 ms, before the count. Negative counts were raised to 0 above, as they
        // would turn huge when made unsigned.
        periodCapturedAt_ = position.countedAt.value_or(now) - TimeOf(held + config_.periodFrames);
        return S_OK;
    }
    if (result != -EPIPE && result != -ESTRPIPE)
        return HRESULT_FROM_ERRNO(-result);
    // The device overran (or was suspended) after the period was read and cannot say where
    // it stands; the next read recovers. The period follows the one read before it; without
    // one, the device held a whole buffer when it overran.
    periodCapturedAt_ = followsLast ? periodCapturedAt_ + TimeOf(config_.periodFrames)
                                    : now - TimeOf(std::uint64_t{config_.bufferFrames} + config_.periodFrames);
    return S_OK;
}

HRESULT AlsaCapture::Restart()
{
    if (!open_)
        return E_UNEXPECTED;
    // The dropped frames break the sequence, so the next period must not be dated from the last
    // one.
    stamped_ = false;
    const int result = io_->DropBuffered();
    return result < 0 ? HRESULT_FROM_ERRNO(-result) : S_OK;
}

void AlsaCapture::Close()
{
    if (open_)
        io_->Close();
    open_ = false;
}

HRESULT AlsaPlayback::Open(const std::string& device, const PcmMode& mode)
{
    Close();
    if (HRESULT hr = OpenWithFallback(*io_, device, PcmDirection::Playback, mode, config_, deviceMode_); FAILED(hr))
        return hr;
    mode_ = mode;
    open_ = true;
    underruns_ = 0;
    return S_OK;
}

HRESULT AlsaPlayback::Write(std::span<const std::uint8_t> pcm, int wakeFd)
{
    if (!open_)
        return E_UNEXPECTED;
    if (pcm.size() % mode_.BlockAlign() != 0)
        return E_INVALIDARG;
    if (deviceMode_.bitsPerSample == mode_.bitsPerSample)
        return WriteDeviceFrames(pcm, wakeFd);
    wide_.resize(pcm.size() * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // Reverses the capture conversion: 0x80, the 8-bit midpoint, becomes 0x0000 and 0xFF
        // becomes 0x7F00.
        wide_[2 * i] = 0;
        wide_[2 * i + 1] = static_cast<std::uint8_t>(pcm[i] ^ 0x80);
    }
    return WriteDeviceFrames(wide_, wakeFd);
}

HRESULT AlsaPlayback::WriteDeviceFrames(std::span<const std::uint8_t> pcm, int wakeFd)
{
    const std::uint32_t frameBytes = deviceMode_.BlockAlign();
    const unsigned long frames = pcm.size() / frameBytes;
    unsigned long done = 0;
    int recoveries = 0;
    while (done < frames) {
        // done counts frames, not bytes; after a short write or a recovery the loop goes on from
        // the first frame the device has not accepted.
        const long result = io_->WriteFrames(pcm.data() + done * frameBytes, frames - done);
        if (result > 0) {
            done += static_cast<unsigned long>(result);
            recoveries = 0;
            continue;
        }
        HRESULT error = S_OK;
        if (result == 0 || !ShouldRetry(*io_, result, wakeFd, recoveries, underruns_, error))
            return result == 0 ? HRESULT_FROM_ERRNO(EIO) : error;
    }
    return S_OK;
}

HRESULT AlsaPlayback::Drain()
{
    if (!open_)
        return E_UNEXPECTED;
    const int result = io_->Drain();
    return result < 0 ? HRESULT_FROM_ERRNO(-result) : S_OK;
}

void AlsaPlayback::Close()
{
    if (open_)
        io_->Close();
    open_ = false;
}

}  // namespace dshow
