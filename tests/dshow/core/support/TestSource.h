// A live test source in the manner of a camera: one output pin that produces frames at
// a fixed rate on its streaming thread, with stream control. Each frame carries its
// number in its first four bytes, or is the next of a set of pictures given to replay. When the thread comes late, the frames it missed are
// lost and counted, as a camera's driver does.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/LiveSource.h"
#include "dshow/core/StreamControl.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace dshow::test {

inline constexpr CLSID CLSID_TestSource = MakeGuid("5A1D0C11-7E57-4A11-9E00-000000000001");

class TestSourcePin final : public StreamControlledPin<LiveSourcePin> {
public:
    TestSourcePin(BaseFilter& filter, std::vector<MediaType> types, std::chrono::microseconds period,
                  std::optional<GUID> category);

    // Frames that came due (delivered, dropped or lost) since the filter was created.
    std::uint32_t FramesProduced() const;
    // Frames that came when the pool had no free buffer.
    std::uint32_t FramesWithoutBuffer() const;
    // Frames whose time passed while the streaming thread was late; lost at the source.
    std::uint32_t FramesLate() const;
    // Makes the frame with this number fail with `hr`.
    void FailAtFrame(std::uint32_t frame, HRESULT hr);
    // From now on the frames are these pictures in turn, as a camera's driver hands out
    // the pictures it captured (compressed ones included).
    void ReplayFrames(std::vector<std::vector<BYTE>> frames);

    void RunningChanged(bool running) override;

protected:
    std::vector<MediaType> OfferedTypes() override { return types_; }
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override;

private:
    const std::vector<MediaType> types_;
    const std::chrono::microseconds period_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopWaiting_ = false;
    bool restart_ = true;
    std::chrono::steady_clock::time_point due_;
    std::uint32_t produced_ = 0;
    std::uint32_t withoutBuffer_ = 0;
    std::uint32_t late_ = 0;
    std::uint32_t failAt_ = UINT32_MAX;
    HRESULT failure_ = S_OK;
    std::vector<std::vector<BYTE>> replay_;
};

class TestSource final : public LiveSource {
public:
    TestSource(std::vector<MediaType> types, std::chrono::microseconds period,
               std::optional<GUID> category = PIN_CATEGORY_CAPTURE);
    TestSourcePin& Out() const { return *out_; }

private:
    TestSourcePin* out_;
};

} // namespace dshow::test
