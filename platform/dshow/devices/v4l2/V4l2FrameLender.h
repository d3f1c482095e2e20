// Lends a camera's own mmap buffers downstream as media samples, so a frame the driver
// already delivers in the pin's layout reaches the first filter without a copy. Each sample
// keeps its frame dequeued until its last reference goes; then the buffer goes back to the
// driver, on whichever thread let it go. The samples are made once, one per driver buffer,
// so lending allocates nothing.
#pragma once

#include "com/ComPtr.h"
#include "dshow/core/MediaSample.h"
#include "dshow/devices/v4l2/V4l2Camera.h"

#include <memory>
#include <mutex>
#include <vector>

namespace dshow {

class V4l2FrameLender final : public SampleOwner {
public:
    // keeper: counted while a sample is out, so that the camera outlives every lent frame.
    V4l2FrameLender(IUnknown& keeper, std::size_t buffers);

    // A sample of `length` bytes over the frame's buffer; null (the frame left untouched)
    // when the frame's buffer has no sample here.
    ComPtr<IMediaSample> Lend(V4l2Camera::Frame& frame, LONG length);

    HRESULT ReleaseBuffer(IMediaSample* sample) override;

private:
    IUnknown& keeper_;
    std::mutex lock_;
    std::vector<std::unique_ptr<MediaSample>> samples_; // by driver buffer index
    std::vector<V4l2Camera::Frame> frames_;             // guarded by lock_: the frame each sample lends
};

} // namespace dshow
