#include "dshow/media/avi/CaptureFileAllocator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "dshow/media/avi/UniqueFd.h"

namespace dshow {
namespace {

// Whether the file system holding the file has room for it to grow to `bytes`: what the
// file occupies already counts.
bool HasRoom(int fd, const struct stat& file, std::uint64_t bytes)
{
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0)
        return true; // nothing to tell by; the reservation itself will say
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    const std::uint64_t held = static_cast<std::uint64_t>(file.st_blocks) * 512;
    return bytes <= held || bytes - held <= free;
}

HRESULT Reserve(int fd, const struct stat& file, std::uint64_t bytes)
{
    // Checked first: reserving more than the disk holds would fill it before failing.
    if (!HasRoom(fd, file, bytes))
        return HRESULT_FROM_ERRNO(ENOSPC);
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return HRESULT_FROM_ERRNO(errno);
    if (bytes > 0) {
        const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
        // Some file systems cannot reserve blocks; the sized file is still usable there.
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL)
            return HRESULT_FROM_ERRNO(error);
    }
    return S_OK;
}

}  // namespace

HRESULT AllocateCaptureFile(const std::string& path, std::uint64_t bytes)
{
    if (bytes > static_cast<std::uint64_t>(INT64_MAX))
        return E_INVALIDARG;
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd)
        return HRESULT_FROM_ERRNO(errno);
    struct stat file {};
    HRESULT hr = ::fstat(fd.Get(), &file) == 0 ? Reserve(fd.Get(), file, bytes) : HRESULT_FROM_ERRNO(errno);
    if (SUCCEEDED(hr) && fd.Close() != 0)
        hr = HRESULT_FROM_ERRNO(errno);
    if (FAILED(hr)) {
        // A failed allocation leaves no partly reserved file behind: a file made here goes,
        // an existing one gets its size back (and with it the blocks reserved beyond).
        // The allocation's own failure is what the caller needs to hear, not this one's.
        if (!existed)
            ::unlink(path.c_str());
        else if (fd) {
            [[maybe_unused]] const int restored = ::ftruncate(fd.Get(), before.st_size);
        }
    }
    return hr;
}

}  // namespace dshow
