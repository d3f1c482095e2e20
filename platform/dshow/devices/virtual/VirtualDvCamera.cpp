/*
 * Produces a live DV stream by drawing a picture, generating one frame's worth of tone and
 * encoding both into a single DV frame. The base pin calls FillFrame, which paces itself against
 * absolute deadlines and can be woken early by StopWaiting. The encoder exists only between Active
 * and Inactive, while the picture, audio and frame buffers are reused from frame to frame. The
 * stop and restart flags pass between threads under lock_.
 */
#include "dshow/devices/virtual/VirtualDvCamera.h"

#include "dshow/devices/virtual/VirtualDeviceSelection.h"
#include "dshow/filters/DvSplitterMediaTypes.h"

#include <cstring>
#include <string>

namespace dshow {

// The picture buffer has two bytes per pixel for YUY2: 720 × 576 × 2 = 829,440 bytes. The audio
// buffer holds exactly the samples that belong to one video frame.
VirtualDvCameraPin::VirtualDvCameraPin(BaseFilter& filter)
    : StreamControlledPin<LiveSourcePin>(filter, u"DV A/V Out", PIN_CATEGORY_CAPTURE),
      tone_(PcmMode{dv::kAudioRate, 16, dv::kAudioChannels}, 440.0),
      picture_(std::size_t{dv::kWidth} * dv::kHeight * 2), audio_(dv::kAudioBytesPerFrame)
{
    dvFrame_.reserve(dv::kFrameBytes);
}

std::vector<MediaType> VirtualDvCameraPin::OfferedTypes() { return {DvInterleavedType()}; }

HRESULT VirtualDvCameraPin::QueryInterface(REFIID riid, void** ppv)
{
    // The base class does not answer for IAMStreamConfig, so it is handled here, with the
    // reference the caller must release.
    if (ppv && riid == IID_IAMStreamConfig) {
        *ppv = static_cast<IAMStreamConfig*>(this);
        AddRef();
        return S_OK;
    }
    return StreamControlledPin<LiveSourcePin>::QueryInterface(riid, ppv);
}

// Nothing is stored, since there is only one format to choose. A type that leaves its format block
// unspecified (GUID_NULL) is accepted too.
HRESULT VirtualDvCameraPin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    return mt->majortype == MEDIATYPE_Interleaved && mt->subtype == MEDIASUBTYPE_dvsd &&
                   (mt->formattype == FORMAT_DvInfo || mt->formattype == GUID_NULL)
               ? S_OK
               : VFW_E_INVALIDMEDIATYPE;
}

HRESULT VirtualDvCameraPin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = CreateMediaTypeRecord(DvInterleavedType().Get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT VirtualDvCameraPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = 1;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT VirtualDvCameraPin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    // S_FALSE tells a caller that counts upwards that there are no more capabilities.
    if (index != 0)
        return S_FALSE;
    *mt = CreateMediaTypeRecord(DvInterleavedType().Get());
    if (!*mt)
        return E_OUTOFMEMORY;
    VIDEO_STREAM_CONFIG_CAPS record{};
    record.guid = FORMAT_DvInfo;
    record.InputSize = record.MinCroppingSize = record.MaxCroppingSize = SIZE{dv::kWidth, dv::kHeight};
    // Minimum and maximum are equal throughout because size and rate are fixed.
    record.MinOutputSize = record.MaxOutputSize = record.InputSize;
    record.MinFrameInterval = record.MaxFrameInterval = dv::kFrameInterval;
    // Bytes per frame times 8 times frames per second: with an interval of 400,000 units of 100
    // ns, UNITS / interval is 25.
    record.MinBitsPerSecond = record.MaxBitsPerSecond =
        static_cast<LONG>(dv::kFrameBytes * 8 * UNITS / dv::kFrameInterval);
    std::memcpy(caps, &record, sizeof record);
    return S_OK;
}

HRESULT VirtualDvCameraPin::Active()
{
    // The encoder is made before the base class goes active and dropped after it goes inactive,
    // because FillFrame uses encoder_ without checking it.
    if (HRESULT hr = DvEncoder::Create(RawPixelFormat::Yuy2, encoder_); FAILED(hr))
        return hr;
    return StreamControlledPin<LiveSourcePin>::Active();
}

void VirtualDvCameraPin::Inactive()
{
    StreamControlledPin<LiveSourcePin>::Inactive();
    encoder_.reset();
}

void VirtualDvCameraPin::RunningChanged(bool running)
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = false;
        // Starting to run asks for a new schedule; a change to not running leaves a request that
        // FillFrame has not yet taken up.
        restart_ = restart_ || running;
    }
    StreamControlledPin<LiveSourcePin>::RunningChanged(running);
}

void VirtualDvCameraPin::StopWaiting()
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = true;
    }
    // Notifying after the lock is released lets the woken thread take it at once.
    wake_.notify_all();
}

void VirtualDvCameraPin::DrawPicture()
{
    // Grey picture with a white bar moving across it, YUY2.
    const int bar = static_cast<int>(frame_ * 8 % dv::kWidth);
    // The bar moves 8 pixels a frame, so at width 720 it starts again after 90 frames; near the
    // right edge it is cut off rather than wrapped.
    for (int y = 0; y < dv::kHeight; ++y) {
        std::uint8_t* row = picture_.data() + std::size_t{static_cast<unsigned>(y)} * dv::kWidth * 2;
        for (int x = 0; x < dv::kWidth; ++x) {
            // The grey brightens downwards, from 60 in the top row to 60 + 575 / 8 = 131 in the
            // bottom one.
            row[2 * x] = x >= bar && x < bar + 32 ? 235 : static_cast<std::uint8_t>(60 + y / 8);
            // 128 is neutral chroma, which keeps the picture colourless.
            row[2 * x + 1] = 128;
        }
    }
}

HRESULT VirtualDvCameraPin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    {
        std::unique_lock lock(lock_);
        // After a restart the schedule counts from now, so the first frame comes one period later.
        // Otherwise the deadline moves on from the previous deadline, not from the wake-up time,
        // and delays do not add up.
        if (std::exchange(restart_, false))
            due_ = std::chrono::steady_clock::now();
        // The interval is in 100 ns units, so dividing by 10 gives microseconds: 400,000 becomes
        // 40,000, or 40 ms.
        due_ += std::chrono::microseconds(dv::kFrameInterval / 10);
        // The wait releases lock_, so StopWaiting can get in. A stop set beforehand ends it at
        // once, and neither the picture nor the tone has advanced.
        if (wake_.wait_until(lock, due_, [&] { return stopWaiting_; }))
            return S_FALSE;
    }
    // Both counters advance even when there is no buffer to fill, so bar and tone stay in step
    // with time across a frame that is not delivered.
    ++frame_;
    tone_.Fill(audio_);
    if (!buffer) {
        *length = 0;
        return S_OK;
    }
    DrawPicture();
    if (HRESULT hr = encoder_->EncodeFrame(picture_, audio_, dvFrame_); FAILED(hr))
        return hr;
    // The size is checked before copying, so a buffer that is too small is left untouched.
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
        // The number is plain ASCII digits, so widening it character by character is a valid
        // UTF-16 conversion.
        camera.displayName = u"@device:virtual:dvcamera:" + std::u16string(number.begin(), number.end());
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
