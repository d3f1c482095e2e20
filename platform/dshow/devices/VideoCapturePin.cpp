/*
 * Negotiates the format of a video capture pin from a fixed list of capabilities. Requests are
 * resolved to a complete type, and an accepted choice is kept in chosen_, which then governs what
 * the pin offers, accepts and applies to the device. SetFormat may reconnect a connected pin to
 * make the choice effective, while ChooseFormatForNextConnection only records it. CompleteConnect
 * hands the final type to the derived class and notes its frame interval for streaming.
 */
#include "dshow/devices/VideoCapturePin.h"

#include "com/Runtime.h"
#include "dshow/core/Errors.h"

#include <algorithm>
#include <cstring>

namespace dshow {

VideoCapturePin::VideoCapturePin(BaseFilter& filter, std::u16string name, const GUID& category,
                                 std::vector<VideoCapability> capabilities, std::size_t defaultIndex,
                                 std::vector<GUID> pages)
    : LiveSourcePin(filter, std::move(name), category), capabilities_(std::move(capabilities)),
      defaultIndex_(std::min(defaultIndex, capabilities_.empty() ? 0 : capabilities_.size() - 1)),
      pages_(std::move(pages))
{
}

HRESULT VideoCapturePin::QueryInterface(REFIID riid, void** ppv)
{
    // Each interface is a separate base with its own pointer value, hence the casts. A null ppv
    // falls through to the base class.
    if (ppv && riid == IID_IAMStreamConfig) {
        *ppv = static_cast<IAMStreamConfig*>(this);
    } else if (ppv && riid == IID_ISpecifyPropertyPages) {
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    } else {
        return LiveSourcePin::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

std::optional<MediaType> VideoCapturePin::Resolve(const AM_MEDIA_TYPE& request) const
{
    if (const VideoCapability* capability = FindCapability(request, capabilities_))
        return ResolveRequestedType(request, *capability);
    return std::nullopt;
}

MediaType VideoCapturePin::CurrentFormat() const
{
    // Connection state and chosen_ must be read together, or a format change in between could mix
    // old and new.
    std::lock_guard lock(Filter().ControlLock());
    if (IsConnected())
        return ConnectionType();
    if (chosen_)
        return *chosen_;
    return capabilities_.empty() ? MediaType() : capabilities_[defaultIndex_].type;
}

HRESULT VideoCapturePin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    std::lock_guard lock(Filter().ControlLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    std::optional<MediaType> type = Resolve(*mt);
    if (!type)
        return VFW_E_INVALIDMEDIATYPE;
    if (!IsConnected()) {
        chosen_ = std::move(type);
        return S_OK;
    }
    // The connection already has this type, so recording the choice is enough and no reconnection
    // is needed.
    if (*type == ConnectionType()) {
        chosen_ = std::move(type);
        return S_OK;
    }
    // The peer is asked before anything changes; a refusal leaves both the choice and the
    // connection as they were.
    if (Peer()->QueryAccept(&type->Get()) != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    IFilterGraph* graph = Filter().Graph();
    if (!graph)
        return VFW_E_NOT_IN_GRAPH;
    // The new choice must be in place before Reconnect, because OfferedTypes and CheckMediaType
    // consult it while the pins negotiate. The old one is kept to put back on failure.
    std::optional<MediaType> previous = std::exchange(chosen_, std::move(type));
    const HRESULT hr = graph->Reconnect(static_cast<IPin*>(this));
    if (FAILED(hr))
        chosen_ = std::move(previous);
    return hr;
}

HRESULT VideoCapturePin::ChooseFormatForNextConnection(const AM_MEDIA_TYPE& request)
{
    std::lock_guard lock(Filter().ControlLock());
    std::optional<MediaType> type = Resolve(request);
    if (!type)
        return VFW_E_INVALIDMEDIATYPE;
    // The choice is stored even when connected, so the failure code returned then does not mean
    // the request was dropped.
    chosen_ = std::move(type);
    return IsConnected() ? VFW_E_CANNOT_CONNECT : S_OK;
}

HRESULT VideoCapturePin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = CreateMediaTypeRecord(CurrentFormat().Get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoCapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(capabilities_.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT VideoCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    *mt = nullptr;
    // An index past the end gives S_FALSE with a null type, which lets callers count upwards until
    // the list ends.
    if (index < 0 || static_cast<std::size_t>(index) >= capabilities_.size())
        return S_FALSE;
    const VideoCapability& capability = capabilities_[static_cast<std::size_t>(index)];
    *mt = CreateMediaTypeRecord(capability.type.Get());
    if (!*mt)
        return E_OUTOFMEMORY;
    // The caller's buffer must hold the size that GetNumberOfCapabilities reports.
    std::memcpy(caps, &capability.caps, sizeof capability.caps);
    return S_OK;
}

HRESULT VideoCapturePin::GetPages(CAUUID* pages) { return CopyPropertyPages(pages_, pages); }

std::vector<MediaType> VideoCapturePin::OfferedTypes()
{
    if (chosen_)
        return {*chosen_};
    if (capabilities_.empty())
        return {};
    std::vector<MediaType> types;
    types.reserve(capabilities_.size());
    // The default goes first to be preferred, and the loop skips it so that it is not offered
    // twice.
    types.push_back(capabilities_[defaultIndex_].type);
    for (std::size_t i = 0; i < capabilities_.size(); ++i)
        if (i != defaultIndex_)
            types.push_back(capabilities_[i].type);
    return types;
}

HRESULT VideoCapturePin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    std::optional<MediaType> resolved = Resolve(type);
    if (!resolved)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!chosen_)
        return S_OK;
    // With a format chosen, only that format; a type without a frame rate means the chosen one.
    if (FrameIntervalOf(type) == 0)
        resolved = ResolveRequestedType(chosen_->Get(), *FindCapability(type, capabilities_));
    // With 333333 chosen, a type of the same capability passes with interval 333333 or 0, but not
    // with 400000. The lookup above cannot yield null, since Resolve has already found a
    // capability for this type.
    return *resolved == *chosen_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoCapturePin::CompleteConnect(IPin* peer)
{
    std::optional<MediaType> resolved = Resolve(ConnectionType().Get());
    if (!resolved)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A connection type without a frame rate resolves to the capability's default, so the choice
    // replaces it to keep the chosen rate.
    if (chosen_)
        resolved = *chosen_;
    // The device takes the format before the pool is made, so that the pool can be sized
    // for what the device delivers.
    if (HRESULT hr = ApplyFormat(*resolved); FAILED(hr))
        return hr;
    if (HRESULT hr = LiveSourcePin::CompleteConnect(peer); FAILED(hr))
        return hr;
    // Recorded last, so a failed connection leaves the previous interval untouched.
    streamInterval_ = FrameIntervalOf(resolved->Get());
    return S_OK;
}

REFERENCE_TIME VideoCapturePin::FrameDuration(LONG) const { return streamInterval_; }

} // namespace dshow
