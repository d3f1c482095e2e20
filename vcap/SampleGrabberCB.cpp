/*
 * Keeps the last requested frame for the window and posts a message for each buffer that passes.
 * BufferCB takes the request, fills Buffer under the lock and posts only afterwards, so the window
 * is told once the copy is finished.
 */
#include "vcap/SampleGrabberCB.h"

#include "dshow/core/Guids.h"

#include <new>

TSampleGrabberCB::~TSampleGrabberCB() { FreeBuffer(); }

void TSampleGrabberCB::FreeBuffer()
{
    Lock();
    BufferSize = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(Buffer);
    Unlock();
}

HRESULT TSampleGrabberCB::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT TSampleGrabberCB::SampleCB(double, IMediaSample*) { return S_OK; }

HRESULT TSampleGrabberCB::BufferCB(double, BYTE* buffer, LONG length)
{
    // The exchange clears the request while reading it, so one request keeps one buffer, however
    // many follow.
    if (GrabNext.exchange(false)) {
        const std::size_t size = buffer && length > 0 ? static_cast<std::size_t>(length) : 0;
        Lock();
        try {
            if (size == 0)
                std::vector<std::uint8_t>().swap(Buffer);
            else
                Buffer.assign(buffer, buffer + size);
            BufferSize = static_cast<std::uint32_t>(size);
        } catch (const std::bad_alloc&) {
            // The frame is lost; the window is still told and finds what the buffer holds.
            BufferSize = static_cast<std::uint32_t>(Buffer.size());
        }
        Unlock();
        PostMessage(NotifyWindow, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(this), 0);
    }
    PostMessage(NotifyWindow, WM_FRAMEPASSED, reinterpret_cast<WPARAM>(this), 0);
    return S_OK;
}
