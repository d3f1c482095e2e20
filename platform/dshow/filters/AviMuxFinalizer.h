// How a file writer asks the multiplexer feeding it for the end of the file. The graph
// stops filters downstream first, so the writer would close its file before the
// multiplexer's indexes and final header arrive; instead it asks for them first.
#pragma once

#include "com/Unknown.h"
#include "winapi/Guid.h"

inline constexpr IID IID_IMuxFinalizer = MakeGuid("3C0E5A41-6B1D-4F0A-9C3E-2D8A71B4E6F0");

struct IMuxFinalizer : IUnknown {
    COM_INTERFACE(IMuxFinalizer)
    // Writes what ends the file through the output pin, synchronously; later samples
    // are ignored until the next start. S_OK also when nothing had been written.
    virtual HRESULT FinishFile() = 0;
};

inline constexpr IID IID_IEncoderDrain = MakeGuid("3C0E5A42-6B1D-4F0A-9C3E-2D8A71B4E6F0");

// How the multiplexer, before it ends the file, asks a compressor upstream to hand out
// what its coder still holds (frames in its pipeline, audio waiting for a whole packet).
// The compressor delivers them synchronously and passes later input by until it starts
// again.
struct IEncoderDrain : IUnknown {
    COM_INTERFACE(IEncoderDrain)
    virtual HRESULT Drain() = 0;
};
