// The pins of the AVI multiplexer: stream-controlled inputs for video and audio, and
// the output that turns the AVI writer's positioned writes into samples.
#pragma once

#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"
#include "dshow/core/StreamControl.h"
#include "dshow/filters/AviMuxFinalizer.h"
#include "dshow/media/avi/PositionedSink.h"

namespace dshow {

class AviMux;

class AviMuxInputPin final : public StreamControlledPin<InputPin> {
public:
    AviMuxInputPin(AviMux& mux, std::u16string name);

    bool IsVideo() const { return ConnectionType()->majortype == MEDIATYPE_Video; }
    // The AVI stream number given when the file began; -1 before.
    int StreamIndex() const { return streamIndex_; }
    void SetStreamIndex(int index) { streamIndex_ = index; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT OnReceive(IMediaSample* sample) override;

private:
    AviMux& mux_;
    int streamIndex_ = -1;
};

class AviMuxOutputPin final : public OutputPin, public PositionedSink, public IMuxFinalizer {
public:
    explicit AviMuxOutputPin(AviMux& mux);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return OutputPin::AddRef(); }
    ULONG Release() override { return OutputPin::Release(); }

    HRESULT FinishFile() override;
    // Ends the file while the output can still deliver, should the writer downstream not
    // have asked for that already.
    void Inactive() override;

    // Each write becomes samples of at most one pool buffer, stamped with their offsets.
    HRESULT WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
    // Whether downstream refused a write since the file began (it reports that itself).
    bool DownstreamFailed() const { return downstreamFailed_; }
    void ResetFailure() { downstreamFailed_ = false; }

protected:
    std::vector<MediaType> OfferedTypes() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;

private:
    AviMux& mux_;
    bool downstreamFailed_ = false;
};

} // namespace dshow
