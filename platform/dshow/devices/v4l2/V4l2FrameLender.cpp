#include "dshow/devices/v4l2/V4l2FrameLender.h"

#include <algorithm>

namespace dshow {

V4l2FrameLender::V4l2FrameLender(IUnknown& keeper, std::size_t buffers) : keeper_(keeper), frames_(buffers)
{
    samples_.reserve(buffers);
    for (std::size_t i = 0; i < buffers; ++i)
        samples_.push_back(std::make_unique<MediaSample>(*this, nullptr, 0));
}

ComPtr<IMediaSample> V4l2FrameLender::Lend(V4l2Camera::Frame& frame, LONG length)
{
    std::lock_guard lock(lock_);
    const std::size_t index = frame.Index();
    if (index >= samples_.size() || frames_[index])
        return nullptr;
    MediaSample& sample = *samples_[index];
    // The mapping is writable; downstream filters may work on the picture in place.
    sample.SetBuffer(const_cast<BYTE*>(frame.Data()), length);
    sample.HandOut();
    frames_[index] = std::move(frame);
    keeper_.AddRef();
    return ComPtr<IMediaSample>::Attach(&sample); // HandOut gave it its one reference
}

HRESULT V4l2FrameLender::ReleaseBuffer(IMediaSample* sample)
{
    V4l2Camera::Frame returned;
    {
        std::lock_guard lock(lock_);
        const auto owned = std::find_if(samples_.begin(), samples_.end(),
                                        [&](const auto& s) { return static_cast<IMediaSample*>(s.get()) == sample; });
        if (owned == samples_.end())
            return E_INVALIDARG;
        (*owned)->ClearProperties();
        returned = std::move(frames_[static_cast<std::size_t>(owned - samples_.begin())]);
    }
    returned.Release(); // the buffer goes back to the driver
    keeper_.Release();  // last: it may end the camera and this lender with it
    return S_OK;
}

} // namespace dshow
