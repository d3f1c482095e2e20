/*
 * Builds one stream in three steps: find a free output pin to start from, connect it to the
 * intermediate filter if there is one, then connect onwards to the sink or let the graph render
 * it. StartPin may route the stream through a Smart Tee when the filter has no free pin of the
 * wanted category. The steps change the graph as they go and don't clean up after themselves;
 * RenderStreamIn takes a checkpoint before them and restores it on failure.
 */
#include "dshow/core/builder/StreamRendering.h"

#include "com/ClassTable.h"
#include "dshow/core/Errors.h"
#include "dshow/core/builder/GraphCheckpoint.h"
#include "dshow/core/builder/PinSearch.h"
#include "dshow/core/graph/PinQueries.h"

namespace dshow {
namespace {

class StreamRendering {
public:
    explicit StreamRendering(IGraphBuilder& graph) : graph_(graph) {}

    HRESULT Run(const GUID* category, const GUID* majorType, IUnknown* source, IBaseFilter* intermediate,
                IBaseFilter* sink)
    {
        // Carries either the reason why no start pin was found or a success code to hand back at
        // the end. VFW_S_NOPREVIEWPIN may be set and the tee route still fail, so a missing pin
        // with a success code becomes E_FAIL.
        HRESULT found = S_OK;
        ComPtr<IPin> start = StartPin(category, majorType, source, found);
        if (!start)
            return FAILED(found) ? found : E_FAIL;
        std::vector<ComPtr<IPin>> ends{start};
        if (intermediate) {
            HRESULT hr = ConnectToInput(start.Get(), intermediate);
            if (FAILED(hr))
                return hr;
            ends = PinsOf(intermediate, PINDIR_OUTPUT);
        }
        // Stays the result when every end is already connected or the intermediate filter has no
        // output pin. Otherwise the first end that connects finishes the call, and if none does
        // the last error is returned.
        HRESULT last = VFW_E_CANNOT_CONNECT;
        for (const ComPtr<IPin>& end : ends) {
            if (PeerOf(end.Get()))
                continue;
            last = sink ? ConnectToInput(end.Get(), sink) : graph_.Render(end.Get());
            if (SUCCEEDED(last))
                return found;
        }
        return last;
    }

private:
    ComPtr<IPin> StartPin(const GUID* category, const GUID* majorType, IUnknown* source, HRESULT& status)
    {
        ComPtr<IPin> pin;
        // A pin given as the source is used as it is: category and major type are not checked, and
        // no other pin is tried in its place.
        if (SUCCEEDED(source->QueryInterface(IID_IPin, pin.PutVoid())) && pin) {
            if (DirectionOf(pin.Get()) != PINDIR_OUTPUT)
                status = E_INVALIDARG;
            else if (PeerOf(pin.Get()))
                status = VFW_E_ALREADY_CONNECTED;
            else
                return pin;
            return nullptr;
        }
        ComPtr<IBaseFilter> filter;
        source->QueryInterface(IID_IBaseFilter, filter.PutVoid());
        if (ComPtr<IPin> free = FindMatchingPin(filter.Get(), {PINDIR_OUTPUT, category, majorType, true}))
            return free;
        if (category && *category == PIN_CATEGORY_PREVIEW) {
            status = VFW_S_NOPREVIEWPIN;
            return PreviewThroughSmartTee(filter.Get(), majorType);
        }
        if (category && *category == PIN_CATEGORY_CAPTURE)
            return CaptureThroughSmartTee(filter.Get(), majorType);
        return nullptr;
    }

    // A capture pin already shared with the preview through a Smart Tee captures from
    // the tee's capture output.
    ComPtr<IPin> CaptureThroughSmartTee(IBaseFilter* filter, const GUID* majorType)
    {
        // The search includes connected pins, because StartPin has already failed to find a free
        // one of this category.
        ComPtr<IPin> capture = FindMatchingPin(filter, {PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, majorType, false});
        ComPtr<IPin> peer = capture ? PeerOf(capture.Get()) : nullptr;
        ComPtr<IBaseFilter> tee = peer ? OwnerOf(peer.Get()) : nullptr;
        if (!tee || ClassOf(tee.Get()) != CLSID_SmartTee)
            return nullptr;
        // The major type was matched on the capture pin, so the tee's output is chosen by category
        // alone.
        return FindMatchingPin(tee.Get(), {PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, true});
    }

