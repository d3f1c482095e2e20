/*
 * Measures how much of the source is AVI data, then copies that many bytes block by block through
 * one buffer. The source is opened, compared with the destination and measured before the
 * destination is opened, because that open truncates. From then on a cancel or a failed read or
 * write leaves through one exit that deletes the destination.
 */
#include "dshow/media/avi/CaptureFileCopier.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "dshow/media/avi/AviExtent.h"
#include "dshow/media/avi/UniqueFd.h"

namespace dshow {
namespace {

constexpr std::size_t kCopyBlock = 4 * 1024 * 1024;

bool ReadFully(int fd, std::uint64_t offset, void* out, std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool WriteFully(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

class FileByteSource : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t size) const override
    {
        // Testing offset first keeps the subtraction from wrapping, and offset + size is never
        // formed, so it cannot overflow: with size_ 100, offset 90 admits at most 10 bytes.
        return offset <= size_ && size <= size_ - offset && ReadFully(fd_, offset, out, size);
    }

private:
    int fd_;
    std::uint64_t size_;
};

HRESULT LastError() { return HRESULT_FROM_ERRNO(errno != 0 ? errno : EIO); }

}  // namespace

HRESULT CopyCaptureFile(const std::string& source, const std::string& destination, const CopyProgress& progress)
{
    UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat inputStat {};
    if (!input || ::fstat(input.Get(), &inputStat) != 0 || !S_ISREG(inputStat.st_mode))
        return E_INVALIDARG;
    struct stat outputStat {};
    // Device and inode also match through a hard or symbolic link, where the two names differ.
    if (::stat(destination.c_str(), &outputStat) == 0 && outputStat.st_dev == inputStat.st_dev &&
        outputStat.st_ino == inputStat.st_ino)
        return E_INVALIDARG;  // truncating the destination would destroy the source

    std::uint64_t length = 0;
    if (HRESULT hr = FindAviExtent(FileByteSource(input.Get(), static_cast<std::uint64_t>(inputStat.st_size)), length);
        FAILED(hr))
        return hr;

    UniqueFd output(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!output)
        return E_INVALIDARG;
    // The argument is computed before Close and unlink run, so neither can disturb the errno it
    // was made from.
    auto abandon = [&](HRESULT result) {
        output.Close();
        ::unlink(destination.c_str());
        return result;
    };

    std::vector<std::uint8_t> block(kCopyBlock);
    int reported = -1;
    for (std::uint64_t copied = 0;;) {
        // With 10 MiB to copy, the blocks are 4, 4 and 2 MiB and progress hears 0, 40, 80 and 100.
        // Starting reported at -1 lets the 0 through, and an unchanged percentage is not repeated.
        const int percent = length == 0 ? 100 : static_cast<int>(copied * 100 / length);
        if (percent != reported) {
            reported = percent;
            if (progress && !progress(percent))
                return abandon(S_FALSE);
        }
        if (copied == length)
            break;
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - copied));
        // Hitting end of file sets no errno; clearing it first makes LastError report EIO then,
        // not a stale code.
        errno = 0;
        if (!ReadFully(input.Get(), copied, block.data(), chunk))
            return abandon(LastError());
        if (!WriteFully(output.Get(), block.data(), chunk))
            return abandon(LastError());
        copied += chunk;
    }
    if (output.Close() != 0)
        return abandon(LastError());
    return S_OK;
}

}  // namespace dshow
