// Output pin of a video capture device: a live source pin whose formats come from the
// device (IAMStreamConfig) and which names its property pages (ISpecifyPropertyPages).
//
// The format chosen with SetFormat is the only one the pin offers and accepts from then
// on; without a choice the pin offers every capability, the default first. A choice made
// before connection is applied when the pin connects (ApplyFormat); one made while
// connected reconnects the pin through the graph when the peer accepts it.
#pragma once

#include "dshow/core/LiveSourcePin.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/VideoCapability.h"

#include <optional>
#include <vector>

namespace dshow {

class VideoCapturePin : public LiveSourcePin, public IAMStreamConfig, public ISpecifyPropertyPages {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return LiveSourcePin::AddRef(); }
    ULONG Release() override { return LiveSourcePin::Release(); }

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;
    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override;

    const std::vector<VideoCapability>& Capabilities() const { return capabilities_; }
    // The type the pin streams (connected) or will offer first (not connected).
    MediaType CurrentFormat() const;
    // Makes `type` the format of the next connection without reconnecting: S_OK when not
    // connected, VFW_E_CANNOT_CONNECT when connected (the connection keeps its format
    // until the pin connects again). Legacy format dialogs work this way.
    HRESULT ChooseFormatForNextConnection(const AM_MEDIA_TYPE& type);

protected:
    VideoCapturePin(BaseFilter& filter, std::u16string name, const GUID& category,
                    std::vector<VideoCapability> capabilities, std::size_t defaultIndex, std::vector<GUID> pages);

    // Prepares the device for the connection: `type` is complete, with the frame rate
    // chosen (or the capability's default). A failure refuses the connection.
    virtual HRESULT ApplyFormat(const MediaType& type) = 0;
    REFERENCE_TIME FrameDuration(LONG length) const override;

    std::vector<MediaType> OfferedTypes() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT CompleteConnect(IPin* peer) override;

private:
    // The complete type `request` asks for, or empty when no capability allows it.
    std::optional<MediaType> Resolve(const AM_MEDIA_TYPE& request) const;

    const std::vector<VideoCapability> capabilities_;
    const std::size_t defaultIndex_;
    const std::vector<GUID> pages_;
    std::optional<MediaType> chosen_; // under the filter's control lock
    REFERENCE_TIME streamInterval_ = 0; // of the connection, set before streaming starts
};

} // namespace dshow
