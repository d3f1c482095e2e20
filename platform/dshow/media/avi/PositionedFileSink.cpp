/*
 * Opens its file on the first write and then puts each span at the offset it is given, continuing
 * after partial writes until all of it is stored.
 */
#include "dshow/media/avi/PositionedFileSink.h"

#include <fcntl.h>

#include <cerrno>

namespace dshow {

HRESULT PositionedFileSink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    if (!fd_) {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode_ == Mode::Overwrite ? O_TRUNC : 0);
        fd_ = UniqueFd(::open(path_.c_str(), flags, 0666));
        if (!fd_)
            return HRESULT_FROM_ERRNO(errno);
        created_ = true;
    }
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd_.Get(), data.data(), data.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_ERRNO(errno);
        }
        // No progress and no errno: treated as a full disk, since retrying could loop forever.
        if (written == 0)
            return HRESULT_FROM_ERRNO(ENOSPC);
        // A partial write moves span and offset together, so the remainder lands right behind it.
        data = data.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return S_OK;
}

HRESULT PositionedFileSink::Close()
{
    return fd_.Close() == 0 ? S_OK : HRESULT_FROM_ERRNO(errno);
}

}  // namespace dshow
