/*
 * Simulates a DV camera that delivers interleaved picture and sound in real time. FillFrame waits
 * for the next due time, advances the tone, draws the picture and encodes both into one DV frame.
 * The lock covers the flags through which RunningChanged and StopWaiting steer that wait; drawing
 * and encoding happen outside it. The provider lists as many cameras as the environment selection
 * asks for.
 */
#include "dshow/devices/VirtualDvCamera.h"

#include "dshow/devices/virtual/VirtualDeviceSelection.h"
#include "dshow/filters/DvSplitterMediaTypes.h"

#include <cstring>
#include <string>

namespace dshow {

VirtualDvCameraPin::VirtualDvCameraPin(BaseFilter& filter)
    : StreamControlledPin<LiveSourcePin>(filter, u"DV A/V Out", PIN_CATEGORY_CAPTURE),
      tone_(PcmMode{dv::kAudioRate, 16, dv::kAudioChannels}, 440.0),
      picture_(std::size_t{dv::kWidth} * dv::kHeight * 2), audio_(dv::kAudioBytesPerFrame)
{
    dvFrame_.reserve(dv::kFrameBytes);
}

std::vector<MediaType> VirtualDvCameraPin::OfferedTypes() { return {DvInterleavedType()}; }

HRESULT VirtualDvCameraPin::Active()
{
    // Made before the base class becomes active, because FillFrame uses the encoder without
    // checking for null.
    if (HRESULT hr = DvEncoder::Create(RawPixelFormat::Yuy2, encoder_); FAILED(hr))
        return hr;
    return StreamControlledPin<LiveSourcePin>::Active();
}

void VirtualDvCameraPin::Inactive()
{
    StreamControlledPin<LiveSourcePin>::Inactive();
    // Dropped only after the base class has gone inactive, since FillFrame depends on it.
    encoder_.reset();
}

void VirtualDvCameraPin::RunningChanged(bool running)
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = false;
        // A restart request stays set until FillFrame consumes it, so a quick pause after a run
        // does not lose it.
        restart_ = restart_ || running;
    }
    StreamControlledPin<LiveSourcePin>::RunningChanged(running);
}

void VirtualDvCameraPin::StopWaiting()
{
    {
        std::lock_guard lock(lock_);
        // Set under the lock, so FillFrame cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopWaiting_ = true;
    }
    wake_.notify_all();
}

void VirtualDvCameraPin::DrawPicture()
{
    // Grey picture with a white bar moving across it, YUY2.
    const int bar = static_cast<int>(frame_ * 8 % dv::kWidth);
    for (int y = 0; y < dv::kHeight; ++y) {
        std::uint8_t* row = picture_.data() + std::size_t{static_cast<unsigned>(y)} * dv::kWidth * 2;
        for (int x = 0; x < dv::kWidth; ++x) {
            // Luma is 235 in the 32-pixel bar; elsewhere it starts at 60 and rises by one every 8
            // rows, so row 16 has 62. The bar moves 8 pixels a frame and is cut off at the right
            // edge before it wraps.
            row[2 * x] = x >= bar && x < bar + 32 ? 235 : static_cast<std::uint8_t>(60 + y / 8);
            // Chroma 128 is neutral, which keeps the picture free of colour.
            row[2 * x + 1] = 128;
        }
    }
}

HRESULT VirtualDvCameraPin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    {
        std::unique_lock lock(lock_);
        if (std::exchange(restart_, false))
            due_ = std::chrono::steady_clock::now();
        // Dividing by 10 turns 100 ns units into microseconds: 400000 becomes 40000, or 40 ms.
        // Adding to the previous due time rather than to now keeps one late frame from delaying
        // all later ones. After a restart the first frame is due one interval from now.
        due_ += std::chrono::microseconds(dv::kFrameInterval / 10);
        if (wake_.wait_until(lock, due_, [&] { return stopWaiting_; }))
            return S_FALSE;
    }
    // Picture and tone advance even when there is no buffer to fill, so a skipped frame still
    // takes up its time in both.
    ++frame_;
    tone_.Fill(audio_);
    if (!buffer) {
        *length = 0;
        return S_OK;
    }
    DrawPicture();
    if (HRESULT hr = encoder_->EncodeFrame(picture_, audio_, dvFrame_); FAILED(hr))
        return hr;
    if (dvFrame_.size() > static_cast<std::size_t>(capacity))
        return E_FAIL;
    std::memcpy(buffer, dvFrame_.data(), dvFrame_.size());
    *length = static_cast<LONG>(dvFrame_.size());
    return S_OK;
}

VirtualDvCamera::VirtualDvCamera() : LiveSource(CLSID_VirtualDvCamera) { AddPin<VirtualDvCameraPin>(*this); }

std::vector<DeviceDescription> VirtualDvCameraProvider::ListDevices()
{
    std::vector<DeviceDescription> cameras;
    const int count = VirtualDeviceSelection::FromEnvironment().Count("dvcamera");
    for (int i = 0; i < count; ++i) {
        DeviceDescription camera;
        const std::string number = std::to_string(i);
        camera.displayName = u"@device:virtual:dvcamera:" + std::u16string(number.begin(), number.end());
        // All cameras share this name; only the number in the display name tells them apart.
        camera.friendlyName = kVirtualDvCameraName;
        camera.createFilter = [](REFIID riid, void** ppv) {
            ComPtr<VirtualDvCamera> filter(new VirtualDvCamera());
            return filter->QueryInterface(riid, ppv);
        };
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

} // namespace dshow
