#include "dshow/media/codecs/MemoryIo.h"

#include <algorithm>
#include <cstring>

namespace dshow {
namespace {

constexpr int kBufferSize = 32 * 1024;

AvIoContextPtr MakeIo(void* opaque, bool write, int (*read)(void*, std::uint8_t*, int),
                        int (*writePacket)(void*, std::uint8_t*, int), std::int64_t (*seek)(void*, std::int64_t, int))
{
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    AvIoContextPtr context(avio_alloc_context(buffer, kBufferSize, write ? 1 : 0, opaque, read, writePacket, seek));
    if (!context)
        av_free(buffer);
    return context;
}

}  // namespace

AvIoContextPtr MemoryReader::MakeContext() { return MakeIo(this, false, &Read, nullptr, &Seek); }

int MemoryReader::Read(void* opaque, std::uint8_t* buffer, int size)
{
    auto& self = *static_cast<MemoryReader*>(opaque);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), self.bytes_.size() - self.position_);
    if (count == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, self.bytes_.data() + self.position_, count);
    self.position_ += count;
    return static_cast<int>(count);
}

std::int64_t MemoryReader::Seek(void* opaque, std::int64_t offset, int whence)
{
    auto& self = *static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<std::int64_t>(self.bytes_.size());
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += static_cast<std::int64_t>(self.position_);
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0 || offset > size)
        return AVERROR(EINVAL);
    self.position_ = static_cast<std::size_t>(offset);
    return offset;
}

AvIoContextPtr MemoryWriter::MakeContext() { return MakeIo(this, true, nullptr, &Write, nullptr); }

int MemoryWriter::Write(void* opaque, std::uint8_t* buffer, int size)
{
    auto& self = *static_cast<MemoryWriter*>(opaque);
    self.bytes_.insert(self.bytes_.end(), buffer, buffer + size);
    return size;
}

}  // namespace dshow
