// Where an audio capture pin gets its PCM from: a sound card or a generated tone. Reads
// block until one buffer (about 20 ms) has been captured, in real time.
#pragma once

#include "dshow/media/alsa/PcmModes.h"
#include "winapi/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace dshow {

class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;
    virtual HRESULT Open(const PcmMode& mode) = 0;
    // Starts (again) capturing from now: what was captured before is let go.
    virtual HRESULT Start() = 0;
    // Blocks for the next buffer; S_FALSE when Interrupt cut the wait short. captured: when
    // the buffer's first sample was captured.
    virtual HRESULT Read(std::vector<std::uint8_t>& buffer, std::chrono::steady_clock::time_point& captured) = 0;
    // Makes the Read in progress, or the next one, return S_FALSE soon. Any thread.
    virtual void Interrupt() = 0;
    virtual void Close() = 0;
};

} // namespace dshow