    // A filter with a capture pin only previews through a Smart Tee on that pin, shared
    // with the capture stream when it is already there.
    ComPtr<IPin> PreviewThroughSmartTee(IBaseFilter* filter, const GUID* majorType)
    {
        ComPtr<IPin> capture = FindMatchingPin(filter, {PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, majorType, false});
        if (!capture)
            return nullptr;
        ComPtr<IBaseFilter> tee;
        // A capture pin connected to anything but a Smart Tee can't be shared, so there is no
        // preview pin to give.
        if (ComPtr<IPin> peer = PeerOf(capture.Get())) {
            tee = OwnerOf(peer.Get());
            if (ClassOf(tee.Get()) != CLSID_SmartTee)
                return nullptr;
        } else {
            // Connecting requires both filters to be in the graph, so the tee is added first. If
            // the connection then fails, the tee is still in the graph until RenderStreamIn
            // restores its checkpoint.
            if (FAILED(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.PutVoid())) ||
                FAILED(graph_.AddFilter(tee.Get(), u"Smart Tee")) || FAILED(ConnectToInput(capture.Get(), tee.Get())))
                return nullptr;
        }
        if (ComPtr<IPin> preview = FindMatchingPin(tee.Get(), {PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, true}))
            return preview;
        // A tee that reports no categories: its second output is the preview.
        ComPtr<IPin> second = FindMatchingPin(tee.Get(), {PINDIR_OUTPUT, nullptr, nullptr, false}, 1);
        // The lookup counts connected outputs too, so the index keeps its meaning when the first
        // output is in use. Counting free ones only, the second output would move to index 0 and
        // not be found at 1.
        return second && !PeerOf(second.Get()) ? second : nullptr;
    }

    HRESULT ConnectToInput(IPin* out, IBaseFilter* filter)
    {
        // Free inputs are tried in pin order until one connects. A filter without a free input
        // gives this initial error.
        HRESULT last = VFW_E_CANNOT_CONNECT;
        for (const ComPtr<IPin>& in : PinsOf(filter, PINDIR_INPUT)) {
            if (PeerOf(in.Get()))
                continue;
            last = graph_.Connect(out, in.Get());
            if (SUCCEEDED(last))
                return S_OK;
        }
        return last;
    }

    IGraphBuilder& graph_;
};

} // namespace

HRESULT RenderStreamIn(IGraphBuilder& graph, const GUID* category, const GUID* majorType, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink)
{
    if (!source)
        return E_POINTER;
    ComPtr<IBaseFilter> sourceFilter;
    ComPtr<IPin> sourcePin;
    // A source may be a pin or a filter; for a pin, the owning filter is what must be in the
    // graph.
    if (SUCCEEDED(source->QueryInterface(IID_IPin, sourcePin.PutVoid())) && sourcePin)
        sourceFilter = OwnerOf(sourcePin.Get());
    else if (FAILED(source->QueryInterface(IID_IBaseFilter, sourceFilter.PutVoid())))
        return E_INVALIDARG;
    if (!IsInGraph(&graph, sourceFilter.Get()) || (intermediate && !IsInGraph(&graph, intermediate)) ||
        (sink && !IsInGraph(&graph, sink)))
        return VFW_E_NOT_IN_GRAPH;

    // Must be taken before Run, which may add a tee and make connections. Success codes such as
    // VFW_S_NOPREVIEWPIN keep the changes.
    GraphCheckpoint before(graph);
    HRESULT hr = StreamRendering(graph).Run(category, majorType, source, intermediate, sink);
    if (FAILED(hr))
        before.Restore();
    return hr;
}

} // namespace dshow
