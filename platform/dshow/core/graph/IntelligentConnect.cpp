/*
 * Builds connections by trial: try the direct way, then add a registered transform, join it and go
 * on from its output pins. ConnectThrough works towards a given input pin, while RenderThrough
 * looks for a default renderer and follows every free output of a transform it inserts. Both
 * recurse with one transform fewer each time, which bounds the search. A filter added by a failed
 * attempt is removed before the next candidate, so that the pin being connected is free again.
 */
#include "dshow/core/graph/IntelligentConnect.h"

#include "com/ClassTable.h"
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"

#include <algorithm>

namespace dshow {
namespace {

struct DefaultRenderer {
    GUID majorType;
    CLSID clsid;
    const char16_t* name;
};

// In order of preference per major type.
constexpr DefaultRenderer kDefaultRenderers[] = {
    {MEDIATYPE_Video, CLSID_VideoRenderer, u"Video Renderer"},
    {MEDIATYPE_Audio, CLSID_DSoundRender, u"Audio Renderer"},
    {MEDIATYPE_Audio, CLSID_AudioRender, u"Audio Renderer"},
};

bool IsUnconnected(IPin* pin) { return !PeerOf(pin); }

// A transform of the same class as either end would only repeat the problem.
bool IsEndpointClass(const TransformEntry& entry, IPin* out, IPin* in)
{
    // In a recursive call `out` belongs to the transform just inserted, so the same class is not
    // placed twice in a row. When rendering there is no target pin, and only the upstream end is
    // compared.
    ComPtr<IBaseFilter> from = OwnerOf(out);
    ComPtr<IBaseFilter> to = in ? OwnerOf(in) : nullptr;
    return ClassOf(from.Get()) == entry.clsid || (to && ClassOf(to.Get()) == entry.clsid);
}

// On the last hop the transform's output must suit what the target pin asks for, when it says.
bool CanFeed(const TransformEntry& entry, IPin* in)
{
    std::vector<MediaType> wanted = TypesOf(in);
    // An empty list on either side means nothing is known, so the transform is given a try rather
    // than ruled out.
    if (wanted.empty() || entry.outputs.empty())
        return true;
    return std::any_of(wanted.begin(), wanted.end(), [&](const MediaType& type) {
        return std::any_of(entry.outputs.begin(), entry.outputs.end(),
                           [&](const MediaTypePattern& pattern) { return pattern.Matches(type.Get()); });
    });
}

} // namespace

HRESULT IntelligentConnect::Connect(IPin* out, IPin* in) { return ConnectThrough(out, in, kMaxTransforms); }

HRESULT IntelligentConnect::Render(IPin* out) { return RenderThrough(out, kMaxTransforms); }

HRESULT IntelligentConnect::ConnectThrough(IPin* out, IPin* in, int transformsLeft)
{
    HRESULT direct = graph_.ConnectDirect(out, in, nullptr);
    // With no transforms left, the specific error of the direct attempt is replaced by
    // VFW_E_CANNOT_CONNECT.
    if (SUCCEEDED(direct) || transformsLeft == 0)
        return SUCCEEDED(direct) ? direct : VFW_E_CANNOT_CONNECT;
    for (const TransformEntry& entry : TransformRegistry::Instance().CandidatesFor(TypesOf(out))) {
        // CanFeed is asked only for the last permitted transform, whose output must fit `in`
        // directly. With two left, another transform may still convert in between.
        if (IsEndpointClass(entry, out, in) || (transformsLeft == 1 && !CanFeed(entry, in)))
            continue;
        ComPtr<IBaseFilter> transform = AddNew(entry.clsid, entry.name);
        if (!transform)
            continue;
        bool joined = false;
        for (const ComPtr<IPin>& transformIn : PinsOf(transform.Get(), PINDIR_INPUT))
            if (IsUnconnected(transformIn.Get()) && SUCCEEDED(graph_.ConnectDirect(out, transformIn.Get(), nullptr))) {
                joined = true;
                break;
            }
        // Output pins are listed after the input is joined, so pins and types that depend on the
        // input connection are seen. A chain of two runs with 2, 1 and then 0 left, and the last
        // call can only connect directly.
        if (joined)
            for (const ComPtr<IPin>& transformOut : PinsOf(transform.Get(), PINDIR_OUTPUT))
                if (IsUnconnected(transformOut.Get()) &&
                    SUCCEEDED(ConnectThrough(transformOut.Get(), in, transformsLeft - 1)))
                    return S_OK;
        graph_.RemoveFilter(transform.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT IntelligentConnect::RenderThrough(IPin* out, int transformsLeft)
{
    if (SUCCEEDED(ConnectToRenderer(out)))
        return S_OK;
    if (transformsLeft == 0)
        return VFW_E_CANNOT_RENDER;
    for (const TransformEntry& entry : TransformRegistry::Instance().CandidatesFor(TypesOf(out))) {
        if (IsEndpointClass(entry, out, nullptr))
            continue;
        ComPtr<IBaseFilter> transform = AddNew(entry.clsid, entry.name);
        if (!transform)
            continue;
        // Zero transforms are allowed here, so the new filter must accept `out` directly.
        if (SUCCEEDED(ConnectToAnyInput(out, transform.Get(), 0))) {
            int rendered = 0, failed = 0;
            for (const ComPtr<IPin>& transformOut : PinsOf(transform.Get(), PINDIR_OUTPUT))
                if (IsUnconnected(transformOut.Get()))
                    ++(SUCCEEDED(RenderThrough(transformOut.Get(), transformsLeft - 1)) ? rendered : failed);
            // One working branch is enough to keep the transform. A splitter whose video renders
            // but whose audio does not has rendered 1 and failed 1, giving VFW_S_PARTIAL_RENDER;
            // with no branch rendered it is removed.
            if (rendered > 0)
                return failed == 0 ? S_OK : VFW_S_PARTIAL_RENDER;
        }
        graph_.RemoveFilter(transform.Get());
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT IntelligentConnect::ConnectToRenderer(IPin* out)
{
    std::vector<MediaType> types = TypesOf(out);
    if (types.empty())
        return VFW_E_NO_ACCEPTABLE_TYPES;
    // The table's order decides, not the pin's: a pin offering audio first and video second still
    // gets the video renderer tried first. Only major types are compared, and subtypes are left to
    // the connection attempt.
    for (const DefaultRenderer& candidate : kDefaultRenderers) {
        bool offered = std::any_of(types.begin(), types.end(),
                                   [&](const MediaType& type) { return type->majortype == candidate.majorType; });
        if (!offered)
            continue;
        ComPtr<IBaseFilter> renderer = AddNew(candidate.clsid, candidate.name);
        if (!renderer)
            continue;
        // Transforms may be inserted before the renderer here, with an allowance separate from the
        // count in RenderThrough.
        if (SUCCEEDED(ConnectToAnyInput(out, renderer.Get(), kMaxTransforms)))
            return S_OK;
        graph_.RemoveFilter(renderer.Get());
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT IntelligentConnect::ConnectToAnyInput(IPin* out, IBaseFilter* filter, int transformsLeft)
{
    for (const ComPtr<IPin>& in : PinsOf(filter, PINDIR_INPUT))
        if (IsUnconnected(in.Get()) && SUCCEEDED(ConnectThrough(out, in.Get(), transformsLeft)))
            return S_OK;
    return VFW_E_CANNOT_CONNECT;
}

// On success the filter is already in the graph, so a caller that cannot use it has to remove it.
// If adding fails, the local pointer drops the new instance.
ComPtr<IBaseFilter> IntelligentConnect::AddNew(REFCLSID clsid, const std::u16string& name)
{
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())) || !filter)
        return nullptr;
    if (FAILED(graph_.AddFilter(filter.Get(), name.c_str())))
        return nullptr;
    return filter;
}

} // namespace dshow
