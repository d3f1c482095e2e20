#pragma once
// The "Virtual Microphone": a tone delivered in real time. Buffer k is handed out when its
// last sample is due by the clock (start + samples so far / rate), whatever time the
// earlier buffers took.
#include <cstdint>
#include <vector>

#include "dshow/devices/virtual/audio/PacingClock.h"
#include "dshow/devices/virtual/audio/ToneGenerator.h"
#include "winapi/WinTypes.h"

namespace dshow {

class PacedToneSource {
public:
    static constexpr double kFrequency = 440.0;

    // bufferFrames: frames per buffer (e.g. rate / 50 for 20 ms).
    PacedToneSource(const PcmMode& mode, std::uint32_t bufferFrames, PacingClock& clock);

    // Starts the schedule at the clock's now.
    void Start();
    // Waits until the next buffer is due and fills it. time: its first sample's stream
    // time in 100 ns units from Start. S_FALSE when the clock was stopped.
    HRESULT NextBuffer(std::vector<std::uint8_t>& buffer, std::int64_t& time);

private:
    PcmMode mode_;
    std::uint32_t bufferFrames_;
    PacingClock& clock_;
    ToneGenerator tone_;
    PacingClock::TimePoint start_{};
};

}  // namespace dshow
