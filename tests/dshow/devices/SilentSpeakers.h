// A sound card for machines without one: the default audio renderers, for the life of a
// SilentSpeakers, play on an ALSA device that takes frames at a sound card's pace and
// plays nothing. Graphs that render sound then run as they do on a machine with speakers.
#pragma once

#include "com/ClassTable.h"
#include "dshow/media/alsa/AlsaIo.h"

#include <chrono>
#include <cstdint>

namespace devicetest {

// A playback device that stays at most its buffer ahead of the clock, as a card does.
class SilentPlaybackIo final : public dshow::AlsaIo {
public:
    int Open(const std::string& device, dshow::PcmDirection direction) override;
    int SetHwParams(const dshow::PcmMode& mode, dshow::PcmBufferConfig& config) override;
    long ReadFrames(void* buffer, unsigned long frames) override;
    long WriteFrames(const void* buffer, unsigned long frames) override;
    int Wait(int wakeFd) override;
    int Position(dshow::PcmPosition& position) override;
    int DropBuffered() override;
    int Recover(int error) override;
    int Drain() override;
    void Close() override;
    std::vector<dshow::PcmDeviceInfo> ListCaptureDevices() override;

private:
    using Clock = std::chrono::steady_clock;
    // Frames written and not yet played; after a gap the card starts afresh from now, as
    // one that ran dry does.
    std::uint64_t Queued();
    Clock::duration TimeOf(std::uint64_t frames) const;

    std::uint32_t rate_ = 0;
    std::uint32_t periodFrames_ = 0;
    std::uint32_t bufferFrames_ = 0;
    Clock::time_point start_{};
    std::uint64_t written_ = 0; // since start_
};

class SilentSpeakers {
public:
    SilentSpeakers();

private:
    com::ScopedClassOverride directSound_;
    com::ScopedClassOverride waveOut_;
};

} // namespace devicetest
