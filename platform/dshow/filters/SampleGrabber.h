// Passes samples on unchanged and shows them to the application on the way
// (ISampleGrabber): through a callback on the streaming thread, as a copy kept for
// GetCurrentBuffer, or as a single sample after which the stream ends (one-shot). The
// type it takes can be narrowed with SetMediaType; top-down video and VIDEOINFOHEADER2
// are always refused. The output may stay unconnected.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"
#include "dshow/core/SampleGrabber.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace dshow {

class SampleGrabber final : public BaseFilter, public ISampleGrabber {
public:
    SampleGrabber();

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }

    // ISampleGrabber
    HRESULT SetOneShot(BOOL oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL bufferThem) override;
    // size null: E_POINTER. buffer null: *size receives the bytes needed.
    HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) override;
    HRESULT GetCurrentSample(IMediaSample** sample) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) override;

    InputPin& Input() const;
    OutputPin& Output() const;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    void OnStop() override;

private:
    class In;
    class Out;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) const;
    HRESULT ReceiveSample(IMediaSample* sample);
    void KeepCopy(const BYTE* data, LONG length);
    void CallBack(IMediaSample* sample, BYTE* data, LONG length);

    In* input_;
    Out* output_;

    std::optional<MediaType> wanted_; // guarded by the control lock
    std::atomic<bool> oneShot_{false};
    std::atomic<bool> shotTaken_{false};
    std::atomic<bool> bufferSamples_{false};

    std::mutex bufferLock_;
    std::vector<BYTE> buffer_; // grows to the largest sample, then stays
    LONG bufferLength_ = -1;   // -1: nothing kept yet

    std::mutex callbackLock_;
    ComPtr<ISampleGrabberCB> callback_;
    LONG callbackMethod_ = 0;
};

} // namespace dshow
