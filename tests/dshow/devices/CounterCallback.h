// A grabber callback that reads the test pattern's frame counter from each RGB24 frame of
// the given size that passes (nothing for a frame it cannot read), so tests see which frames
// went through and in what order. Keeps up to 10000 frames without allocating on the way.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/SampleGrabber.h"
#include "support/FrameCounterReader.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace devicetest {

class CounterCallback final : public ComObject<ISampleGrabberCB> {
public:
    CounterCallback(int width, int height) : width_(width), height_(height) { counters_.reserve(10000); }

    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE* buffer, LONG length) override
    {
        const std::optional<std::uint32_t> counter =
            length == width_ * height_ * 3 ? testsupport::ReadFrameCounterDib(buffer, width_, height_, 24) : std::nullopt;
        std::lock_guard guard(lock_);
        if (counters_.size() < counters_.capacity())
            counters_.push_back(counter);
        return S_OK;
    }
    std::vector<std::optional<std::uint32_t>> Counters() const
    {
        std::lock_guard guard(lock_);
        return counters_;
    }

private:
    const int width_;
    const int height_;
    mutable std::mutex lock_;
    std::vector<std::optional<std::uint32_t>> counters_;
};

} // namespace devicetest
