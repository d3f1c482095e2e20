// What the audio and video compressor filters share: an encoder made for each run, fed
// from a queue on a thread of its own so that a slow encoder never holds up the source,
// every coded packet in a sample of its own (the multiplexer counts coded frames), and a
// drain that delivers what the queue and the encoder still hold before the end of the
// stream.
#pragma once

#include "dshow/core/Errors.h"
#include "dshow/core/TransformFilter.h"
#include "dshow/filters/AviMuxFinalizer.h"
#include "dshow/media/codecs/EncodedPacket.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace dshow {

template <class Encoder>
class CompressorFilter : public TransformFilter, public IEncoderDrain {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return TransformFilter::AddRef(); }
    ULONG Release() override { return TransformFilter::Release(); }

    void CloseInput() override { Input().CloseQueue(); }

    HRESULT Drain(std::chrono::steady_clock::time_point deadline) override
    {
        Input().DrainQueue(deadline);
        std::lock_guard lock(encoderLock_);
        if (!encoder_ || drained_ || State() == State_Stopped)
            return S_OK;
        drained_ = true;
        packets_.clear();
        if (HRESULT hr = encoder_->Flush(packets_); FAILED(hr))
            return hr;
        return DeliverPackets(packets_.size());
    }

protected:
    explicit CompressorFilter(const CLSID& clsid) : TransformFilter(clsid) { Input().QueueSamples(); }

    // The encoder for the coming run, once both sides are connected; its failure fails
    // the start of the run.
    virtual HRESULT MakeEncoder(std::unique_ptr<Encoder>& encoder) = 0;

    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IEncoderDrain) {
            *ppv = static_cast<IEncoderDrain*>(this);
            AddRef();
            return S_OK;
        }
        return TransformFilter::QueryExtraInterface(riid, ppv);
    }

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        std::lock_guard lock(encoderLock_);
        BYTE* source = nullptr;
        in->GetPointer(&source);
        REFERENCE_TIME start = 0, end = 0;
        if (FAILED(in->GetTime(&start, &end)))
            start = 0;
        packets_.clear();
        if constexpr (requires { encoder_->StartKeyFrame(); })
            if (in->IsDiscontinuity() == S_OK)
                encoder_->StartKeyFrame();
        const std::span<const std::uint8_t> data(source, static_cast<std::size_t>(in->GetActualDataLength()));
        if (HRESULT hr = encoder_->Encode(data, start, packets_); FAILED(hr))
            return hr;
        if (packets_.empty())
            return S_FALSE;
        // One input can give several packets (a coder that held a frame back, a long PCM
        // buffer); all but the last go out in samples of their own.
        if (HRESULT hr = DeliverPackets(packets_.size() - 1); FAILED(hr))
            return hr;
        return WritePacket(packets_.back(), out);
    }

    HRESULT OnStart() override
    {
        std::lock_guard lock(encoderLock_);
        drained_ = false;
        // Room for what one input usually gives, so streaming does not allocate.
        packets_.reserve(8);
        return Input().IsConnected() && Output().IsConnected() ? MakeEncoder(encoder_) : S_OK;
    }

    void OnStop() override
    {
        std::lock_guard lock(encoderLock_);
        encoder_.reset();
    }

private:
    static HRESULT WritePacket(const EncodedPacket& packet, IMediaSample* out)
    {
        BYTE* target = nullptr;
        out->GetPointer(&target);
        if (packet.data.size() > static_cast<std::size_t>(out->GetSize()))
            return VFW_E_BUFFER_OVERFLOW;
        std::memcpy(target, packet.data.data(), packet.data.size());
        out->SetActualDataLength(static_cast<LONG>(packet.data.size()));
        REFERENCE_TIME start = packet.time;
        out->SetTime(&start, nullptr);
        out->SetSyncPoint(packet.keyFrame ? TRUE : FALSE);
        return S_OK;
    }

    // Delivers the first `count` packets in samples of their own.
    HRESULT DeliverPackets(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            ComPtr<IMediaSample> extra;
            if (HRESULT hr = Output().GetDeliveryBuffer(extra.Put(), 0); FAILED(hr))
                return hr;
            if (HRESULT hr = WritePacket(packets_[i], extra.Get()); FAILED(hr))
                return hr;
            if (HRESULT hr = Output().Deliver(extra.Get()); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    std::unique_ptr<Encoder> encoder_; // there while the filter runs connected
    std::mutex encoderLock_; // the queue's worker against Drain
    bool drained_ = false;
    std::vector<EncodedPacket> packets_;
};

} // namespace dshow
