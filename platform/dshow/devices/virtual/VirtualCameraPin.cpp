/*
 * Connects the pacer, the pattern and the camera's settings into a pin that delivers frames.
 * ApplyFormat must succeed before FillFrame draws, since it creates source_ and sets the pace.
 * FillFrame then waits for a tick, takes over changed adjustments and renders the frame the tick
 * names.
 */
#include "dshow/devices/virtual/VirtualCameraPin.h"

#include "dshow/core/Errors.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/virtual/VirtualCamera.h"
#include "dshow/devices/virtual/VirtualCameraModes.h"

#include <cstdlib>

namespace dshow {

VirtualCameraPin::VirtualCameraPin(VirtualCamera& camera, std::u16string name, const GUID& category)
    : VideoCapturePin(camera, std::move(name), category, VirtualCameraCapabilities(),
                      VirtualCameraDefaultCapability(), {CLSID_StreamConfigPropertyPage}),
      camera_(camera)
{
}

HRESULT VirtualCameraPin::ApplyFormat(const MediaType& type)
{
    const std::optional<VideoSubtype> layout = VirtualCameraSubtype(type->subtype);
    const BITMAPINFOHEADER* bitmap = type.VideoBitmapHeader();
    if (!layout || !bitmap)
        return VFW_E_TYPE_NOT_ACCEPTED;
    source_ = TestPatternSource::Create(*layout, bitmap->biWidth, std::abs(bitmap->biHeight));
    if (!source_)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The camera's generation starts at 1, so 0 never matches and the first frame drawn passes the
    // current adjustments to the new source.
    adjustmentsApplied_ = 0;
    pacer_.SetInterval(FrameIntervalOf(type.Get()));
    return S_OK;
}

void VirtualCameraPin::RunningChanged(bool running)
{
    if (running)
        pacer_.Restart();
    VideoCapturePin::RunningChanged(running);
}

HRESULT VirtualCameraPin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    *length = 0;
    FramePacer::Tick tick;
    if (!pacer_.Wait(tick))
        return S_FALSE;
    if (tick.skipped)
        CountDropped(static_cast<LONG>(tick.skipped));
    // Without a buffer the tick is still used up and its skipped frames counted, so timing and
    // numbering go on.
    if (!buffer)
        return S_OK;
    // The number is read before the settings. A Set in between costs one needless copy at the next
    // frame, but no change is lost.
    if (const std::uint64_t generation = camera_.AdjustmentsGeneration(); generation != adjustmentsApplied_) {
        source_->Pattern().SetAdjustments(camera_.Adjustments());
        adjustmentsApplied_ = generation;
    }
    const std::size_t written = source_->Render(tick.frame, buffer, static_cast<std::size_t>(capacity));
    if (written == 0)
        return VFW_E_BUFFER_OVERFLOW;
    *length = static_cast<LONG>(written);
    return S_OK;
}

} // namespace dshow
