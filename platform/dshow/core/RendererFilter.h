// Base of renderers and sinks: one input pin, each sample rendered on arrival on the
// streaming thread (DoRenderSample); a failure to render is reported (EC_ERRORABORT,
// once a run) and refuses the sample. Live streams are stamped as they are captured, so
// nothing waits for a presentation time here. End of stream sends EC_COMPLETE (param1
// S_OK, param2 the filter) once per run, as soon as the filter runs.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/InputPin.h"

namespace dshow {

class RendererFilter : public BaseFilter {
public:
    InputPin& Input() const { return *input_; }

protected:
    RendererFilter(const CLSID& clsid, std::u16string pinName = u"In");

    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    // The connecting pin and the type it proposed, once CheckMediaType has taken it; a
    // failure refuses the connection, so the upstream pin tries its next type. By default
    // every checked type is taken.
    virtual HRESULT CheckConnection(IPin* upstream, const MediaType& type);
    // Types the renderer prefers, offered to the upstream pin on connection. None by default.
    virtual std::vector<MediaType> OfferedTypes();
    // Buffers the renderer needs from the upstream pool; E_NOTIMPL (the default): no needs.
    virtual HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES& props);
    // Called on the streaming thread, under the input's streaming lock.
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

    void OnStop() override;

private:
    class Pin;
    HRESULT Render(IMediaSample* sample);
    HRESULT EndOfStreamArrived();
    void RunningChanged(bool running);

    InputPin* input_;
    std::mutex endOfStreamLock_;
    bool endOfStream_ = false;
    bool completeSent_ = false;
};

} // namespace dshow
