// Where an audio capture pin gets its PCM from: a sound card or a generated tone. Reads
// block until one buffer (about 20 ms) has been captured, in real time.
#pragma once

#include "dshow/devices/alsa/PcmModes.h"
#include "winapi/WinTypes.h"

#include <cstdint>
#include <vector>

namespace dshow {

class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;
    virtual HRESULT Open(const PcmMode& mode) = 0;
    // Starts (again) capturing from now.
    virtual HRESULT Start() = 0;
    // Blocks for the next buffer; S_FALSE when Interrupt cut the wait short.
    virtual HRESULT Read(std::vector<std::uint8_t>& buffer) = 0;
    // Makes the Read in progress, or the next one, return S_FALSE soon. Any thread.
    virtual void Interrupt() = 0;
    virtual void Close() = 0;
};

} // namespace dshow
