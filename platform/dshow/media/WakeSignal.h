// Wakes a streaming thread out of a device wait. The wait polls the device's descriptor
// together with Fd(); Raise makes that descriptor readable until the waiting side takes
// the signal, so a raise that comes before the wait begins is not lost either.
#pragma once

#include <chrono>

namespace dshow {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Readable while raised; -1 when the system had no descriptor to give.
    int Fd() const { return fd_; }
    // Any thread.
    void Raise() const;
    // True when the signal was raised since it was last taken; lowers it.
    bool Take() const;
    // Waits up to `timeout` for the signal, or `also` when given, to be raised; true when
    // one is (it stays raised).
    bool WaitFor(std::chrono::milliseconds timeout, const WakeSignal* also = nullptr) const;

private:
    int fd_;
};

} // namespace dshow
