#include "dshow/capture/TestCamera.h"

#include <algorithm>

namespace capturetest {

using namespace dshow;

TestCameraPin::TestCameraPin(BaseFilter& filter)
    : StreamControlledPin<LiveSourcePin>(filter, u"Capture", PIN_CATEGORY_CAPTURE)
{
}

std::vector<MediaType> TestCameraPin::OfferedTypes()
{
    return {MakeVideoType(MEDIASUBTYPE_YUY2, kCameraWidth, kCameraHeight, 16, FourccSubtype('Y', 'U', 'Y', '2').Data1,
                          kCameraFrameInterval)};
}

void TestCameraPin::RunningChanged(bool running)
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = false;
        restart_ = restart_ || running;
    }
    StreamControlledPin<LiveSourcePin>::RunningChanged(running);
}

void TestCameraPin::StopWaiting()
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = true;
    }
    wake_.notify_all();
}

HRESULT TestCameraPin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    std::unique_lock lock(lock_);
    if (std::exchange(restart_, false))
        due_ = std::chrono::steady_clock::now();
    due_ += std::chrono::microseconds(kCameraFrameInterval / 10);
    if (wake_.wait_until(lock, due_, [&] { return stopWaiting_; }))
        return S_FALSE;
    ++frame_;
    lock.unlock();
    const LONG size = kCameraWidth * kCameraHeight * 2;
    if (buffer && capacity >= size) {
        // A diagonal gradient moving right with fine texture on it (so that a coder's
        // quality shows in its output), and chroma in blocks.
        for (LONG y = 0; y < kCameraHeight; ++y) {
            BYTE* row = buffer + y * kCameraWidth * 2;
            for (LONG x = 0; x < kCameraWidth; ++x) {
                const unsigned texture = (static_cast<unsigned>(x * 7919 + y * 104729) >> 3) % 40;
                row[2 * x] = static_cast<BYTE>(16 + (x + y + static_cast<LONG>(frame_) * 4) % 180 + texture);
                row[2 * x + 1] = static_cast<BYTE>(128 + ((x / 64 + y / 64) % 2 ? 40 : -40));
            }
        }
    }
    *length = size;
    return S_OK;
}

TestCamera::TestCamera() : LiveSource(CLSID_TestCamera) { AddPin<TestCameraPin>(*this); }

} // namespace capturetest
