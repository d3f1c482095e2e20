#pragma once
// The narrow seam between the V4L2 camera code and the kernel: every call the camera makes
// on a video node goes through here, so tests can script a device. Errors are -errno.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dshow {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;

    // Paths of the video nodes present now (/dev/video*), in numeric order.
    virtual std::vector<std::string> ListNodes() = 0;
    // A non-blocking descriptor, or -errno.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // 0 or -errno; EINTR is passed up, not retried, so callers decide.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Map(int fd, size_t length, int64_t offset) = 0;  // nullptr on failure
    virtual void Unmap(void* address, size_t length) = 0;
    // Turns the mapping of a driver buffer at `address` into private memory holding the same
    // bytes at the same address, so the driver can free its buffer while whoever reads there
    // goes on reading the picture. Unmap undoes it as any mapping. False when it could not.
    virtual bool Detach(void* address, size_t length) = 0;
    // The poll revents for POLLIN on fd; 0 on timeout, or as soon as wakeFd (-1: none)
    // is readable; or -errno.
    virtual int Poll(int fd, int wakeFd, int timeoutMs) = 0;
};

// The real device nodes.
class KernelV4l2Io final : public V4l2Io {
public:
    std::vector<std::string> ListNodes() override;
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, int64_t offset) override;
    void Unmap(void* address, size_t length) override;
    bool Detach(void* address, size_t length) override;
    int Poll(int fd, int wakeFd, int timeoutMs) override;
};

// Owns one open descriptor of a V4l2Io.
class V4l2Handle {
public:
    V4l2Handle() = default;
    V4l2Handle(V4l2Io& io, int fd) : io_(&io), fd_(fd) {}
    V4l2Handle(V4l2Handle&& other) noexcept : io_(other.io_), fd_(other.fd_) { other.fd_ = -1; }
    V4l2Handle& operator=(V4l2Handle&& other) noexcept;
    V4l2Handle(const V4l2Handle&) = delete;
    V4l2Handle& operator=(const V4l2Handle&) = delete;
    ~V4l2Handle() { Reset(); }

    static V4l2Handle Open(V4l2Io& io, const std::string& path, int& error);
    int Fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset();

private:
    V4l2Io* io_ = nullptr;
    int fd_ = -1;
};

}  // namespace dshow
