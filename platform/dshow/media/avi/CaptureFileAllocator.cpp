#include "dshow/media/avi/CaptureFileAllocator.h"

#include <fcntl.h>

#include <cerrno>

#include "dshow/media/avi/UniqueFd.h"

namespace dshow {

HRESULT AllocateCaptureFile(const std::string& path, std::uint64_t bytes)
{
    if (bytes > static_cast<std::uint64_t>(INT64_MAX))
        return E_INVALIDARG;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd)
        return HRESULT_FROM_ERRNO(errno);
    if (::ftruncate(fd.Get(), static_cast<off_t>(bytes)) != 0)
        return HRESULT_FROM_ERRNO(errno);
    if (bytes > 0) {
        const int error = ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(bytes));
        // Some file systems cannot reserve blocks; the sized file is still usable there.
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL)
            return HRESULT_FROM_ERRNO(error);
    }
    return fd.Close() == 0 ? S_OK : HRESULT_FROM_ERRNO(errno);
}

}  // namespace dshow
