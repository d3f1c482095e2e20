// Where the audio renderer plays PCM: a sound card through ALSA, or, on machines without
// one, a silent output that takes the samples at the pace a sound card would.
#pragma once

#include "dshow/devices/alsa/AlsaCapture.h"
#include "dshow/media/WakeSignal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace dshow {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Waits while the device still plays what came before, as a sound card's buffer does;
    // S_FALSE when `stop` was raised first.
    virtual HRESULT Write(std::span<const std::uint8_t> pcm, const WakeSignal& stop) = 0;
};

class AlsaAudioOutput final : public AudioOutput {
public:
    explicit AlsaAudioOutput(std::unique_ptr<AlsaIo> io) : playback_(std::move(io)) {}
    HRESULT Open(const std::string& device, const PcmMode& mode) { return playback_.Open(device, mode); }
    HRESULT Write(std::span<const std::uint8_t> pcm, const WakeSignal& stop) override
    {
        return playback_.Write(pcm, stop.Fd());
    }

private:
    AlsaPlayback playback_;
};

class PacedSilentOutput final : public AudioOutput {
public:
    explicit PacedSilentOutput(const PcmMode& mode) : mode_(mode) {}
    HRESULT Write(std::span<const std::uint8_t> pcm, const WakeSignal& stop) override;
    std::uint64_t BytesPlayed() const { return played_; }

private:
    // How far ahead of the clock a sound card's buffer lets a writer get.
    static constexpr std::chrono::milliseconds kBufferAhead{100};
    PcmMode mode_;
    std::chrono::steady_clock::time_point start_{};
    std::uint64_t played_ = 0;
};

} // namespace dshow
