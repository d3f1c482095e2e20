// How a file writer asks the multiplexer feeding it for the end of the file. The graph
// stops filters downstream first, so the writer would close its file before the
// multiplexer's indexes and final header arrive; instead it asks for them first.
#pragma once

#include "com/Unknown.h"
#include "winapi/Guid.h"

#include <chrono>

inline constexpr IID IID_IMuxFinalizer = MakeGuid("3C0E5A41-6B1D-4F0A-9C3E-2D8A71B4E6F0");

struct IMuxFinalizer : IUnknown {
    COM_INTERFACE(IMuxFinalizer)
    // Writes what ends the file through the output pin, synchronously; later samples
    // are ignored until the next start. S_OK also when nothing had been written.
    virtual HRESULT FinishFile() = 0;
};

inline constexpr IID IID_IEncoderDrain = MakeGuid("3C0E5A42-6B1D-4F0A-9C3E-2D8A71B4E6F0");

// How the multiplexer, before it ends the file, asks a compressor upstream for what it has
// taken in: CloseInput refuses input from then on, until the next start; Drain (which
// closes too) delivers synchronously what the compressor still holds, the frames waiting
// in its queue and what its coder keeps back (frames in its pipeline, audio waiting for a
// whole packet). Frames still waiting for the coder at the deadline are dropped and
// counted instead.
struct IEncoderDrain : IUnknown {
    COM_INTERFACE(IEncoderDrain)
    virtual void CloseInput() = 0;
    virtual HRESULT Drain(std::chrono::steady_clock::time_point deadline) = 0;
};
