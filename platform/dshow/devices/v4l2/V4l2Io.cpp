/*
 * Carries out the V4l2Io calls with Linux system calls and turns their failures into negative
 * errno values, null or false. V4l2Handle sits on top and closes its descriptor through the same
 * V4l2Io that opened it, so that object must outlive the handle. Mappings and raw descriptors have
 * no such owner here: whoever calls Map or Open directly must pair it with Unmap or Close.
 */
#include "dshow/devices/v4l2/V4l2Io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace dshow {

std::vector<std::string> KernelV4l2Io::ListNodes() {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // With the error_code overload, a directory that cannot be opened gives an empty loop instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        int number = 0;
        const char* digits = name.data() + 5;
        const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), number);
        // The rest of the name must be a number to its last character: video10 passes, video and
        // video1a do not.
        if (ec == std::errc() && end == name.data() + name.size() && end != digits)
            nodes.emplace_back(number, entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (auto& node : nodes) paths.push_back(std::move(node.second));
    return paths;
}

int KernelV4l2Io::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

void KernelV4l2Io::Close(int fd) { ::close(fd); }

int KernelV4l2Io::Ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg) == 0 ? 0 : -errno;
}

void* KernelV4l2Io::Map(int fd, size_t length, int64_t offset) {
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    return address == MAP_FAILED ? nullptr : address;
}

void KernelV4l2Io::Unmap(void* address, size_t length) { ::munmap(address, length); }

// The private copy is filled before it is moved, so address never shows blank pages. It relies on
// the driver no longer writing to the buffer during the copy.
bool KernelV4l2Io::Detach(void* address, size_t length) {
    void* copy = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) return false;
    std::memcpy(copy, address, length);
    // Moving the copy over the driver's mapping replaces it in one step: a reader on another
    // thread sees the driver's bytes or the same bytes in the copy, never a hole.
    if (::mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, address) == MAP_FAILED) {
        ::munmap(copy, length);
        return false;
    }
    return true;
}

int KernelV4l2Io::Poll(int fd, int wakeFd, int timeoutMs) {
    pollfd entries[] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, timeoutMs);
    if (ready < 0) return -errno;
    // The wake descriptor wins when both are ready. poll ignores a negative descriptor, so -1
    // never wakes. The result can hold POLLERR or POLLHUP, which poll reports unasked.
    return entries[1].revents & POLLIN ? 0 : entries[0].revents;
}

V4l2Handle& V4l2Handle::operator=(V4l2Handle&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far; the self-assignment test keeps this from closing the
        // one about to be taken.
        Reset();
        io_ = other.io_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

V4l2Handle V4l2Handle::Open(V4l2Io& io, const std::string& path, int& error) {
    const int fd = io.Open(path);
    error = fd < 0 ? fd : 0;
    return fd < 0 ? V4l2Handle() : V4l2Handle(io, fd);
}

// Setting fd_ to -1 makes a second call harmless, including the one from the destructor.
void V4l2Handle::Reset() {
    if (fd_ >= 0 && io_) io_->Close(fd_);
    fd_ = -1;
}

}  // namespace dshow
