#pragma once
// An AVIOContext on memory: appending to a byte vector.
#include <cstdint>
#include <utility>
#include <vector>

#include "dshow/media/FfmpegHandles.h"

namespace dshow {

class MemoryWriter {
public:
    // Null when out of memory. The writer must outlive the context.
    AvIoContextPtr MakeContext();
    // Takes what was written so far.
    std::vector<std::uint8_t> Take() { return std::exchange(bytes_, {}); }

private:
    static int Write(void* opaque, std::uint8_t* buffer, int size);
    std::vector<std::uint8_t> bytes_;
};

}  // namespace dshow
