// An output pin: connects to an input pin and delivers samples to it.
//
// Connect with a complete type tries exactly that type; with none or a partial one it
// tries the receiver's types, then its own, and takes the first both sides accept.
// Once connected, the pin owns a fixed pool of buffers sized from the receiver's
// GetAllocatorRequirements, the connection type's sample size and DecideBufferSize; the
// pool is committed while the filter is active. Deliver calls the receiver's Receive
// synchronously on the caller's thread; a refusal from a receiver that has stopped taking
// samples comes back as S_FALSE (the stream ends there), so that filters upstream of it
// tell the graph stopping from a failure whatever lies between.
#pragma once

#include "dshow/core/BasePin.h"
#include "dshow/core/MemAllocator.h"

namespace dshow {

class OutputPin : public BasePin {
public:
    // IPin
    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // Streaming, on the streaming thread while the filter is active.
    // A free sample of the pool; flags AM_GBF_NOWAIT fails with VFW_E_TIMEOUT instead of waiting.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();

    // The pin's pool while connected (null for pins that pass on samples of others).
    MemAllocator* Pool() const { return pool_.Get(); }
    // Whether the connected input has stopped taking samples (its filter stopped). The
    // graph stops downstream first, so a refusal from a stopped receiver means the graph is
    // stopping, not that the stream failed.
    bool ReceiverStopped() const;

    HRESULT Active() override;
    void Inactive() override;

protected:
    OutputPin(BaseFilter& filter, std::u16string name, std::optional<GUID> category = std::nullopt);

    // Shapes the pool. `props` comes in with the receiver's requirements (zeros when it
    // has none) and cbBuffer raised to the connection type's sample size. By default at
    // least one buffer is kept.
    virtual HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props);
    // False for pins that deliver samples from someone else's pool (in-place, tees).
    virtual bool OwnsBufferPool() const;
    // The step between Deliver and the receiver; stream control hooks in here.
    virtual HRESULT PassSample(IMediaSample* sample);

    HRESULT CompleteConnect(IPin* peer) override;
    void BreakConnect() override;

private:
    HRESULT AttemptConnection(IPin* receiver, const AM_MEDIA_TYPE& type);
    HRESULT TryTypesOf(IEnumMediaTypes* types, IPin* receiver, const AM_MEDIA_TYPE* partial);

    ComPtr<IMemInputPin> receiver_;
    ComPtr<MemAllocator> pool_;
};

// The sample size a connection type implies: lSampleSize, else the bitmap's image size.
LONG SampleSizeOf(const MediaType& type);

} // namespace dshow
