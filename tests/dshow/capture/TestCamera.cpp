#include "dshow/capture/TestCamera.h"

#include <algorithm>

namespace capturetest {

using namespace dshow;

TestCameraPin::TestCameraPin(BaseFilter& filter)
    : StreamControlledPin<LiveSourcePin>(filter, u"Capture", PIN_CATEGORY_CAPTURE)
{
    pacer_.SetInterval(kCameraFrameInterval);
}

std::vector<MediaType> TestCameraPin::OfferedTypes()
{
    return {MakeVideoType(MEDIASUBTYPE_YUY2, kCameraWidth, kCameraHeight, 16, FourccSubtype('Y', 'U', 'Y', '2').Data1,
                          kCameraFrameInterval)};
}

void TestCameraPin::RunningChanged(bool running)
{
    // Frames are owed from a start to the next stop; a pause forgets them.
    if (running)
        pacer_.Restart();
    else
        pacer_.Idle();
    StreamControlledPin<LiveSourcePin>::RunningChanged(running);
}

void TestCameraPin::Inactive()
{
    StreamControlledPin<LiveSourcePin>::Inactive();
    // The streaming thread has left: the frames due since its last one were never taken.
    CountDropped(static_cast<LONG>(pacer_.Idle()));
}

void TestCameraPin::StopWaiting() { pacer_.Interrupt(); }

HRESULT TestCameraPin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    FramePacer::Tick tick;
    if (!pacer_.Wait(tick))
        return S_FALSE;
    if (tick.skipped)
        CountDropped(static_cast<LONG>(tick.skipped));
    const unsigned frame = tick.frame;
    const LONG size = kCameraWidth * kCameraHeight * 2;
    if (buffer && capacity >= size) {
        // A diagonal gradient moving right with fine texture on it (so that a coder's
        // quality shows in its output), and chroma in blocks.
        for (LONG y = 0; y < kCameraHeight; ++y) {
            BYTE* row = buffer + y * kCameraWidth * 2;
            for (LONG x = 0; x < kCameraWidth; ++x) {
                const unsigned texture = (static_cast<unsigned>(x * 7919 + y * 104729) >> 3) % 40;
                row[2 * x] = static_cast<BYTE>(16 + (x + y + static_cast<LONG>(frame) * 4) % 180 + texture);
                row[2 * x + 1] = static_cast<BYTE>(128 + ((x / 64 + y / 64) % 2 ? 40 : -40));
            }
        }
    }
    *length = size;
    return S_OK;
}

TestCamera::TestCamera() : LiveSource(CLSID_TestCamera) { AddPin<TestCameraPin>(*this); }

} // namespace capturetest
