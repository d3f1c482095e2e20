#pragma once
// The part of a capture file that holds AVI data: the 'AVI ' RIFF and the OpenDML 'AVIX'
// RIFFs following it. Whatever lies behind (the unused tail of a preallocated file) is
// not part of it.
#include <cstdint>

#include "winapi/WinTypes.h"

namespace dshow {

// Reads byte ranges of the file being examined; false when the range cannot be read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, void* out, std::size_t size) const = 0;
};

// S_OK and the extent's length in bytes, or E_FAIL for a file that is no complete AVI
// (bad magic, a size running past the end of the file, missing header or 'movi' list).
HRESULT FindAviExtent(const ByteSource& file, std::uint64_t& length);

}  // namespace dshow
