// Frame hand-over from the sample grabber's streaming thread to the capture control's
// window. On every buffer the callback posts WM_FRAMEPASSED; when a frame was asked for
// (GrabNext), it first copies the buffer under BufferLock and posts WM_SAMPLECAPTURED.
// Both messages carry the callback object as their word parameter. The object's life is
// ruled by the control that owns it, so AddRef and Release count nothing.
#pragma once

#include "dshow/core/SampleGrabber.h"
#include "vcap/CaptureMessages.h"
#include "vcl/Graphics.h"
#include "vcl/SyncObjs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TSampleGrabberCB : public TObject, public ISampleGrabberCB {
public:
    TSampleGrabberCB() = default;
    ~TSampleGrabberCB() override;

    void Lock() { BufferLock.Enter(); }
    void Unlock() { BufferLock.Leave(); }
    void FreeBuffer();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double sampleTime, IMediaSample* sample) override;
    HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) override;

    std::vector<std::uint8_t> Buffer; // the last kept buffer, under BufferLock
    std::uint32_t BufferSize = 0;
    HWND NotifyWindow = nullptr;
    // One-shot request; the streaming thread takes it with one exchange.
    std::atomic<bool> GrabNext{false};
    TCriticalSection BufferLock;
};

// The bitmap OnBitmapGrabbed hands over; it belongs to the control and lives only
// during the event.
class TCapturedBitmap : public TBitmap {};

using TBitmapCapturedEvent = std::function<void(TCapturedBitmap* CapturedImage)>;

// The message record of WM_SAMPLECAPTURED.
struct TWMSampleCaptured {
    UINT Msg;
    TSampleGrabberCB* SampleGrabberCB;
    LPARAM Unused;
    LRESULT Result;
};
