#include "dshow/media/WakeSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace dshow {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal()
{
    if (fd_ >= 0)
        close(fd_);
}

void WakeSignal::Raise() const
{
    // The counter cannot overflow in practice (one raise per stop), so a write fails only
    // on a missing descriptor, which leaves nothing to wake.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = fd_ >= 0 ? write(fd_, &one, sizeof one) : 0;
}

bool WakeSignal::Take() const
{
    std::uint64_t raised = 0;
    return fd_ >= 0 && read(fd_, &raised, sizeof raised) == static_cast<ssize_t>(sizeof raised);
}

bool WakeSignal::WaitFor(std::chrono::milliseconds timeout, const WakeSignal* also) const
{
    pollfd entries[] = {{fd_, POLLIN, 0}, {also ? also->fd_ : -1, POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(entries, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace dshow
