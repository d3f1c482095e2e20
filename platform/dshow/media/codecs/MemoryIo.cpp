/*
 * Gives FFmpeg a write-only, unseekable I/O context whose output Write appends to a byte vector.
 */
#include "dshow/media/codecs/MemoryIo.h"

namespace dshow {
namespace {
constexpr int kBufferSize = 32 * 1024;
}  // namespace

AvIoContextPtr MemoryWriter::MakeContext()
{
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    AvIoContextPtr context(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, nullptr));
    // The context takes over the buffer only when it was created, so on failure it is freed here.
    if (!context)
        av_free(buffer);
    return context;
}

int MemoryWriter::Write(void* opaque, std::uint8_t* buffer, int size)
{
    auto& self = *static_cast<MemoryWriter*>(opaque);
    self.bytes_.insert(self.bytes_.end(), buffer, buffer + size);
    return size;
}

}  // namespace dshow
