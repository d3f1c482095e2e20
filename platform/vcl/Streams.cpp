/*
 * Moves bytes to and from memory buffers and POSIX file descriptors behind one stream interface.
 * The concrete kinds supply Read, Write and Seek, and the base class builds whole-buffer
 * transfers, copying and size on those three. A short transfer is only a return value at the lower
 * level; ReadBuffer and WriteBuffer turn it into an exception, and CopyFrom and the memory
 * stream's file methods rely on that. Reading and writing share one position, so reading back what
 * was just written needs a seek first.
 */
#include "vcl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void TStream::ReadBuffer(void* Buffer, std::int32_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count)
{
    // A count of zero means the whole source from its start, wherever it stood; a positive count
    // copies from the source's current position.
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->Size();
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::int64_t left = Count;
    while (left > 0) {
        // Copies in blocks of at most 64 KiB, so 150000 bytes move as 65536, 65536 and 18928.
        auto n = static_cast<std::int32_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        Source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return Count;
}

std::int64_t TStream::Size() const
{
    auto* self = const_cast<TStream*>(this);
    std::int64_t pos = self->Seek(0, soFromCurrent);
    std::int64_t size = self->Seek(0, soFromEnd);
    // Puts the position back, so that asking for the size does not disturb a read or write in
    // progress.
    self->Seek(pos, soFromBeginning);
    return size;
}

std::int32_t TMemoryStream::Read(void* Buffer, std::int32_t Count)
{
    // Seek may leave the position past the end. Such a read gives 0 bytes, and stopping here keeps
    // the subtraction below positive.
    if (Count <= 0 || position_ >= static_cast<std::int64_t>(data_.size()))
        return 0;
    // With 10 bytes held and the position at 7, a request for 8 bytes gives 3.
    auto n = static_cast<std::int32_t>(std::min<std::int64_t>(Count, static_cast<std::int64_t>(data_.size()) - position_));
    std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int32_t TMemoryStream::Write(const void* Buffer, std::int32_t Count)
{
    if (Count <= 0)
        return 0;
    auto end = static_cast<std::size_t>(position_ + Count);
    // The buffer only ever grows here. Writing 2 bytes at position 10 of a 4-byte stream makes it
    // 12 bytes long, with bytes 4 to 9 set to zero by the resize.
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
    position_ += Count;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, int Origin)
{
    std::int64_t base = Origin == soFromBeginning ? 0 : Origin == soFromCurrent ? position_ : static_cast<std::int64_t>(data_.size());
    // Stops at zero but not at the end, so a seek beyond the data is kept and a later write fills
    // the gap.
    position_ = std::max<std::int64_t>(0, base + Offset);
    return position_;
}

void TMemoryStream::Clear()
{
    data_.clear();
    position_ = 0;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    position_ = std::min(position_, size);
}

void TMemoryStream::SaveToFile(const std::string& FileName) const
{
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(data_.data(), static_cast<std::int32_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, fmOpenRead);
    std::int64_t size = file.Size();
    data_.resize(static_cast<std::size_t>(size));
    file.ReadBuffer(data_.data(), static_cast<std::int32_t>(size));
    position_ = 0;
}

TFileStream::TFileStream(const std::string& FileName, unsigned Mode)
{
    // Must be tested before the access bits: 0xFFFF & 3 is 3, which the choice below would take
    // for read-only.
    if (Mode == fmCreate) {
        fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
        return;
    }
    int flags = (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int32_t TFileStream::Read(void* Buffer, std::int32_t Count)
{
    std::int32_t done = 0;
    while (done < Count) {
        ssize_t n = ::read(fd_, static_cast<char*>(Buffer) + done, static_cast<std::size_t>(Count - done));
        // A signal interrupted the call before it moved anything, so the same request is made
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a real error both end the loop; the bytes read so far are still
        // reported, and ReadBuffer throws if they are too few.
        if (n <= 0)
            break;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

std::int32_t TFileStream::Write(const void* Buffer, std::int32_t Count)
{
    std::int32_t done = 0;
    // A single write call may take only part of the data, so the loop goes on from the first byte
    // not yet written.
    while (done < Count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(Buffer) + done, static_cast<std::size_t>(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, int Origin)
{
    int whence = Origin == soFromBeginning ? SEEK_SET : Origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}
