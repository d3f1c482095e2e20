// The scripted kernel seam shared between a test and a capture pin's streaming thread:
// every call is serialised, and a poll that finds nothing to do also takes a little real
// time (cut short by the wake descriptor), so a streaming thread waiting on an idle device
// does not spin.
#pragma once

#include "dshow/v4l2/ScriptedV4l2Io.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <poll.h>

namespace devicetest {

class SharedScriptedV4l2Io final : public dshow::V4l2Io {
public:
    template <class Action>
    auto With(Action action)
    {
        std::lock_guard guard(lock_);
        return action(io_);
    }
    int64_t NowUs()
    {
        return With([](dshow::testing::ScriptedV4l2Io& io) { return io.NowUs(); });
    }

    std::vector<std::string> ListNodes() override
    {
        return With([&](auto& io) { return io.ListNodes(); });
    }
    int Open(const std::string& path) override
    {
        return With([&](auto& io) { return io.Open(path); });
    }
    void Close(int fd) override
    {
        With([&](auto& io) { io.Close(fd); });
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        return With([&](auto& io) { return io.Ioctl(fd, request, arg); });
    }
    void* Map(int fd, size_t length, int64_t offset) override
    {
        return With([&](auto& io) { return io.Map(fd, length, offset); });
    }
    void Unmap(void* address, size_t length) override
    {
        With([&](auto& io) { io.Unmap(address, length); });
    }
    bool Detach(void* address, size_t length) override
    {
        return With([&](auto& io) { return io.Detach(address, length); });
    }
    int Poll(int fd, int wakeFd, int timeoutMs) override
    {
        const int ready = With([&](auto& io) { return io.Poll(fd, wakeFd, timeoutMs); });
        if (ready == 0) {
            pollfd wake{wakeFd, POLLIN, 0};
            ::poll(&wake, 1, std::min(timeoutMs, 10));
        }
        return ready;
    }

private:
    std::mutex lock_;
    dshow::testing::ScriptedV4l2Io io_;
};

} // namespace devicetest
