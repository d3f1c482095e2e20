// A pin of the virtual camera: renders the test pattern in the connection's format, one
// frame per frame period of the monotonic clock (or as fast as asked for, in benchmark
// mode), with the camera's picture adjustments.
#pragma once

#include "dshow/devices/VideoCapturePin.h"
#include "dshow/devices/virtual/FramePacer.h"
#include "dshow/devices/virtual/TestPatternSource.h"

#include <cstdint>
#include <optional>

namespace dshow {

class VirtualCamera;

class VirtualCameraPin final : public VideoCapturePin {
public:
    VirtualCameraPin(VirtualCamera& camera, std::u16string name, const GUID& category);

    // While unplugged the pin delivers nothing.
    void SetUnplugged(bool unplugged) { pacer_.Hold(unplugged); }

    void RunningChanged(bool running) override;

protected:
    HRESULT ApplyFormat(const MediaType& type) override;
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override { pacer_.Interrupt(); }

private:
    VirtualCamera& camera_;
    FramePacer pacer_;
    std::optional<TestPatternSource> source_; // set while stopped, used by the streaming thread
    std::uint64_t adjustmentsApplied_ = 0;
};

} // namespace dshow
