#pragma once
// Where a multiplexer's output goes: bytes at absolute file offsets. The AVI header is
// written first and patched later, so output is not a plain append stream.
#include <cstdint>
#include <span>

#include "winapi/WinTypes.h"

namespace dshow {

class PositionedSink {
public:
    virtual ~PositionedSink() = default;
    // Writes all of data at offset; S_OK or the failure (disk full, file removed, ...).
    virtual HRESULT WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
};

}  // namespace dshow
