/*
 * Joins one input pin to a renderer's virtual methods and decides when the stream counts as
 * complete. The pin forwards type checks, samples, end of stream and run changes to the filter.
 * End of stream and running can come in either order, so EndOfStreamArrived and RunningChanged
 * each test for both under endOfStreamLock_, and whichever completes the pair sends the event.
 */
#include "dshow/core/RendererFilter.h"

#include "dshow/core/Errors.h"

namespace dshow {

class RendererFilter::Pin final : public InputPin {
public:
    Pin(RendererFilter& filter, std::u16string name) : InputPin(filter, std::move(name)), renderer_(filter) {}

    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override
    {
        return props ? renderer_.AllocatorRequirements(*props) : E_POINTER;
    }
    void RunningChanged(bool running) override
    {
        InputPin::RunningChanged(running);
        renderer_.RunningChanged(running);
    }

protected:
    std::vector<MediaType> OfferedTypes() override { return renderer_.OfferedTypes(); }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override { return renderer_.CheckMediaType(type); }
    HRESULT CompleteConnect(IPin* peer) override
    {
        // The renderer may refuse before the base class completes the connection, so its refusal
        // leaves nothing of that step to undo.
        if (HRESULT hr = renderer_.CheckConnection(peer, ConnectionType()); FAILED(hr))
            return hr;
        return InputPin::CompleteConnect(peer);
    }
    HRESULT OnReceive(IMediaSample* sample) override { return renderer_.Render(sample); }
    HRESULT OnEndOfStream() override { return renderer_.EndOfStreamArrived(); }

private:
    RendererFilter& renderer_;
};

RendererFilter::RendererFilter(const CLSID& clsid, std::u16string pinName)
    : BaseFilter(clsid), input_(AddPin<Pin>(*this, std::move(pinName)))
{
}

std::vector<MediaType> RendererFilter::OfferedTypes() { return {}; }

HRESULT RendererFilter::CheckConnection(IPin*, const MediaType&) { return S_OK; }

HRESULT RendererFilter::AllocatorRequirements(ALLOCATOR_PROPERTIES&) { return E_NOTIMPL; }

HRESULT RendererFilter::EndOfStreamArrived()
{
    bool notify = false;
    {
        std::lock_guard lock(endOfStreamLock_);
        endOfStream_ = true;
        // completeSent_ is set only if the filter is running. An end of stream that arrives while
        // paused leaves it false, and RunningChanged sends the event later.
        notify = State() == State_Running && !std::exchange(completeSent_, true);
    }
    // Sent after the lock is released, so a handler that calls back into the filter cannot block
    // on it.
    if (notify)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

HRESULT RendererFilter::Render(IMediaSample* sample)
{
    const HRESULT hr = DoRenderSample(sample);
    if (FAILED(hr))
        NotifyError(hr);
    return hr;
}

void RendererFilter::RunningChanged(bool running)
{
    bool notify = false;
    {
        std::lock_guard lock(endOfStreamLock_);
        // The exchange is reached only with an end of stream pending, so a run that has not ended
        // yet does not use up its one event.
        notify = running && endOfStream_ && !std::exchange(completeSent_, true);
    }
    if (notify)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

void RendererFilter::OnStop()
{
    std::lock_guard lock(endOfStreamLock_);
    // Both are cleared so that the next run can end, and report its end, afresh.
    endOfStream_ = completeSent_ = false;
}

} // namespace dshow
