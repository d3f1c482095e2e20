#pragma once
// AVIOContexts on memory: reading a byte span, or appending to a byte vector.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dshow/media/FfmpegHandles.h"

namespace dshow {

class MemoryReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Null when out of memory. The reader must outlive the context.
    AvIoContextPtr MakeContext();

private:
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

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
